#pragma once
// The four reports that hand a few choices to stored layouts, which read them as program
// variables and select from the ledger what they name: the daily cash (`recibodecaja`), the
// seven balance layouts, the delinquent debtors (`deudores`, with the debtor balances as its
// rows and a spreadsheet of them on its own button) and the cancellations (`cancelaciones`, over
// the cancellation rows CRCANCELADO, also written to CANCELACIONES). The ledger is read with the
// rows marked deleted invisible, so a reversed bill or payment is in no layout's total. The
// screens are `frmcaja`, `frmopcreporte`, `frmminimo` and `frmcancelado` (reports/ui/).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ledger_reads.h"
#include "xbase/value.h"

namespace reports {

// One run of a layout: its name and the variables given to it.
struct LayoutCall {
    std::string layout;
    std::map<std::string, xbase::Value> variables;
};

// Shows `call.layout` in a preview with its variables set program-wide; the layouts are looked
// for where `screen`'s are (platform::resolveLayout). `rows`: the layout's rows when the
// screen hands them, else the layout reads its own table (its filter applied while reading).
void showLayout(shell::Program& program, std::string_view screen, const LayoutCall& call,
                const ReportRows* rows = nullptr);

// -- cash ---------------------------------------------------------------------------------------
struct CashInput {
    xbase::Date desde, hasta;
    std::string observaciones;
};
LayoutCall cashCall(const CashInput& input);

// -- balances -----------------------------------------------------------------------------------
// The seven options, 1 "Saldos" … 7 "ResumidoTotal Vigencias".
struct BalanceOption {
    std::string_view caption, layout;
};
const std::vector<BalanceOption>& balanceOptions();
struct BalanceInput {
    xbase::Date desde, hasta;  // desde empty with "Relación de cobro"
    std::string cuenta1, cuenta2;
    std::string reporte;  // the heading
    int option = 1;
};
LayoutCall balanceCall(const BalanceInput& input);
// The heading the screen opens with: the saved REPORTE, else "ALCALDIA" padded to 21.
std::string savedHeading(const std::filesystem::path& dataFolder);
void saveHeading(const std::filesystem::path& dataFolder, const std::string& reporte);

// -- debtors ------------------------------------------------------------------------------------
struct DebtorInput {
    bool mayores = true;  // "Mayores a" (1) or "Valores entre" (2)
    std::string valor1, valor2, titulo, excel;
};
LayoutCall debtorCall(const DebtorInput& input);
// Every account with ledger rows and a property: NombreCompleto, Saldo, apu_dir, codpre,
// direccion, numero_ide, in property-code order.
ReportRows debtorBalances(const std::filesystem::path& dataFolder);
// The rows "Excel" writes: balance not zero, no owner named "MUNICIPIO…", and in the range.
ReportRows debtorExport(const ReportRows& balances, const DebtorInput& input);

namespace debtor_text {
inline constexpr std::string_view NoAmount = "Debe digitar el un monto";
inline constexpr std::string_view NoExcel = "Debe indicar el nombre del archivo de Excel";
inline constexpr std::string_view Done = "Proceso Finalizado";
}  // namespace debtor_text

// "Excel": the export under the typed name (Excel 5.0), then "Proceso Finalizado". False when
// the name is empty (refused with its message).
bool exportDebtors(shell::Program& program, const DebtorInput& input);

// -- cancellations ------------------------------------------------------------------------------
struct CancellationInput {
    xbase::Date desde, hasta;      // an empty desde leaves the start open; an empty hasta: nothing
    std::string cuenta1, cuenta2;  // empty: that end open
};
LayoutCall cancellationCall(const CancellationInput& input);
// CRCANCELADO: every "CA" row in the dates and accounts with a property, in account order.
ReportRows cancellationRows(const std::filesystem::path& dataFolder, const CancellationInput& in);
// "Aceptar": the rows, CANCELACIONES (Excel 5.0), the layout over the rows, the closing message.
ReportRows runCancellations(shell::Program& program, const CancellationInput& input);

}  // namespace reports
