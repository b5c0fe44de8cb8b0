#include "billing/range_billing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "posting/numbering.h"
#include "posting/posting_session.h"
#include "posting/range_lock.h"
#include "posting/suite_programs.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace billing {

using ::liquidation::Caller;
using ::liquidation::LiquidationLine;
using ::liquidation::readLiquidationLines;
using ::posting::confirmNumbers;
using ::posting::ipValue;
using ::posting::nextNumber;
using ::posting::NumberingLock;
using ::posting::NumberPair;
using ::posting::proposeNumbers;
using ::posting::RunLock;
using ::posting::scanOf;

using templates::trimmed;
using xbase::Table;
using xbase::Value;

namespace {

constexpr std::string_view kRunLockFile = "IPFACGRAL.LCK";

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

void stop(shell::Program& program, const std::string& text) {
    program.ui().message({text, shell::kTitle, shell::Icon::Stop});
}

std::string fieldText(const xbase::RecordRef& r, int f) {
    return f < 0 ? std::string() : trimmed(r.text(f));
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

std::vector<xbase::Date> readDueDates(const std::filesystem::path& dataFolder) {
    std::vector<xbase::Date> out;
    auto t = Table::open(dataFolder / "IPFCHVEN.DBF", xbase::OpenMode::ReadOnly);
    int f = t->fieldIndex(templates::IPFCHVEN::vence);
    if (f < 0) return out;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Value v = r.value(f);
        if (v.isDate() && !v.date().empty() && v.date().year() != 0) out.push_back(v.date());
        return true;
    });
    return out;
}

int recodeEarlierYears(Table& ipmlqprv, Table& ledger, int systemYear) {
    namespace Q = templates::IPMLQPRV;
    namespace L = templates::IPTRAIDC;
    std::unordered_map<std::string, std::string> cxcvan;  // concept -> account
    int fc = ipmlqprv.fieldIndex(Q::codcon), fa = ipmlqprv.fieldIndex(Q::cxcvan);
    if (fc < 0 || fa < 0) return 0;
    ipmlqprv.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string code = fieldText(r, fc), account = fieldText(r, fa);
        // A line without a previous-years account would blank the rows' account: it is passed.
        if (!code.empty() && !account.empty()) cxcvan[code] = account;
        return true;
    });
    if (cxcvan.empty()) return 0;
    int lc = ledger.fieldIndex(L::codcon), lp = ledger.fieldIndex(L::prdopago),
        lg = ledger.fieldIndex(L::codigo);
    if (lc < 0 || lp < 0 || lg < 0) return 0;
    std::vector<std::pair<uint32_t, const std::string*>> changes;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        if (static_cast<int>(r.number(lp)) >= systemYear) return true;
        auto it = cxcvan.find(fieldText(r, lc));
        if (it == cxcvan.end()) return true;
        if (fieldText(r, lg) != it->second) changes.emplace_back(r.recno(), &it->second);
        return true;
    });
    if (changes.empty()) return 0;
    xbase::Transaction txn;
    txn.add(ledger);
    try {
        for (const auto& [recno, account] : changes) ledger.put(recno, lg, Value(*account));
        txn.commit();
    } catch (...) {
        ledger.joinTransaction(nullptr);
        throw;
    }
    ledger.joinTransaction(nullptr);
    ledger.unlockAll();
    return static_cast<int>(changes.size());
}

