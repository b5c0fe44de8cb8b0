/*
 * Lists a month's vouchers from the ledger and deletes the ones a user picks, along with their
 * accounting entries. The list built by voucherList is handed back to run, which filters it by two
 * typed bounds and scans the ledger again for the record numbers behind an entry. Those go to
 * reverseVoucher, which settles the accounting side before it deletes anything and commits one
 * voucher at a time. Its false result makes run pass to the next entry, so a refusal does not end
 * the run. The counters start from zero on every run and decide the closing message.
 */
#include "billing/reversal.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <unordered_map>

#include "posting/posting_session.h"
#include "posting/suite_programs.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/file.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace billing {

using templates::strippedAt;
using templates::trimmed;
using xbase::Table;
using xbase::Value;

namespace {

// A missing field (negative index) or a value that is not a date gives an empty date, so callers
// test empty() before they compare month or year.
xbase::Date fieldDate(const xbase::RecordRef& r, int f) {
    if (f < 0) return {};
    Value v = r.value(f);
    return v.isDate() ? v.date() : xbase::Date();
}

std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The ledger's fields the reversal reads, resolved once.
struct LedgerFields {
    // These indexes belong to the table given to the constructor; a ledger opened again needs its
    // own LedgerFields.
    int tipo_comp, comproba, emision, prdopago, tipo, numero, apu_dir;
    explicit LedgerFields(const Table& t) {
        namespace L = templates::IPTRAIDC;
        tipo_comp = t.fieldIndex(L::tipo_comp);
        comproba = t.fieldIndex(L::comproba);
        emision = t.fieldIndex(L::emision);
        prdopago = t.fieldIndex(L::prdopago);
        tipo = t.fieldIndex(L::tipo);
        numero = t.fieldIndex(L::numero);
        apu_dir = t.fieldIndex(L::apu_dir);
    }
};

}  // namespace

// Reads the property table once for both the account and the names, then filters the ledger, sorts
// it and drops repeats. The names are joined last, on the rows that remain.
std::vector<VoucherRow> voucherList(shell::Program& program, ReversalKind kind,
                                    std::string_view typedCode) {
    std::vector<VoucherRow> out;
    auto data = program.dataFolder();
    xbase::Date fecha = program.date("g_fecha");
    // run falls back to today in the same way, so the month listed here is also the month it tests
    // for being open.
    if (fecha.empty()) fecha = program.now().date;
    const int month = fecha.month(), year = fecha.year();

    // The property's account, and every property's name by account.
    std::string code = trimmed(typedCode), account;
    std::unordered_map<std::string, std::string> names;
    {
        auto ipmae =
            templates::openTable(data, templates::IPMAE::kTable, xbase::OpenMode::ReadOnly);
        namespace M = templates::IPMAE;
        int fc = ipmae->fieldIndex(M::codpre), fa = ipmae->fieldIndex(M::cuentapre),
            fn = ipmae->fieldIndex(M::nombre_pre);
        bool found = false;
        ipmae->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            std::string acc = strippedAt(r, fa);
            // emplace keeps the first name met for an account; a later record with the same
            // account does not replace it.
            names.emplace(acc, strippedAt(r, fn));
            // The first undeleted record with the code wins. An empty code is never compared,
            // since it would otherwise match a property whose own code is blank.
            if (!found && !code.empty() && strippedAt(r, fc) == code) {
                account = acc;
                found = true;
            }
            return true;
        });
    }
    // Bills go on with an empty account, which switches off the account filter below; payments
    // stop here instead of listing everyone's.
    if (kind == ReversalKind::Payments && account.empty()) return out;

    auto ledger =
        templates::openTable(data, templates::IPTRAIDC::kTable, xbase::OpenMode::ReadOnly);
    LedgerFields f(*ledger);
    const char* wanted = kind == ReversalKind::Bills ? "FC" : "CA";
    ledger->scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || strippedAt(r, f.tipo) != wanted) return true;
        xbase::Date e = fieldDate(r, f.emision);
        if (e.empty() || e.month() != month || e.year() != year) return true;
        std::string acc = strippedAt(r, f.apu_dir);
        if (!account.empty() && acc != account) return true;
        VoucherRow v;
        v.tipo_comp = strippedAt(r, f.tipo_comp);
        v.comproba = strippedAt(r, f.comproba);
        v.emision = e;
        v.prdopago = static_cast<int>(r.number(f.prdopago));
        v.tipo = wanted;
        v.numero = strippedAt(r, f.numero);
        v.apu_dir = acc;
        out.push_back(std::move(v));
        return true;
    });
    // The key covers every field filled so far, so equal rows end up side by side, as std::unique
    // requires. Three ledger rows of one voucher that agree in all seven fields become one entry,
    // while a different prdopago keeps a second entry.
    auto key = [](const VoucherRow& v) {
        return std::tie(v.tipo_comp, v.comproba, v.emision, v.prdopago, v.tipo, v.numero,
                        v.apu_dir);
    };
    std::sort(out.begin(), out.end(),
              [&](const auto& a, const auto& b) { return key(a) < key(b); });
    out.erase(std::unique(out.begin(), out.end(),
                          [&](const auto& a, const auto& b) { return key(a) == key(b); }),
              out.end());
    for (auto& v : out) {
        auto it = names.find(v.apu_dir);
        if (it != names.end()) v.nombre_est = it->second;
    }
    return out;
}

