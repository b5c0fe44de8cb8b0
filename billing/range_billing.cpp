/*
 * Bills one year for a range of properties, or for the whole register, in a single run that
 * excludes a second run through a lock file. run() drives it: prepare() recodes old ledger rows
 * and loads due dates and liquidation lines, select() picks the unbilled properties, and billAll()
 * gives each selected property one bill and voucher pair. billProperty() turns the liquidated
 * amounts into ledger rows, staged pairs and balances, which billAll() commits in batches. The Run
 * struct carries the shared inputs between these steps, so prepare() must succeed before billing
 * starts. Selection relies on the ledger as read after the numbers are confirmed.
 */
#include "billing/range_billing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "liquidation/property_reads.h"
#include "posting/numbering.h"
#include "posting/posting.h"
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
using ::posting::ipValue;
using ::posting::nextNumber;
using ::posting::NumberPair;
using ::posting::proposeNumbers;
using ::posting::RunLock;
using ::posting::scanOf;

using templates::strippedAt;
using templates::trimmed;
using xbase::Table;
using xbase::Value;

namespace {

constexpr std::string_view kRunLockFile = "IPFACGRAL.LCK";

// Folds only the ASCII letters a to z, whatever the locale; any other byte, accented letters
// included, passes through unchanged.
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

// Who holds the run lock, as a second workstation is told.
std::string runHolder(const shell::Program& program, const xbase::expr::ClockReading& now) {
    return "el usuario " + (program.user.empty() ? std::string("?") : program.user) +
           " en la estación " +
           (program.workstation.empty() ? std::string("?") : program.workstation) + " desde las " +
           posting::horaText(now) + " del " + posting::dateText(now.date);
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

// Dates come back in stored order, unsorted, because billProperty() pairs the first instalment
// with the first date, the second with the second, and so on. Deleted rows and empty or non-date
// values are dropped, which moves the later dates up one position.
std::vector<xbase::Date> readDueDates(const std::filesystem::path& dataFolder) {
    std::vector<xbase::Date> out;
    auto t =
        templates::openTable(dataFolder, templates::IPFCHVEN::kTable, xbase::OpenMode::ReadOnly);
    int f = t->fieldIndex(templates::IPFCHVEN::vence);
    // Without the column the list is empty, and prepare() then refuses the run for having fewer
    // than twelve dates.
    if (f < 0) return out;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Value v = r.value(f);
        if (v.isDate() && !v.date().empty() && v.date().year() != 0) out.push_back(v.date());
        return true;
    });
    return out;
}

// Works in two passes: it maps concepts to their previous-years accounts, then collects the ledger
// rows that differ and writes them in one transaction. Returns the number of rows changed, and 0
// when a needed column or the whole mapping is absent.
int recodeEarlierYears(Table& ipmlqprv, Table& ledger, int systemYear) {
    namespace Q = templates::IPMLQPRV;
    namespace L = templates::IPTRAIDC;
    std::unordered_map<std::string, std::string> cxcvan;  // concept -> account
    int fc = ipmlqprv.fieldIndex(Q::codcon), fa = ipmlqprv.fieldIndex(Q::cxcvan);
    if (fc < 0 || fa < 0) return 0;
    ipmlqprv.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string code = strippedAt(r, fc), account = strippedAt(r, fa);
        // A line without a previous-years account would blank the rows' account: it is passed.
        if (!code.empty() && !account.empty()) cxcvan[code] = account;
        return true;
    });
    if (cxcvan.empty()) return 0;
    int lc = ledger.fieldIndex(L::codcon), lp = ledger.fieldIndex(L::prdopago),
        lg = ledger.fieldIndex(L::codigo);
    if (lc < 0 || lp < 0 || lg < 0) return 0;
    // The pointers refer to strings inside cxcvan, so the map must outlive this list and must not
    // lose entries before the writes. Gathering record numbers first keeps the ledger unmodified
    // while it is being scanned.
    std::vector<std::pair<uint32_t, const std::string*>> changes;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        // The boundary is the calendar year, not the year being billed: with systemYear 2024, a
        // row of 2023 can be recoded while rows of 2024 or 2025 keep their account.
        if (static_cast<int>(r.number(lp)) >= systemYear) return true;
        auto it = cxcvan.find(strippedAt(r, lc));
        if (it == cxcvan.end()) return true;
        // Rows already carrying the right account are not listed, so repeating the recoding finds
        // nothing and returns before a transaction is opened.
        if (strippedAt(r, lg) != it->second) changes.emplace_back(r.recno(), &it->second);
        return true;
    });
    if (changes.empty()) return 0;
    xbase::Transaction txn;
    txn.add(ledger);
    try {
        for (const auto& [recno, account] : changes) ledger.put(recno, lg, Value(*account));
        txn.commit();
    } catch (...) {
        // The ledger belongs to the caller and outlives the local transaction, so it is detached
        // on the failure path as well as after the commit; otherwise it would keep pointing at a
        // destroyed object.
        ledger.joinTransaction(nullptr);
        throw;
    }
    ledger.joinTransaction(nullptr);
    ledger.unlockAll();
    return static_cast<int>(changes.size());
}