std::vector<SelectedProperty> selectProperties(Table& ipmae, Table& ipavaluo, Table& ledger,
                                               int year, const std::optional<AccountRange>& range) {
    std::vector<SelectedProperty> out;
    if (year == 0) return out;
    if (range && (range->from.empty() || range->to.empty())) return out;
    std::string lo = range ? upper(trimmed(range->from)) : std::string();
    std::string hi = range ? upper(trimmed(range->to)) : std::string();

    // The assessed values of the year: the first row of an account in stored order.
    std::unordered_map<std::string, double> avaluo;
    {
        namespace A = templates::IPAVALUO;
        int fc = ipavaluo.fieldIndex(A::cuentapre), fp = ipavaluo.fieldIndex(A::periodo),
            fa = ipavaluo.fieldIndex(A::avaluo);
        ipavaluo.scan([&](const xbase::RecordRef& r) {
            if (r.deleted() || static_cast<int>(r.number(fp)) != year) return true;
            avaluo.emplace(fieldText(r, fc), r.number(fa));
            return true;
        });
    }
    // The accounts with any ledger row of the year, a payment included.
    std::unordered_set<std::string> billed;
    {
        namespace L = templates::IPTRAIDC;
        int fa = ledger.fieldIndex(L::apu_dir), fp = ledger.fieldIndex(L::prdopago);
        ledger.scan([&](const xbase::RecordRef& r) {
            if (!r.deleted() && static_cast<int>(r.number(fp)) == year)
                billed.insert(fieldText(r, fa));
            return true;
        });
    }
    namespace M = templates::IPMAE;
    int fcod = ipmae.fieldIndex(M::codpre), facc = ipmae.fieldIndex(M::cuentapre),
        fact = ipmae.fieldIndex(M::activo), fest = ipmae.fieldIndex(M::cod_estrat),
        fcla = ipmae.fieldIndex(M::clase_pre);
    std::unordered_set<std::string> taken;
    ipmae.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Value act = r.value(fact);
        if (!act.isLogical() || !act.logical()) return true;
        std::string account = fieldText(r, facc);
        auto av = avaluo.find(account);
        if (av == avaluo.end() || av->second == 0) return true;
        if (range) {
            std::string u = upper(account);
            if (u < lo || u > hi) return true;
        }
        if (billed.count(account) || fieldText(r, fest) == "NOCOB") return true;
        if (!taken.insert(account).second) return true;
        SelectedProperty p;
        p.recno = r.recno();
        p.codpre = fieldText(r, fcod);
        p.account = account;
        p.clase_pre = fcla < 0 ? 0 : static_cast<int>(r.number(fcla));
        p.avaluo = av->second;
        out.push_back(std::move(p));
        return true;
    });
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.clase_pre != b.clase_pre) return a.clase_pre < b.clase_pre;
        return a.codpre < b.codpre;
    });
    return out;
}

std::string progressText(int position, int count) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Liquidando %6d / %10d", position, count);
    return buf;
}

RangeBilling::RangeBilling(shell::Program& program)
    : program_(program), liq_(program, Caller::Ranges) {}

RangeBilling::~RangeBilling() = default;

std::optional<std::string> accountOfCode(const std::filesystem::path& dataFolder,
                                         std::string_view typed) {
    std::string code = trimmed(typed);
    if (code.empty()) return std::nullopt;
    auto ipmae = Table::open(dataFolder / "IPMAE.DBF", xbase::OpenMode::ReadOnly);
    namespace M = templates::IPMAE;
    int fc = ipmae->fieldIndex(M::codpre), fa = ipmae->fieldIndex(M::cuentapre);
    std::optional<std::string> found;
    ipmae->scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || fieldText(r, fc) != code) return true;
        found = fieldText(r, fa);
        return false;
    });
    return found;
}

std::optional<std::string> RangeBilling::accountOf(std::string_view code) {
    return accountOfCode(program_.dataFolder(), code);
}

