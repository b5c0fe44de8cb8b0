#pragma once
// The working tables of one built payment, for the confirmation's grid and the layouts that read
// them by name: the posting rows `temtraidc1` (the ledger's fifty posting fields, with the
// ledger's types and widths, tag CODIGO), the summary `relacion` by description, account and
// concept, and TmpDetallePredial, the rows summed by concept and year under its fixed name in
// the data folder (rewritten by every build, on any workstation).
//
//   payments::PaymentRows rows = payments::buildPaymentRows(request, sources);
//   payments::PaymentTables t = payments::PaymentTables::write(program, rows);
//
// A table that cannot be written never stops the payment: the reason goes to the run log and
// its name stays empty.

#include <filesystem>
#include <memory>
#include <string>

#include "payments/payment_rows.h"
#include "xbase/table.h"

namespace shell {
class Program;
}

namespace payments {

struct PaymentTables {
    std::string temtraidc1, relacion;  // working-table names; empty when not written
    bool detalle = false;              // TmpDetallePredial was written

    // Writes the three tables (the first two under new working-table names) and publishes the
    // names of the first two as `temtraidc1` and `relacion`.
    static PaymentTables write(shell::Program& program, const PaymentRows& rows);
};

inline constexpr const char* kDetalleTable = "TmpDetallePredial";

// A table of fixed name in the shared data folder, emptied for a new run: taken in exclusive
// use (throws while another workstation has it open), emptied when it has these fields, made
// anew otherwise.
std::unique_ptr<xbase::Table> rewriteFixedTable(const std::filesystem::path& dataFolder,
                                                const std::string& name,
                                                const xbase::FieldList& fields);

}  // namespace payments
