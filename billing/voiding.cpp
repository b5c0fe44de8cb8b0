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
using ::posting::NumberingScan;
using ::posting::proposeNumbers;
using ::posting::scanOf;

using templates::trimmed;
using xbase::Value;

namespace {

void stop(shell::Program& program, const std::string& text) {
    program.ui().message({text, shell::kTitle, shell::Icon::Stop});
}

// Whether a visible row emitted in `year` carries `numero`; `voided` tells whether that row is
// itself a voided number.
bool carried(xbase::Table& ledger, const std::string& numero, int year, bool& voided) {
    namespace L = templates::IPTRAIDC;
    int fn = ledger.fieldIndex(L::numero.name), fe = ledger.fieldIndex(L::emision.name),
        fa = ledger.fieldIndex(L::apu_dir.name);
    bool found = false;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Value n = r.value(fn);
        if (!n.isCharacter() || trimmed(n.str()) != numero) return true;
        Value e = r.value(fe);
        if (!e.isDate() || e.date().empty() || e.date().year() != year) return true;
        Value a = fa >= 0 ? r.value(fa) : Value();
        voided = a.isCharacter() && trimmed(a.str()) == "ANULA";
        found = true;
        return false;
    });
    return found;
}

}  // namespace

VoidingProposal proposeVoiding(shell::Program& program) {
    VoidingProposal p;
    auto pair = proposeNumbers(program, scanOf(program, NumberingScan::Voiding));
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
    auto spec = scanOf(program, NumberingScan::Voiding);
    NumberingLock lock(program.dataFolder(), std::to_string(spec.periodo));
    auto ledger = xbase::Table::open(program.dataFolder() / "IPTRAIDC.DBF");
    bool voided = false;
    if (carried(*ledger, numero, fecha.year(), voided)) {
        stop(program, voided ? "El número de factura " + numero + " ya fue anulado."
                             : "El número de factura " + numero + " ya lo lleva una factura de " +
                                   std::to_string(fecha.year()) + "; no se puede anular.");
        return VoidResult::NumberUsed;
    }
    posting::LedgerWriter writer(*ledger);
    writer.append(posting::voidedNumberRow(numero, std::string(comprobaTyped), fecha,
                                           posting::horaText(program.now())));
    ledger->flush();
    return VoidResult::Written;
}

}  // namespace billing
