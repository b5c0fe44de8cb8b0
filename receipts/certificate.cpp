// The certificate of no debt: see certificate.h. FrmPazSalvo (receipts/ui/frmpazsalvo.cpp) is
// its screen.
#include "receipts/certificate.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "platform/folders.h"
#include "platform/report.h"
#include "platform/report_expr.h"
#include "platform/report_layout.h"
#include "posting/accounting_line.h"
#include "posting/posting_session.h"
#include "posting/suite_programs.h"
#include "receipts/certificate_pool.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "suite/month_files.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace receipts {

namespace fs = std::filesystem;
namespace T = certificate_text;
using posting::LedgerRow;
using templates::strippedAt;
using templates::trimmed;
using xbase::Value;

namespace {

desk::Message stop(std::string text) {
    return {std::move(text), desk::kTitle, desk::Icon::Stop};
}

// Both the check in aceptar and the loading in print look a layout up through these same places,
// so the layout that passed the check is the one printed.
platform::LayoutPlaces placesOf(shell::Program& program) {
    return {program.dataFolder(), program.programFolder(), std::string(T::Screen)};
}

// Comparing rfind at position 0 with 0 makes this a prefix test: "PAZSA" passes, a code with "PAZ"
// further in does not. Rows that fail it stay in the ledger but get no accounting line in post.
bool staged(const LedgerRow& r) {
    const std::string c = trimmed(r.codcon);
    return c.rfind("PAZ", 0) == 0 || c.rfind("EST", 0) == 0 || c.rfind("CUL", 0) == 0;
}

// Reads the leading digits and ignores what follows, so "2024 " and "2024-1" both give 2024. Blank
// text, text without a leading number and a number too large for int give 0, which
// certificateConcepts then compares like any other year.
int yearOf(const std::string& text) {
    const std::string t = trimmed(text);
    try {
        return t.empty() ? 0 : std::stoi(t);
    } catch (const std::exception&) {
        return 0;
    }
}

// Unlocks the pool on every way out.
struct PoolLock {
    xbase::Table& t;
    explicit PoolLock(xbase::Table& table) : t(table) {
        // Throwing from the constructor means the destructor does not run, so a lock that was not
        // obtained is not released either.
        if (!t.lockTable()) throw xbase::Error(xbase::ErrorCode::Locked, t.name());
    }
    ~PoolLock() { t.unlockTable(); }
};

}  // namespace

std::string unknownAccountText(std::string_view account) {
    return "La cuenta " + std::string(account) + " no existe en el registro de predios";
}

double certificateBalance(const fs::path& dataFolder, std::string_view account) {
    namespace L = templates::IPTRAIDC;
    // Blanks on both sides are cut from the account, but only trailing ones from the row below; a
    // row whose `apu_dir` starts with a blank therefore does not match.
    const std::string acc = trimmed(account);
    auto ledger = templates::openIfPresent(dataFolder, L::kTable);
    // Without a ledger table the balance is 0, which run accepts as nothing owed.
    if (!ledger) return 0;
    const int fa = ledger->fieldIndex(L::apu_dir.name), fc = ledger->fieldIndex(L::codcon.name),
              fm = ledger->fieldIndex(L::monto.name);
    long long cents = 0;
    ledger->scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || templates::trimmedRight(r.text(fa)) != acc) return true;
        const std::string c = strippedAt(r, fc);
        if (c == "RECIB" || c == "PAZSA") return true;
        // Each amount is rounded to cents before it is added, so binary fractions cannot pile up:
        // three rows of 0.10 give 30 cents and exactly 0.3, where adding doubles would give
        // slightly more and could leave a false remainder above 0.
        cents += std::llround(r.number(fm) * 100);
        return true;
    });
    return double(cents) / 100;
}