RangeBilling::Outcome RangeBilling::run(const RangeRequest& request) {
    stats_ = {};
    auto data = program_.dataFolder();
    shell::Ui& ui = program_.ui();
    const auto now = program_.now();

    std::string who = "el usuario " + (program_.user.empty() ? std::string("?") : program_.user) +
                      " en la estación " +
                      (program_.workstation.empty() ? std::string("?") : program_.workstation) +
                      " desde las " + posting::horaText(now) + " del " +
                      posting::dateText(now.date);
    RunLock runLock(data, kRunLockFile, who);
    if (!runLock.held()) {
        std::string holder = trimmed(runLock.holder());
        stop(program_, "La facturación general ya está en curso" +
                           (holder.empty() ? std::string() : ": la ejecuta " + holder) +
                           ".\nEspere a que termine para facturar de nuevo.");
        return Outcome::Busy;
    }
    ui.notice("Liquidando ...");

    std::string yearText = trimmed(request.year);
    int year = std::atoi(yearText.c_str());
    int systemYear = now.date.year();
    xbase::Date proceso = request.proceso;
    std::string mm = twoDigits(proceso.empty() ? 0 : proceso.month());

    auto ledger = Table::open(data / "IPTRAIDC.DBF");
    {
        auto ipmlqprv = Table::open(data / "IPMLQPRV.DBF", xbase::OpenMode::ReadOnly);
        stats_.recoded = recodeEarlierYears(*ipmlqprv, *ledger, systemYear);
    }
    if (!posting::checkMonthOpen(program_, mm)) return Outcome::MonthClosed;
    std::vector<xbase::Date> due = readDueDates(data);
    if (due.size() < 12) {
        stop(program_,
             "No ha definido las fechas de vencimiento de liquidación\nVaya a parametrización y "
             "defínalas si desea continuar ");
        return Outcome::NoDueDates;
    }
    std::vector<LiquidationLine> lines;
    {
        auto ipmlqprv = Table::open(data / "IPMLQPRV.DBF", xbase::OpenMode::ReadOnly);
        for (auto& l : readLiquidationLines(*ipmlqprv))
            if (!l.codcon().empty()) lines.push_back(std::move(l));
    }
    auto spec = scanOf(program_);
    auto proposal = proposeNumbers(program_, spec);
    if (!proposal) return Outcome::NumberingNo;

    // The hold first, then the numbering lock (one order for every poster).
    posting::PostingSession session(program_);
    session.join(*ledger);
    auto lockStart = std::chrono::steady_clock::now();
    NumberingLock lock(data);
    NumberPair numbers;
    try {
        numbers = confirmNumbers(lock, *ledger, *proposal);
    } catch (const std::exception& e) {
        lock.release();
        stop(program_, e.what());
        return Outcome::NumberingNo;
    }

    std::vector<SelectedProperty> selected;
    auto ipmae = Table::open(data / "IPMAE.DBF", xbase::OpenMode::ReadOnly);
    {
        std::optional<AccountRange> range;
        if (!trimmed(request.from).empty() || !trimmed(request.to).empty()) {
            range = AccountRange{accountOf(request.from).value_or(""),
                                 accountOf(request.to).value_or("")};
        }
        auto ipavaluo = Table::open(data / "IPAVALUO.DBF", xbase::OpenMode::ReadOnly);
        selected = selectProperties(*ipmae, *ipavaluo, *ledger, year, range);
    }
    stats_.selected = static_cast<int>(selected.size());
    const int count = stats_.selected;
    // Every property takes a pair: the run stops before its first bill when they would not last.
    if (count > 0 && (ipValue(numbers.bill) + count - 1 > 999999 ||
                      ipValue(numbers.voucher) + count - 1 > 999999)) {
        lock.release();
        stop(program_, "No hay más números de documento después de IP999999: la facturación de " +
                           std::to_string(count) + " predios desde " + numbers.bill + " / " +
                           numbers.voucher + " no cabe en la numeración.");
        return Outcome::NumberingNo;
    }
    stats_.firstBill = numbers.bill;
    stats_.firstVoucher = numbers.voucher;

    namespace M = templates::IPMAE;
    const int fcuotas = ipmae->fieldIndex(M::cuotas);
    const int redondeo = static_cast<int>(program_.parameters().redgnral);
    const xbase::Date emision = program_.date("g_fecha");
    posting::LedgerWriter writer(*ledger);
    const posting::PayerFields payers(*ipmae);
    posting::LineCounter counter;
    std::vector<double> amounts;
    liq_.beginRun();
    std::unique_ptr<desk::ProgressWindow> progress;
    if (count > 0) progress = ui.progress("Facturación General", count);
    auto shown = std::chrono::steady_clock::now();
    int inBatch = 0;

    for (int i = 0; i < count; ++i) {
        const SelectedProperty& p = selected[static_cast<size_t>(i)];
        if (progress) {
            auto t = std::chrono::steady_clock::now();
            if (i == 0 || i + 1 == count || t - shown > std::chrono::milliseconds(100)) {
                progress->step(i + 1, progressText(i + 1, count));
                shown = t;
            }
        }
        std::string bytes = ipmae->rawRecord(p.recno);
        xbase::RecordRef row(*ipmae, p.recno, bytes.data());
        liq_.beginProperty(*ipmae, row);
        liq_.setAvaluo(p.avaluo);
        int n = fcuotas < 0 ? 1 : static_cast<int>(row.number(fcuotas));
        if (n < 1) n = 1;
        if (session.addToDirectory(payers.read(row))) ++stats_.directoryAdds;
        liq_.liquidate(lines, amounts, yearText, p.avaluo, p.account);

        posting::BillDocument doc;
        doc.apu_dir = p.account;
        doc.numero = numbers.bill;
        doc.comproba = numbers.voucher;
        doc.emision = emision;
        doc.prdopago = year;
        doc.hora = posting::horaText(program_.now());
        for (size_t k = 0; k < lines.size(); ++k) {
            const double a = amounts[k];
            if (!(a > 0)) continue;
            const auto& line = lines[k].line;
            if (n == 1) {
                posting::LedgerRow r = posting::rangeBillRow(line, doc, a, due[0]);
                writer.append(r);
                auto& dr = session.line(posting::Staged::Tracon);
                dr.codigo = line.cxcvac;
                dr.monto = a;
                posting::llenaresto(dr, r, proceso, counter);
                auto& cr = session.line(posting::Staged::Tracon);
                cr.codigo = line.ingvac;
                cr.monto = -a;
                posting::llenaresto(cr, r, proceso, counter);
                session.actualizadaa(mm, line.cxcvac, line.ingvac, a);
                stats_.ledgerRows += 1;
                stats_.stagedLines += 2;
            } else if (n <= static_cast<int>(due.size())) {
                // Each instalment rounded on its own: no remainder is added anywhere.
                const double q = xbase::roundHalfAway(a / n, redondeo);
                for (int j = 0; j < n; ++j) {
                    posting::LedgerRow r =
                        posting::rangeBillRow(line, doc, q, due[static_cast<size_t>(j)]);
                    writer.append(r);
                    auto& dr = session.line(posting::Staged::Tracon);
                    dr.codigo = line.cxcvac;
                    dr.monto = q;
                    posting::llenaresto(dr, r, proceso, counter);
                    session.actsaldodaa(mm, line.cxcvac, q);
                }
                stats_.ledgerRows += n;
                stats_.stagedLines += n;
            }
        }
        if (i + 1 < count) {
            numbers.bill = nextNumber(numbers.bill);
            numbers.voucher = nextNumber(numbers.voucher);
        }
        if (++inBatch >= batch || i + 1 == count) {
            session.commit();
            inBatch = 0;
            if (afterCommit) afterCommit(i + 1);
        }
    }
    session.commit();
    lock.release();
    stats_.lockSeconds = seconds(std::chrono::steady_clock::now() - lockStart);
    stats_.runSeconds = stats_.lockSeconds;
    progress.reset();
    liq_.beginRun();  // the "X" values and the concept values released

    ui.notice("Integrando a contabilidad ...");
    desk::Message done{count > 0 ? "Movimiento Integrado" : "El año a liquidar ya fue liquidado",
                       shell::kTitle, shell::Icon::None};
    if (trimmed(program_.text("g_periodo")) == std::to_string(systemYear)) {
        session.handOver(mm, posting::kBillingEmpties, done);
    } else {
        ui.message(done);  // the lines stay staged for the next transfer
    }
    return count > 0 ? Outcome::Billed : Outcome::NothingSelected;
}

}  // namespace billing