// "INIP000050" gives tipo "IN" and numero "IP000050"; anything past the tenth character is
// ignored. A box of two characters or fewer leaves numero empty, and as an upper bound that shuts
// out every voucher that has a number.
VoucherBound VoucherBound::parse(std::string_view box) {
    std::string s(box);
    VoucherBound b;
    b.tipo = trimmed(s.substr(0, std::min<size_t>(2, s.size())));
    if (s.size() > 2) b.numero = trimmed(s.substr(2, 8));
    return b;
}

Reversal::Reversal(shell::Program& program) : program_(program) {}

Reversal::Outcome Reversal::run(ReversalKind kind, const std::vector<VoucherRow>& list,
                                std::string_view fromBox, std::string_view toBox) {
    deleted_ = reversed_ = refused_ = 0;
    VoucherBound from = VoucherBound::parse(fromBox), to = VoucherBound::parse(toBox);
    xbase::Date fecha = program_.date("g_fecha");
    if (fecha.empty()) fecha = program_.now().date;
    std::string mm = twoDigits(fecha.month());
    const bool currentYear = program_.workingYearIsCalendarYear();
    // The month test applies only when the working year is the calendar year; for another year the
    // run goes ahead without it.
    if (currentYear && !posting::checkMonthOpen(program_, mm)) return Outcome::MonthClosed;

    auto data = program_.dataFolder();
    auto ledger = templates::openTable(data, templates::IPTRAIDC::kTable);
    LedgerFields f(*ledger);
    for (const VoucherRow& v : list) {
        // Type and number are compared separately and as text, so numbers sort by value only at
        // equal width: "00000009" comes before "00000010", but "9" comes after "10".
        if (v.tipo_comp < from.tipo || v.tipo_comp > to.tipo) continue;
        if (v.comproba < from.numero || v.comproba > to.numero) continue;
        const int year = v.emision.year();
        // The year comes from the entry's own emission date, so a number used again in another
        // year is left alone.
        auto inYear = [&](const xbase::RecordRef& r) {
            xbase::Date e = fieldDate(r, f.emision);
            return !e.empty() && e.year() == year;
        };
        std::vector<uint32_t> rows;
        if (kind == ReversalKind::Bills) {
            bool paid = false;
            // A single "CA" row for the same bill and account in that year blocks the bill and
            // ends the scan early. Rows gathered before it are dropped, because both answers below
            // leave this entry.
            ledger->scan([&](const xbase::RecordRef& r) {
                if (r.deleted()) return true;
                if (strippedAt(r, f.numero) != v.numero || strippedAt(r, f.apu_dir) != v.apu_dir)
                    return true;
                std::string tipo = strippedAt(r, f.tipo);
                if (!inYear(r)) return true;
                if (tipo == "CA") {
                    paid = true;
                    return false;
                }
                if (tipo == "FC" && strippedAt(r, f.comproba) == v.comproba)
                    rows.push_back(r.recno());
                return true;
            });
            if (paid) {
                // Yes ends the run at once, but vouchers reversed earlier in the loop are already
                // committed and stay reversed. Any other answer skips just this bill.
                if (program_.ui().message({"Existen abonos a el establecimiento " + v.apu_dir +
                                               ". Debe reversarlos primero \n",
                                           shell::kTitle, shell::Icon::Information,
                                           shell::Buttons::YesNo, shell::Answer::Yes}) ==
                    shell::Answer::Yes)
                    return Outcome::Stopped;
                continue;
            }
            if (!rows.empty() && !reverseVoucher(v, *ledger, rows)) continue;
        } else {
            // The match ignores prdopago, bill and account, so the first entry of a voucher takes
            // all its "CA" rows. A later entry of the same voucher finds them deleted, gets no
            // rows and is not counted again.
            ledger->scan([&](const xbase::RecordRef& r) {
                if (!r.deleted() && strippedAt(r, f.comproba) == v.comproba &&
                    strippedAt(r, f.tipo_comp) == v.tipo_comp && strippedAt(r, f.tipo) == "CA" &&
                    inYear(r))
                    rows.push_back(r.recno());
                return true;
            });
            // A refused voucher must leave here, before its number is released below, because its
            // ledger rows still use that number.
            if (!rows.empty() && !reverseVoucher(v, *ledger, rows)) continue;
            // A certificate's number goes back to the pool.
            if (auto path = data / "IPCONSEP.DBF"; xbase::fileExists(path)) {
                auto pool = Table::open(path);
                namespace P = templates::IPCONSEP;
                int fn = pool->fieldIndex(P::numerocon), fe = pool->fieldIndex(P::estado);
                // Record numbers are collected first and written after the scan, so the table does
                // not change while it is being walked. Records already at "E" are not rewritten.
                std::vector<uint32_t> used;
                pool->scan([&](const xbase::RecordRef& r) {
                    if (!r.deleted() && strippedAt(r, fn) == v.comproba && strippedAt(r, fe) != "E")
                        used.push_back(r.recno());
                    return true;
                });
                for (uint32_t r : used) pool->put(r, fe, Value(std::string("E")));
            }
        }
        if (!rows.empty()) ++reversed_;
    }
    // Each refusal of the accounting was said on its own; the closing word stands when any
    // voucher went, or none was refused.
    if (refused_ == 0 || reversed_ > 0)
        program_.ui().message({"Movimientos reversados", shell::kTitle, shell::Icon::None});
    return Outcome::Done;
}