std::vector<CertificateConcept> certificateConcepts(const fs::path& dataFolder, int workingYear,
                                                    double price) {
    // The codes are gathered first, so a concept listed twice counts once here; two liquidation
    // lines with the same code still give two certificate concepts.
    std::set<std::string> codes;
    if (auto concepts = templates::openIfPresent(dataFolder, templates::IPCONCEP::kTable)) {
        const int fc = concepts->fieldIndex(templates::IPCONCEP::codcon.name),
                  fg = concepts->fieldIndex(templates::IPCONCEP::generar.name);
        concepts->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted() && fg >= 0 && r.text(fg) == "T") codes.insert(strippedAt(r, fc));
            return true;
        });
    }
    std::vector<CertificateConcept> out;
    if (codes.empty()) return out;
    auto lines = templates::openShared(dataFolder, templates::IPMLQPRV::kTable);
    for (uint32_t r = 1; r <= lines->recordCount(); ++r) {
        if (lines->isDeleted(r)) continue;
        CertificateConcept c;
        c.line = liquidation::ConceptLine::read(*lines, r);
        // Trimmed before use because the code serves both as the key looked up in `codes` and as
        // the end of the rate table's name.
        c.line.codcon = trimmed(c.line.codcon);
        if (!codes.count(c.line.codcon)) continue;
        if (auto rates = templates::openIfPresent(dataFolder, "IP" + c.line.codcon)) {
            const int fd = rates->fieldIndex("vigenciad"), fh = rates->fieldIndex("vigenciah"),
                      fv = rates->fieldIndex("valor"), fp = rates->fieldIndex("porcentaje");
            for (uint32_t k = 1; k <= rates->recordCount(); ++k) {
                if (rates->isDeleted(k)) continue;
                const Value d = fd >= 0 ? rates->get(k, fd) : Value(),
                            h = fh >= 0 ? rates->get(k, fh) : Value();
                // The year columns may be text or numbers, and a missing column or any other type
                // counts as 0. A start of 0 therefore sets no lower limit, while an end of 0 shuts
                // the row out: for 2024, the range 0 to 2024 matches and 2020 to 0 does not.
                const int from =
                    d.isCharacter() ? yearOf(d.str()) : int(d.isNumeric() ? d.num() : 0);
                const int to = h.isCharacter() ? yearOf(h.str()) : int(h.isNumeric() ? h.num() : 0);
                if (from > workingYear || to < workingYear) continue;
                const Value p = fp >= 0 ? rates->get(k, fp) : Value();
                const double porcentaje = p.isNumeric() ? p.num() : 0;
                // A percentage other than 0 wins over `valor`, which is read only when the
                // percentage is 0 or missing.
                if (porcentaje != 0) {
                    c.byPercentage = true;
                    c.porcentaje = porcentaje;
                    // Cut to whole pesos after the product is taken as the ledger would hold it.
                    c.value = std::trunc(posting::roundTo(price * porcentaje / 100, 6));
                } else {
                    const Value v = fv >= 0 ? rates->get(k, fv) : Value();
                    c.value = v.isNumeric() ? v.num() : 0;
                }
                // The first row that covers the year decides, so where ranges overlap the order of
                // the rate table matters.
                break;
            }
        }
        // Concepts worth 0 are kept as well: print lists them in `arrconcep1`, and post passes
        // over them.
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<CashBox> firstCashBox(const fs::path& dataFolder) {
    namespace E = templates::IPEBADE;
    auto t = templates::openIfPresent(dataFolder, E::kTable);
    if (!t) return std::nullopt;
    const int ft = t->fieldIndex(E::tipo.name), fc = t->fieldIndex(E::codigo.name);
    std::optional<CashBox> out;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || strippedAt(r, ft) != "FE") return true;
        out = CashBox{strippedAt(r, ft), strippedAt(r, fc)};
        // Returning false ends the scan at the first match; the other returns let it go on.
        return false;
    });
    return out;
}

Certificate::Certificate(shell::Program& program) : program_(program) {}

Certificate::Result Certificate::aceptar(const CertificateInput& input) {
    // Cleared before any check, so last() never shows the number or rows of an earlier run after a
    // refusal.
    run_ = {};
    const std::string account = trimmed(input.cuenta);
    if (account.empty()) {
        program_.ui().message(stop(std::string(T::NoAccount)));
        return Result::Refused;
    }
    const std::string reporte = trimmed(input.reporte);
    // Starts as Refused, so each early return inside the lambda reports a refusal without setting
    // it.
    Result result = Result::Refused;
    shell::guarded(program_, {"Paz y Salvo", account}, [&] {
        {
            // The inner block closes the property table before the layout is looked up and the run
            // begins.
            auto ipmae = templates::openShared(program_.dataFolder(), templates::IPMAE::kTable);
            if (!posting::findProperty(*ipmae, account)) {
                program_.ui().message(stop(unknownAccountText(account)));
                return;
            }
        }
        // Checked before a number is drawn or anything is posted; print relies on it and uses the
        // resolved layout without testing it again.
        if (!platform::resolveLayout(placesOf(program_), reporte)) {
            program_.ui().message(stop(platform::missingLayoutText(reporte)));
            return;
        }
        program_.set("REPORTE", Value(reporte));
        // The mere presence of the file decides. It makes run draw a number at the start and print
        // two copies.
        const bool marker = platform::findInFolder(program_.dataFolder(), T::Marker).has_value();
        result = run(input, account, reporte, marker);
    });
    return result;
}

