/*
 * Keeps the starting numbers of documents and certificates and checks the cash-box account. First
 * numbers are stored per period in IPCONSEC, after which the voucher pool is seeded if it has no
 * live row. Certificate numbering is prepared by openCertificateNumbering, which already writes
 * the pool's first row and the price, and is completed by saveCertificateNumbering. Each pool is
 * tested and filled under its table lock, so two workstations cannot both seed it.
 */
#include "register/numbering_params.h"

#include <algorithm>

#include "desk/ui.h"
#include "posting/numbering.h"
#include "register/general_params.h"
#include "register/table_rows.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/error.h"

namespace reg {

namespace {

using xbase::Value;

std::string textOf(xbase::Table& t, uint32_t r, templates::FieldRef f) {
    return trimmed(textAt(t, r, f));
}

// The pool of income-voucher numbers: no step of the table set-up makes it, so its first seed
// does (two fields, as the ledger's numbers and states are written).
std::unique_ptr<xbase::Table> openVoucherPool(const std::filesystem::path& folder) {
    if (auto t = openIfPresent(folder, templates::IPCONSE::kTable)) return t;
    const xbase::FieldList fields = {{std::string(templates::IPCONSE::numerocon.name), 'C', 8},
                                     {std::string(templates::IPCONSE::estado.name), 'C', 1}};
    // Between the failed open and this call another workstation may create the table. That one
    // error is let through and the table opened as usual; any other failure goes to the caller.
    try {
        xbase::Table::create(folder / "IPCONSE.DBF", fields);
    } catch (const xbase::Error& e) {
        if (e.code() != xbase::ErrorCode::Exists) throw;  // another workstation made it
    }
    return openShared(folder, templates::IPCONSE::kTable);
}

void seedVoucherPool(const std::filesystem::path& folder, const std::string& numin, desk::Ui& ui) {
    auto pool = openVoucherPool(folder);
    namespace P = templates::IPCONSE;
    bool seeded = false;
    {
        // The inner block ends the lock before the message is shown, so an open dialog does not
        // keep other workstations waiting for the pool.
        TableLock lock(*pool);
        // This test comes before the one for an empty number, so a pool already in use brings the
        // message even when no voucher number was typed.
        if (!liveRows(*pool).empty()) {
            // The pool grows only: its first number is set once.
        } else if (numin.empty()) {
            return;  // no number to seed it with
        } else {
            // The state depends on whether the seed is the very first number as posting::ipNumber
            // formats it: that one is stored as "E", any other start as "I".
            Value estado(std::string(numin == posting::ipNumber(1) ? "E" : "I"));
            std::vector<Value> row = blankRow(*pool);
            row[size_t(templates::fieldIn(*pool, P::numerocon))] = Value(numin);
            row[size_t(templates::fieldIn(*pool, P::estado))] = estado;
            pool->append(row);
            pool->flush();
            seeded = true;
        }
    }
    if (!seeded) ui.inform(std::string(kYaParametrizado), desk::kTitle, desk::Icon::Information);
}

}  // namespace

std::optional<FirstNumbers> readFirstNumbers(const std::filesystem::path& folder,
                                             std::string_view periodo) {
    auto t = openShared(folder, templates::IPCONSEC::kTable);
    namespace C = templates::IPCONSEC;
    // Both sides are trimmed before comparing, and the first live row of the period wins, the same
    // choice saveFirstNumbers makes, so what is shown is the row that will be rewritten.
    const std::string year = trimmed(periodo);
    for (uint32_t r : liveRows(*t))
        if (textOf(*t, r, C::periodo) == year)
            return FirstNumbers{rightTrimmed(textAt(*t, r, C::numfc)),
                                rightTrimmed(textAt(*t, r, C::numnc)),
                                rightTrimmed(textAt(*t, r, C::numin))};
    return std::nullopt;
}

bool saveFirstNumbers(const std::filesystem::path& folder, std::string_view periodo,
                      FirstNumbers typed, desk::Ui& ui) {
    typed.numfc = trimmed(typed.numfc);
    typed.numnc = trimmed(typed.numnc);
    typed.numin = trimmed(typed.numin);
    // One filled number is enough to save. The other two are then stored as blanks, replacing
    // whatever the period's row held.
    if (typed.numfc.empty() && typed.numnc.empty() && typed.numin.empty()) {
        ui.inform(std::string(kSinConsecutivos), desk::kTitle, desk::Icon::Information);
        return false;
    }
    const std::string year = trimmed(periodo);
    {
        posting::NumberingLock lock(folder);
        // The lock object may exist without holding the lock, so this is tested before its table
        // is used; the exception leaves the row unwritten.
        if (!lock.held()) throw xbase::Error(xbase::ErrorCode::Locked, "IPCONSEC");
        xbase::Table& t = lock.table();
        namespace C = templates::IPCONSEC;
        uint32_t row = 0;
        for (uint32_t r : liveRows(t))
            if (textOf(t, r, C::periodo) == year) {
                row = r;
                break;
            }
        const bool insert = row == 0;
        if (insert) row = t.appendBlank();
        if (insert) t.put(row, templates::fieldIn(t, C::periodo), Value(year));
        t.put(row, templates::fieldIn(t, C::numfc), Value(typed.numfc));
        t.put(row, templates::fieldIn(t, C::numnc), Value(typed.numnc));
        t.put(row, templates::fieldIn(t, C::numin), Value(typed.numin));
        // A new row is settled only after its period and numbers are in place; an existing row
        // needs no such step.
        if (insert) t.settleAppend();
    }
    // Runs after the numbering lock has been released, so the two locks are not held together and
    // the pool's message does not block numbering. Its outcome does not alter the result: true
    // means the first numbers were stored.
    seedVoucherPool(folder, typed.numin, ui);
    return true;
}

bool acceptCashBoxCode(const std::filesystem::path& folder, std::string_view code, desk::Ui& ui) {
    const std::string k = trimmed(code);
    // An empty code is accepted, so the cell can be left blank.
    if (k.empty()) return true;
    // A trailing point marks a major account, such as "1105.", and is refused with its own message
    // before the chart is searched.
    if (k.back() == '.') {
        ui.inform("¡Ha seleccionado una Cuenta Mayor!", desk::kTitle, desk::Icon::None);
        return false;
    }
    bool found = false;
    if (auto chart = openIfPresent(folder, templates::KVMAE::kTable)) {
        namespace M = templates::KVMAE;
        // The code must match in full and the row's `aplica` must be blank. If the chart table is
        // absent nothing is found, so every code that gets this far is refused.
        for (uint32_t r : liveRows(*chart))
            if (textOf(*chart, r, M::codigo) == k && textOf(*chart, r, M::aplica).empty()) {
                found = true;
                break;
            }
    }
    if (!found) ui.inform(std::string(kCodigoNoExiste), desk::kTitle, desk::Icon::Stop);
    return found;
}

CertificateNumbering openCertificateNumbering(shell::Program& program) {
    const auto folder = program.dataFolder();
    CertificateNumbering out;
    out.presentacion = std::string(kPrimerPazSalvo);
    {
        auto pool = openShared(folder, templates::IPCONSEP::kTable);
        namespace P = templates::IPCONSEP;
        TableLock lock(*pool);
        const auto rows = liveRows(*pool);
        if (rows.empty()) {
            std::vector<Value> row = blankRow(*pool);
            row[size_t(templates::fieldIn(*pool, P::numerocon))] =
                Value(std::string(kPrimerPazSalvo));
            row[size_t(templates::fieldIn(*pool, P::estado))] = Value(std::string("E"));
            pool->append(row);
            pool->flush();
        } else {
            // The numbers are compared as text, which follows numeric order as long as they share
            // prefix and width: "PZ000123" is above "PZ000045". Only rows in state "I" count; with
            // none, the first number set above stays as the proposal.
            std::string highest;
            for (uint32_t r : rows)
                if (textOf(*pool, r, P::estado) == "I")
                    highest = std::max(highest, textOf(*pool, r, P::numerocon));
            // The prefix is rebuilt and up to six characters after the first two are kept. The min
            // guards substr, which throws when the start lies beyond the end of a shorter text.
            if (!highest.empty())
                out.presentacion = "PZ" + highest.substr(std::min<size_t>(2, highest.size()), 6);
        }
    }
    if (auto rates = openIfPresent(folder, "IPPAZSA")) {
        const auto rows = liveRows(*rates);
        if (!rows.empty()) {
            const int f = rates->fieldIndex("valor");
            const Value v = f >= 0 ? rates->get(rows.front(), f) : Value();
            // An unreadable or missing `valor` gives a price of 0, which is still stored. That
            // differs from no price at all, when the table is absent or has no live row.
            out.price = v.isNumeric() ? v.num() : 0.0;
        }
    }
    // Without a price nothing is stored, and the two remaining values keep their defaults.
    if (!out.price) return out;
    const double price = *out.price;
    // Opening the screen writes the price to the shared row and to the run. The values shown next
    // come from the row as written, so they include changes made by other workstations.
    const shell::ParameterRecord row = storeParameters(
        program, [price](shell::ParameterRecord& p) { p.pazval = price; }, true);
    out.intepaz = row.intepaz;
    out.estapaz = rightTrimmed(row.estapaz);
    return out;
}

bool saveCertificateNumbering(shell::Program& program, double intepaz,
                              std::string_view presentacion, std::string_view estapaz) {
    const std::string number = trimmed(presentacion);
    // Either case of "PZ" is accepted, and the length and digit tests guarantee that the
    // conversion below cannot fail: "pz000123" is stored as the number 123, without prefix or
    // leading zeros.
    const bool valid =
        number.size() == 8 && (number[0] == 'P' || number[0] == 'p') &&
        (number[1] == 'Z' || number[1] == 'z') &&
        std::all_of(number.begin() + 2, number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!valid) {
        program.ui().inform("\"Presentación \" debe ser PZ seguido de seis dígitos", desk::kTitle,
                            desk::Icon::Stop);
        return false;
    }
    const double pazsalvo = std::stod(number.substr(2));
    const std::string typed(estapaz);
    storeParameters(
        program,
        [&](shell::ParameterRecord& p) {
            p.intepaz = intepaz;
            p.pazsalvo = pazsalvo;
            p.estapaz = typed;
        },
        true);
    return true;
}

}  // namespace reg