// Builds sets and maps from the other two tables first, so that one scan of the property table can
// decide each row by lookup. The result order is the order in which bill numbers are handed out.
std::vector<SelectedProperty> selectProperties(Table& ipmae, Table& ipavaluo, Table& ledger,
                                               int year, const std::optional<AccountRange>& range) {
    std::vector<SelectedProperty> out;
    if (year == 0) return out;
    // An end of the range that resolved to no account arrives here empty and selects nothing,
    // rather than being taken as an open end that would bill far more properties than asked.
    if (range && (range->from.empty() || range->to.empty())) return out;
    std::string lo = range ? upper(trimmed(range->from)) : std::string();
    std::string hi = range ? upper(trimmed(range->to)) : std::string();

    // The assessed values of the year: the first row of an account in stored order.
    const auto avaluo = ::liquidation::avaluosOfYear(ipavaluo, year);
    // The accounts with any ledger row of the year, a payment included.
    std::unordered_set<std::string> billed;
    {
        namespace L = templates::IPTRAIDC;
        int fa = ledger.fieldIndex(L::apu_dir), fp = ledger.fieldIndex(L::prdopago);
        // A single matching row is enough to count the account as billed for the year, which is
        // also what lets an interrupted run be repeated: accounts in committed batches are passed
        // over the next time.
        ledger.scan([&](const xbase::RecordRef& r) {
            if (!r.deleted() && static_cast<int>(r.number(fp)) == year)
                billed.insert(strippedAt(r, fa));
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
        std::string account = strippedAt(r, facc);
        auto av = avaluo.find(account);
        // A missing assessed value and one of zero are treated alike: the property is left out and
        // takes no bill number.
        if (av == avaluo.end() || av->second == 0) return true;
        if (range) {
            std::string u = upper(account);
            // Both ends are included and the comparison is by characters, not by numeric value:
            // "10" sorts before "9", so accounts of unequal length do not follow numeric order.
            // With the ends reversed nothing matches.
            if (u < lo || u > hi) return true;
        }
        if (billed.count(account) || strippedAt(r, fest) == "NOCOB") return true;
        // This test comes last on purpose: only a row that passed all the others claims its
        // account. An inactive row therefore does not block a later active row with the same
        // account, and of two eligible rows the first stored wins.
        if (!taken.insert(account).second) return true;
        SelectedProperty p;
        p.recno = r.recno();
        p.codpre = strippedAt(r, fcod);
        p.account = account;
        p.clase_pre = fcla < 0 ? 0 : static_cast<int>(r.number(fcla));
        p.avaluo = av->second;
        out.push_back(std::move(p));
        return true;
    });
    // Sorted by class and then by code, so bills of one class get consecutive numbers. Rows equal
    // in both keep their stored order, which makes the numbering repeatable for the same data.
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

// What one run works with.
struct RangeBilling::Run {
    // The year is kept both as trimmed text, which the liquidation takes, and as a number. The
    // month is the two-digit month of the processing date, "00" when that date is empty.
    std::string yearText, mm;
    int year = 0, systemYear = 0, redondeo = 0;
    // Stays at -1 when the column does not exist, in which case billProperty() uses a single
    // instalment.
    int fcuotas = -1;  // IPMAE's instalments field
    xbase::Date proceso, emision;
    std::vector<xbase::Date> due;
    std::vector<LiquidationLine> lines;
    // Runs parallel to lines, entry k belonging to line k; the vector is reused from one property
    // to the next.
    std::vector<double> amounts;  // each line's amount for the property at hand
};

RangeBilling::RangeBilling(shell::Program& program)
    : program_(program), liq_(program, Caller::Ranges) {}

RangeBilling::~RangeBilling() = default;

std::optional<std::string> RangeBilling::accountOf(std::string_view code) {
    return accountOfCode(program_.dataFolder(), code);
}

// The run in the order it keeps: the data folder's run lock, the earlier years recoded, the
// month test, the due dates and lines, the numbers proposed; then the hold, the numbers under
// the lock, the selection, the bills in batches, and the hand-over in the calendar year.
RangeBilling::Outcome RangeBilling::run(const RangeRequest& request) {
    stats_ = {};
    auto data = program_.dataFolder();
    shell::Ui& ui = program_.ui();
    const auto now = program_.now();
    // Taken before any table is touched and kept in a local variable, so it covers the recoding
    // and the hand-over as well as the billing itself.
    RunLock runLock(data, kRunLockFile, runHolder(program_, now));
    if (!runLock.held()) {
        std::string holder = trimmed(runLock.holder());
        stop(program_, "La facturación general ya está en curso" +
                           (holder.empty() ? std::string() : ": la ejecuta " + holder) +
                           ".\nEspere a que termine para facturar de nuevo.");
        return Outcome::Busy;
    }
    ui.notice("Liquidando ...");

    Run run;
    run.yearText = trimmed(request.year);
    // Text that does not begin with a number gives 0, and selectProperties() returns no property
    // for year 0.
    run.year = std::atoi(run.yearText.c_str());
    run.systemYear = now.date.year();
    run.proceso = request.proceso;
    run.mm = twoDigits(run.proceso.empty() ? 0 : run.proceso.month());
    auto ledger = templates::openTable(data, templates::IPTRAIDC::kTable);
    // An outcome comes back only when the run must stop; an empty optional means that due dates
    // and lines are loaded.
    if (auto refused = prepare(run, *ledger)) return *refused;
    auto spec = scanOf(program_);
    auto proposal = proposeNumbers(program_, spec);
    if (!proposal) return Outcome::NumberingNo;

    // The hold first, then the numbering lock (one order for every poster).
    posting::Posting post(program_, *ledger);
    auto lockStart = std::chrono::steady_clock::now();
    auto numbers = post.confirm(*proposal);
    if (!numbers) return Outcome::NumberingNo;
    auto ipmae = templates::openTable(data, templates::IPMAE::kTable, xbase::OpenMode::ReadOnly);
    // The ledger is read for billed accounts only after the numbers are confirmed. Selecting
    // earlier would leave time for another poster to bill one of these accounts between the
    // selection and the writing.
    const auto selected = select(request, *ipmae, *ledger, run.year);
    stats_.selected = static_cast<int>(selected.size());
    const int count = stats_.selected;
    // Every property takes a pair: the run stops before its first bill when they would not last.
    if (count > 0 && (ipValue(numbers->bill) + count - 1 > 999999 ||
                      ipValue(numbers->voucher) + count - 1 > 999999)) {
        // The last number needed is the first plus count minus one. Starting at 999990, ten
        // properties end exactly at 999999 and fit, while eleven would need 1000000 and are
        // refused before anything is billed.
        post.refuse("No hay más números de documento después de IP999999: la facturación de " +
                    std::to_string(count) + " predios desde " + numbers->bill + " / " +
                    numbers->voucher + " no cabe en la numeración.");
        return Outcome::NumberingNo;
    }
    stats_.firstBill = numbers->bill;
    stats_.firstVoucher = numbers->voucher;
    billAll(post, run, *ledger, *ipmae, selected, *numbers);
    post.finish();
    stats_.lockSeconds = seconds(std::chrono::steady_clock::now() - lockStart);
    stats_.runSeconds = stats_.lockSeconds;
    liq_.beginRun();  // the "X" values and the concept values released

    ui.notice("Integrando a contabilidad ...");
    // What the run says at its end waits, when asked, for its screen to close.
    closing.clear();
    // Sends a closing message either to the screen at once or to the closing list, so the code
    // below need not know which mode is in force.
    auto say = [&](const desk::Message& m) {
        if (deferClosing)
            closing.push_back(m);
        else
            ui.message(m);
    };
    if (deferClosing) post.session().deferMessages();
    if (!stats_.fewer.empty())
        say({fewerInstalmentsText(stats_.fewer), shell::kTitle, shell::Icon::Information});
    desk::Message done{count > 0 ? "Movimiento Integrado" : "El año a liquidar ya fue liquidado",
                       shell::kTitle, shell::Icon::None};
    // The final message is handed over along with the lines; it is said here only when the
    // hand-over reports false.
    if (!post.handOverInYear(run.systemYear, run.mm, posting::kBillingEmpties, done))
        say(done);  // the lines stay staged for the next transfer
    // Messages the session held back are appended after those already queued by say(), so the
    // notice about fewer instalments stays first.
    for (desk::Message& m : post.session().takeMessages()) closing.push_back(std::move(m));
    return count > 0 ? Outcome::Billed : Outcome::NothingSelected;
}

// The recoding commits on its own before the month and due-date checks, so a run refused by either
// still leaves the earlier years recoded. The lines are read last, once nothing else can refuse
// the run.
std::optional<RangeBilling::Outcome> RangeBilling::prepare(Run& run, Table& ledger) {
    auto data = program_.dataFolder();
    {
        auto ipmlqprv =
            templates::openTable(data, templates::IPMLQPRV::kTable, xbase::OpenMode::ReadOnly);
        stats_.recoded = recodeEarlierYears(*ipmlqprv, ledger, run.systemYear);
    }
    if (!posting::checkMonthOpen(program_, run.mm)) return Outcome::MonthClosed;
    run.due = readDueDates(data);
    if (run.due.size() < 12) {
        stop(program_,
             "No ha definido las fechas de vencimiento de liquidación\nVaya a parametrización y "
             "defínalas si desea continuar ");
        return Outcome::NoDueDates;
    }
    auto ipmlqprv =
        templates::openTable(data, templates::IPMLQPRV::kTable, xbase::OpenMode::ReadOnly);
    // Lines with a blank concept are dropped here, so the billing loop can take for granted that
    // each line has a concept code.
    for (auto& l : readLiquidationLines(*ipmlqprv))
        if (!l.codcon().empty()) run.lines.push_back(std::move(l));
    return std::nullopt;
}

std::vector<SelectedProperty> RangeBilling::select(const RangeRequest& request, Table& ipmae,
                                                   Table& ledger, int year) {
    std::optional<AccountRange> range;
    // With both ends blank the range stays unset, which means no limit by account. As soon as one
    // end is filled in, both are resolved, and an end that gives no account becomes an empty
    // string.
    if (!trimmed(request.from).empty() || !trimmed(request.to).empty()) {
        range =
            AccountRange{accountOf(request.from).value_or(""), accountOf(request.to).value_or("")};
    }
    auto ipavaluo = templates::openTable(program_.dataFolder(), templates::IPAVALUO::kTable,
                                         xbase::OpenMode::ReadOnly);
    return selectProperties(ipmae, *ipavaluo, ledger, year, range);
}

// The number pair is taken by value and advanced locally, so the caller's copy still holds the
// first pair of the run.
void RangeBilling::billAll(posting::Posting& post, Run& run, Table& ledger, Table& ipmae,
                           const std::vector<SelectedProperty>& selected, NumberPair numbers) {
    const int count = static_cast<int>(selected.size());
    run.emision = program_.date("g_fecha");
    run.redondeo = static_cast<int>(program_.parameters().redgnral);
    run.fcuotas = ipmae.fieldIndex(templates::IPMAE::cuotas);
    posting::LedgerWriter writer(ledger);
    const posting::PayerFields payers(ipmae);
    liq_.beginRun();
    std::unique_ptr<desk::ProgressWindow> progress;
    if (count > 0) progress = program_.ui().progress("Facturación General", count);
    auto shown = std::chrono::steady_clock::now();
    int inBatch = 0;
    for (int i = 0; i < count; ++i) {
        if (progress) {
            auto t = std::chrono::steady_clock::now();
            // The window is refreshed for the first and last property and otherwise at most about
            // ten times a second, so drawing does not slow down a long run.
            if (i == 0 || i + 1 == count || t - shown > std::chrono::milliseconds(100)) {
                progress->step(i + 1, progressText(i + 1, count));
                shown = t;
            }
        }
        const SelectedProperty& p = selected[static_cast<size_t>(i)];
        // The row object works on this buffer, so the buffer is declared first and must live until
        // the property has been billed.
        std::string bytes = ipmae.rawRecord(p.recno);
        xbase::RecordRef row(ipmae, p.recno, bytes.data());
        if (post.session().addToDirectory(payers.read(row))) ++stats_.directoryAdds;
        billProperty(post, run, writer, ipmae, row, p, numbers);
        // Numbers advance only when another property follows, so a run ending on the last
        // available number never asks for the one after it.
        if (i + 1 < count) {
            numbers.bill = nextNumber(numbers.bill);
            numbers.voucher = nextNumber(numbers.voucher);
        }
        // Commits fall between properties, so one bill is never split over two batches. With a
        // batch of 500 and 1200 properties they come after 500, 1000 and 1200, and afterCommit
        // receives those running totals.
        if (++inBatch >= batch || i + 1 == count) {
            post.commit();
            inBatch = 0;
            if (afterCommit) afterCommit(i + 1);
        }
    }
}

// One property's bill: its lines liquidated, a row per line and instalment (the one split:
// rounded, the remainder on the first, none at or below zero), each with its pair of lines
// staged and both balances.
void RangeBilling::billProperty(posting::Posting& post, Run& run, posting::LedgerWriter& writer,
                                const Table& ipmae, const xbase::RecordRef& row,
                                const SelectedProperty& p, const NumberPair& numbers) {
    liq_.beginProperty(ipmae, row);
    liq_.setAvaluo(p.avaluo);
    int n = run.fcuotas < 0 ? 1 : static_cast<int>(row.number(run.fcuotas));
    // A stored count of zero or below is billed as one instalment.
    if (n < 1) n = 1;
    liq_.liquidate(run.lines, run.amounts, run.yearText, p.avaluo, p.account);

    // One document serves all lines and instalments of the property, so they share the same bill
    // number, voucher number and time.
    posting::BillDocument doc;
    doc.apu_dir = p.account;
    doc.numero = numbers.bill;
    doc.comproba = numbers.voucher;
    doc.emision = run.emision;
    doc.prdopago = run.year;
    doc.hora = posting::horaText(program_.now());
    auto& session = post.session();
    for (size_t k = 0; k < run.lines.size(); ++k) {
        const double a = run.amounts[k];
        // Written as a negated test so that a NaN amount is skipped too, along with zero and
        // negative ones.
        if (!(a > 0)) continue;
        const auto& line = run.lines[k].line;
        if (n > static_cast<int>(run.due.size())) continue;  // more instalments than due dates
        const std::vector<double> parts = splitInstalments(a, n, run.redondeo);
        // The split can return fewer parts than requested. The parts then take the earliest due
        // dates, and the account, concept and both counts are kept for the notice at the end of
        // the run.
        if (static_cast<int>(parts.size()) < n)
            stats_.fewer.push_back({p.account, line.codcon, static_cast<int>(parts.size()), n});
        for (size_t j = 0; j < parts.size(); ++j) {
            // The ledger row, its staged pair and the balance update all use the same part, which
            // keeps the three in agreement; changing the amount for one means changing it for the
            // others.
            posting::LedgerRow r = posting::rangeBillRow(line, doc, parts[j], run.due[j]);
            writer.append(r);
            post.stagePair(r, run.proceso);
            session.actualizadaa(run.mm, line.cxcvac, line.ingvac, parts[j]);
        }
        stats_.ledgerRows += static_cast<int>(parts.size());
        // Each ledger row stages a pair, so a line split in three adds 3 to the rows and 6 to the
        // staged lines.
        stats_.stagedLines += 2 * static_cast<int>(parts.size());
    }
}

}  // namespace billing