Certificate::Result Certificate::run(const CertificateInput& input, const std::string& account,
                                     const std::string& reporte, bool marker) {
    const fs::path data = program_.dataFolder();
    // Turns an exhausted pool into a message and false, so the callers can simply refuse; any
    // other exception passes through to aceptar.
    auto take = [&](auto&& how) -> bool {
        try {
            how();
            return true;
        } catch (const PoolExhausted& e) {
            program_.ui().message(stop(e.what()));
            return false;
        }
    };
    // This draw comes before the month and balance checks, so a refusal further down still leaves
    // the number listed in `issued`.
    if (marker && !take([&] {
            run_.number = elconsecutivo(data);
            run_.issued.push_back(*run_.number);
        }))
        return Result::Refused;

    const xbase::Date fecha = program_.date("g_fecha");
    const std::string mm = suite::twoDigitMonth(fecha.empty() ? 0 : fecha.month());
    if (!posting::checkMonthOpen(program_, mm)) return Result::Refused;

    // Only a balance above 0 refuses: charges of 120000 with payments of -120000 give 0 and pass,
    // and so does a balance in the account's favour.
    if (certificateBalance(data, account) > 0) {
        program_.ui().inform(std::string(T::NotPaid));
        return Result::Refused;
    }

    // The price of IPPAZSA, when it has one, becomes the record's before it is read.
    double vlrPazSalvo = 0;
    // Being optional, it tells a price of 0 from no price: a first row worth 0 still overwrites
    // `pazval` with 0, while a table that is absent or has no live row leaves the stored price
    // alone.
    std::optional<double> fromRates;
    if (auto rates = templates::openIfPresent(data, "IPPAZSA")) {
        const int fv = rates->fieldIndex("valor");
        for (uint32_t r = 1; r <= rates->recordCount(); ++r) {
            if (rates->isDeleted(r)) continue;
            const Value v = fv >= 0 ? rates->get(r, fv) : Value();
            fromRates = v.isNumeric() ? v.num() : 0;
            break;
        }
    }
    shell::ParameterRecord record;
    if (fromRates) {
        vlrPazSalvo = *fromRates;
        record = shell::ParameterRecord::update(
            data, [&](shell::ParameterRecord& p) { p.pazval = *fromRates; });
        // Only `pazval` is copied into the parameters held in memory, so their other fields keep
        // the values this session already works with.
        shell::ParameterRecord kept = program_.parameters();
        kept.pazval = record.pazval;
        program_.setParameters(kept);
    } else {
        record = shell::ParameterRecord::read(data);
    }
    program_.set("VlrPazSalvo", Value(vlrPazSalvo));
    // Tested on the record after the price update, so a run that closes here has already stored
    // the new price.
    if (record.intepaz != shell::kCertificatePrintable) return Result::Closed;

    const double price = record.pazval;
    run_.price = price;
    const xbase::expr::ClockReading now = program_.now();
    const std::string hora = posting::horaText(now);
    // This is the clock's year, used for `prdopago`, while the concepts below are valued for the
    // year of `g_fecha`. With a working date in 2023 and a clock in 2024, the 2023 rates apply and
    // the rows carry 2024.
    const int year = now.date.empty() ? 0 : now.date.year();
    const std::vector<CertificateConcept> concepts =
        certificateConcepts(data, fecha.empty() ? 0 : fecha.year(), price);
    const std::optional<CashBox> cash = firstCashBox(data);

    const bool quemba = quembaLayout(reporte);
    // The order of the tests matters: a layout accepted by quembaLayout or a price of 0 skips the
    // question and can never post.
    const bool yes = !quemba && price != 0 && program_.ui().ask(std::string(T::Question));
    if (yes) {
        // The cash box is needed only for posting, so its absence does not stop a certificate that
        // is merely printed.
        if (!cash) {
            program_.ui().message(stop(std::string(T::NoCashBox)));
            return Result::Refused;
        }
        if (!post(account, concepts, *cash, hora, year)) return Result::Refused;
    } else if (price != 0) {
        // Without posting, a priced certificate draws its number here, and it replaces the one
        // drawn for the marker, though that one stays in `issued`. With a price of 0 the marker's
        // number, if there is one, is printed.
        PoolNumber n;
        if (!take([&] { n = elconsecutivo2(data, reporte); })) return Result::Refused;
        run_.number = n.number;
        if (n.recorded) run_.issued.push_back(n.number);
    } else if (!marker) {
        run_.number.reset();
    }
    print(input, reporte, marker || quemba, concepts);
    return Result::Printed;
}

