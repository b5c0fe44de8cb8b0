#pragma once
// The ledger audit: the payment vouchers of the ledger IPTRAIDC against the vouchers this system
// booked in the suite's accounting-lines month files, over a range of months; the core of
// FrmAuditoria (integration/ui/frmauditoria.h). It repairs nothing.
//
// A voucher is its type, number and date (`emision` in the ledger, `fecha_com` in the month
// files). The ledger side is every voucher dated in the months of the range, in any year; the
// accounting side every voucher of the month files whose lines carry the origin the suite books
// this system's lines with (the character of code 6), so lines written directly, with origin
// "Predial", take no part. Reported, for type "IN" only: the ledger vouchers of the year audited
// that the accounting lacks (mark "P"), then the accounting vouchers the ledger lacks, whatever
// their date (mark "C"). A payment whose accounting date differs from its ledger date is
// reported from both sides.

#include <string>

#include "xbase/query.h"

namespace shell {
class Program;
}

namespace integration {

// The boxes of the screen.
enum class AuditBox { None, MesDesde, MesHasta, Ano };

class LedgerAudit {
  public:
    explicit LedgerAudit(shell::Program& program);

    // "Aceptar" with the boxes as typed. A box that is empty, a month outside 01-12, the first
    // month after the last, or a year that is not four digits: a message naming the box, the
    // cursor in `focus`, nothing run. A month file missing: "El archivo " + name + " no existe"
    // and nothing reported. Otherwise the report `auditoria` in preview over CRAUDITORIA, or
    // "No se encontro inconsistencia alguna"; true then (the screen closes).
    bool aceptar(const std::string& mesDesde, const std::string& mesHasta, const std::string& ano);
    AuditBox focus = AuditBox::None;

    // The differences of months `desde` to `hasta` for year `year`: CRAUDITORIA (TIPO_COMP C(2),
    // COMPROBA C(8), EMISION D, ORIGEN C(1), ORIGENO C(1)). `missing` names the first month
    // file that is not there; then the rows are empty.
    xbase::Rowset differences(int desde, int hasta, int year, std::string& missing);

  private:
    shell::Program& program_;
};

}  // namespace integration
