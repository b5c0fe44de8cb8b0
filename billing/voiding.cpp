/*
 * Proposes the pair of numbers for voiding a bill and writes the row that marks a bill number as
 * used. The typed number and date are checked first, without touching the ledger; then the
 * numbering lock is taken, the ledger is scanned for the number, and a row is appended only if the
 * scan finds none. Each refusal shows a message and returns its own result code before anything is
 * written.
 */
#include "billing/voiding.h"

#include "posting/ledger_row.h"
#include "posting/numbering.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace billing {

using ::posting::isIpNumber;
using ::posting::NumberingLock;
using ::posting::proposeNumbers;
using ::posting::scanOf;

using templates::trimmed;
using xbase::Value;

namespace {

void stop(shell::Program& program, const std::string& text) {
    program.ui().message({text, shell::kTitle, shell::Icon::Stop});
}

// The year of the first visible row that carries `numero`, whatever its year; `voided` tells
// whether that row is itself a voided number. Nothing when no row carries it.
std::optional<int> carried(xbase::Table& ledger, const std::string& numero, bool& voided) {
    namespace L = templates::IPTRAIDC;
    // A ledger without the emission or `apu_dir` column gives index -1; the scan then uses an
    // empty Value, so the row counts as undated or not voided.
    int fn = ledger.fieldIndex(L::numero.name), fe = ledger.fieldIndex(L::emision.name),
        fa = ledger.fieldIndex(L::apu_dir.name);
    std::optional<int> found;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Value n = r.value(fn);
        if (!n.isCharacter() || trimmed(n.str()) != numero) return true;
        Value e = fe >= 0 ? r.value(fe) : Value();
        Value a = fa >= 0 ? r.value(fa) : Value();
        voided = a.isCharacter() && trimmed(a.str()) == "ANULA";
        // An undated row yields 0 rather than nothing: the optional must stay filled, because the
        // caller takes an empty one to mean that the number is free.
        found = e.isDate() && !e.date().empty() ? e.date().year() : 0;
        // Returning false ends the scan, so the year and `voided` come from the same row.
        return false;
    });
    return found;
}

}  // namespace

VoidingProposal proposeVoiding(shell::Program& program) {
    VoidingProposal p;
    // No pair leaves both strings empty. The proposal is only a starting value: voidNumber checks
    // whatever number it is finally given.
    auto pair = proposeNumbers(program, scanOf(program));
    if (pair) {
        p.numero = trimmed(pair->bill);
        p.comproba = trimmed(pair->voucher);
    }
    return p;
}

VoidResult voidNumber(shell::Program& program, std::string_view numeroTyped,
                      std::string_view comprobaTyped, xbase::Date fecha) {
    std::string numero = trimmed(numeroTyped);
    if (!isIpNumber(numero)) {
        stop(program, "El número de factura a anular debe ser IP seguido de seis dígitos (" +
                          (numero.empty() ? std::string("vacío") : numero) + ").");
        return VoidResult::BadNumber;
    }
    if (fecha.empty()) {
        stop(program, "La fecha de emisión no es válida.");
        return VoidResult::BadDate;
    }
    // Declared before the table and the writer, so it is destroyed after them and covers the scan,
    // the append and the flush.
    NumberingLock lock(program.dataFolder());
    auto ledger = templates::openTable(program.dataFolder(), templates::IPTRAIDC::kTable);
    bool voided = false;
    // The year serves only the message. A number carried by a 2023 row is refused for a 2024
    // `fecha` too.
    if (auto year = carried(*ledger, numero, voided)) {
        stop(program, voided ? "El número de factura " + numero + " ya fue anulado."
                             : "El número de factura " + numero + " ya lo lleva una factura de " +
                                   std::to_string(*year) + "; no se puede anular.");
        return VoidResult::NumberUsed;
    }
    posting::LedgerWriter writer(*ledger);
    writer.append(posting::voidedNumberRow(numero, std::string(comprobaTyped), fecha,
                                           posting::horaText(program.now())));
    ledger->flush();
    return VoidResult::Written;
}

}  // namespace billing