bool Certificate::post(const std::string& account, const std::vector<CertificateConcept>& concepts,
                       const CashBox& cash, const std::string& hora, int year) {
    const fs::path data = program_.dataFolder();
    const xbase::Date fecha = program_.date("g_fecha");
    const std::string mm = suite::twoDigitMonth(fecha.month());
    std::vector<desk::Message> after;  // shown once the hold is let go
    bool posted = false;
    // Opened before the session, so that they outlive it while joined.
    auto ledger = templates::openTable(data, templates::IPTRAIDC::kTable);
    auto pool = templates::openShared(data, templates::IPCONSEP::kTable);
    {
        posting::PostingSession s(program_);
        // Messages are held back and collected with takeMessages, because a dialog opened inside
        // this block would keep the hold and the pool lock until the clerk answered.
        s.deferMessages();
        s.join(*ledger);
        // Optional so that the lock can be dropped by hand right after the commit instead of at
        // the end of the block.
        std::optional<PoolLock> lock(std::in_place, *pool);
        s.join(*pool);
        std::optional<PoolNumber> n;
        try {
            n = takeNumber(*pool, true);
        } catch (const PoolExhausted& e) {
            // Leaves `n` empty, so the branch at the end only takes the pool out of the session;
            // nothing is posted and the reason is shown after the block.
            s.rollback();
            after.push_back(stop(e.what()));
        }
        if (n) {
            std::vector<LedgerRow> rows;
            posting::LedgerWriter writer(*ledger);
            for (const auto& c : concepts) {
                // When every concept is worth 0 the number is still marked and committed, with no
                // ledger rows and no accounting lines.
                if (c.value == 0) continue;
                LedgerRow r = posting::certificatePaymentRow(c.line, account, n->number, fecha,
                                                             c.value, cash.codigo, hora);
                r.tipo_ban = cash.tipo;
                r.prdopago = year;  // the calendar year of the system date
                r.fec_fac = {};
                r.cod = c.line.cod;
                r.cod.prcoc.clear();
                writer.append(r);
                // Moved only after the append, which still needs the row's contents.
                rows.push_back(std::move(r));
            }
            // Points into `rows`, so that vector must not grow or be moved while the pointer is in
            // use; it is handed to `run_` only after the cash line is built.
            const LedgerRow* last = nullptr;
            double cashTotal = 0;
            for (const auto& r : rows) {
                if (!staged(r)) continue;
                posting::AccountingLine& l = s.line(posting::Staged::Tracon);
                l.codigo = r.codigo;
                l.monto = r.monto;
                posting::llenarresto(l, r);
                // Adds the bank-side amount of the staged rows alone: with staged rows of 3000 and
                // 2000 and an unstaged one of 500, the cash line carries 5000.
                cashTotal += r.monto_ban;
                last = &r;
            }
            // One cash line with the total; none when nothing was staged.
            if (last) {
                posting::AccountingLine& l = s.line(posting::Staged::Tracon);
                l.codigo = last->codigo_ban;
                l.monto = cashTotal;
                posting::llenarresto(l, *last);
                // Set after llenarresto so that the bank fields of the row have the last word over
                // whatever it filled in.
                l.tipo = last->tipo_ban;
                l.numero = last->numero_ban;
                l.detalle = last->detall_ban;
            }
            if (beforeCommit) beforeCommit();
            s.commit();
            if (afterCommit) afterCommit();
            // The pool is released once the number is committed and before the hand-over, so other
            // stations can draw numbers while that runs.
            s.leave(*pool);
            lock.reset();
            // Recorded between the commit and the hand-over, so last() tells what was really
            // written even if the hand-over throws.
            run_.number = n->number;
            run_.issued.push_back(n->number);
            run_.rows = std::move(rows);
            run_.posted = posted = true;
            s.handOver(mm, posting::kCertificateEmpties,
                       {std::string(T::Done), desk::kTitle, desk::Icon::None});
            for (auto& m : s.takeMessages()) after.push_back(std::move(m));
        } else {
            s.leave(*pool);
        }
    }
    // By now the session is gone, so these dialogs can wait for the clerk without holding
    // anything.
    for (const auto& m : after) program_.ui().message(m);
    return posted;
}