bool Reversal::reverseVoucher(const VoucherRow& v, Table& ledger,
                              const std::vector<uint32_t>& rows) {
    // The hold first: the voucher's staged lines leave with its ledger rows.
    posting::PostingSession session(program_);
    session.join(ledger);
    // Accounting first, for the month its lines were posted in: when it cannot reverse them,
    // the voucher stays whole.
    const std::string first = v.emision.empty() ? std::string() : twoDigits(v.emision.month());
    // The month found here, not the emission month, is the one passed to IPREVER. With no month
    // found the accounting program is not called, and the voucher just loses its ledger rows and
    // staged lines.
    if (auto month = posting::postedMonth(program_, v.tipo_comp, v.comproba, first)) {
        posting::SuiteRun run =
            posting::IPREVER(program_, *month, v.tipo_comp, v.comproba, v.emision);
        if (!run.ranWell()) {
            std::string why;
            if (run.kind == posting::SuiteRun::Kind::NoProgram) {
                why =
                    "no se encontró el programa de contabilidad (MELSAK.EXE o KL.EXE) en la "
                    "carpeta del programa";
            } else {
                // A negative exitCode means the program could not be run. Code 3 from KL.EXE with
                // no error text reads "KL.EXE terminó con el código 3".
                why = run.program.filename().string() +
                      (run.exitCode >= 0 ? " terminó con el código " + std::to_string(run.exitCode)
                                         : std::string(" no se pudo ejecutar")) +
                      (run.error.empty() ? std::string() : " (" + run.error + ")");
            }
            program_.ui().message({"El comprobante " + v.tipo_comp + " " + v.comproba +
                                       " no se reversó en la contabilidad del mes " + *month +
                                       ": " + why + ".\nEl comprobante queda como estaba.",
                                   shell::kTitle, shell::Icon::Stop});
            ++refused_;
            return false;
        }
    }
    // The ledger joined the session above, so these deletions and the withdrawal of staged lines
    // take effect together at commit. The count is raised after it, so a commit that throws adds
    // nothing.
    for (uint32_t r : rows) ledger.setDeleted(r, true);
    session.withdraw(v.tipo_comp, v.comproba);
    session.commit();
    deleted_ += static_cast<int>(rows.size());
    return true;
}

}  // namespace billing