void Certificate::print(const CertificateInput& input, const std::string& reporte, bool twice,
                        const std::vector<CertificateConcept>& concepts) {
    const fs::path data = program_.dataFolder();
    const shell::ParameterRecord record = shell::ParameterRecord::read(data);
    double percent = 0;
    // The last concept valued by percentage sets the rate: 10 followed by 5 leaves 5, and a price
    // of 20000 gives 1000. Unlike the concept's own value, this amount is not truncated.
    for (const auto& c : concepts)
        if (c.byPercentage) percent = c.porcentaje;
    const double vlrInt = run_.price * percent / 100;
    program_.set("CodigoDeUsuario1", Value(trimmed(input.cuenta)));
    program_.set("codigopredio", Value(trimmed(input.codigo)));
    program_.set("REPORTE", Value(reporte));
    // A certificate without a number passes a numeric 0 to the layout, not a text.
    program_.set("ELCOMPROBAESPZ", run_.number ? Value(*run_.number) : Value(0.0));
    program_.set("lafecha", Value(program_.date("g_fecha")));
    program_.set("VlrPazSalvoInt", Value(vlrInt));
    program_.set("VlrPazSalvoEstampilla", Value(vlrInt));

    platform::ReportRows crel{{"pazsalvo", "pazval"},
                              {{Value(record.pazsalvo), Value(record.pazval)}}};
    platform::ReportRows arrconcep1{{"codcon", "actividad", "ingvac", "cod_prc", "cod_prd",
                                     "cod_prdo", "cod_prco", "cod_prdoc", "valor"},
                                    {}};
    for (const auto& c : concepts)
        arrconcep1.rows.push_back(
            {Value(c.line.codcon), Value(trimmed(c.line.actividad)), Value(c.line.ingvac),
             Value(c.line.cod.prc), Value(c.line.cod.prd), Value(c.line.cod.prdo),
             Value(c.line.cod.prco), Value(c.line.cod.prdoc), Value(c.value)});
    const platform::ExprReportEvaluator evaluator(&program_.procedures(), program_.clock);
    const int copies = twice ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        // Built anew on each pass because reportByName takes it over by move; the evaluator and
        // the two row sets stay outside the loop and serve both copies.
        platform::ReportInput in;
        in.evaluator = &evaluator;
        in.programValues = [this](std::string_view name) -> std::optional<Value> {
            if (const Value* v = program_.get(name)) return *v;
            return std::nullopt;
        };
        // The layout can open just these two names, both answered from memory with a copy of the
        // rows; any other table name is an error in the layout.
        in.openTable = [&](const std::string& table) -> platform::ReportRows {
            if (xbase::sameName(table, "arrconcep1")) return arrconcep1;
            if (xbase::sameName(table, "crelpazysalvo")) return crel;
            throw platform::LayoutError("No existe la tabla " + table);
        };
        // A layout without a table of its own prints over the certificate's one row.
        if (!platform::loadLayout(*platform::resolveLayout(placesOf(program_), reporte))
                 .table.size())
            in.rows = crel;
        auto doc = platform::reportByName(placesOf(program_), reporte, std::move(in));
        program_.ui().preview(*doc);
        // Counted after the preview returns, so a copy that throws is not included.
        ++run_.copies;
    }
}

}  // namespace receipts
