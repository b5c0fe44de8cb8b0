#pragma once
// The receipt data: the rows every client receipt program, debtor export and stored receipt
// layout prints from. The general receipt (receipts/general_receipt.h, screen
// receipts/ui/frmpagosopciones2.h) fills it for a range of accounts, the payments screen's print
// for the marked years of one property.
//
//   facturecibo       one row per property and tax year of the run (foldLiquidation)
//   crFacturaip       those rows with the year columns of the chosen layout and the receipt
//                     number, in account order (receiptRows, numberReceipts)
//   Establecimiento1  the properties of the range, one row per assessed value (propertyRows)
//   Establecimiento   crFacturaip joined with Establecimiento1 on account and year
//                     (joinProperties)
//
// Every table here is the run's own, held in memory and built anew by each run.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report.h"
#include "xbase/value.h"

namespace shell {
class Program;
}

namespace receipts {

// A property's debt as the receipt reads it from the debt liquidation: its year rows
// (TEMPOPAGOS) and its concept rows (TEMPOCAMPO) with their concept columns.
struct Liquidation {
    struct Year {
        int ano = 0;
        double vlrliq = 0;
        xbase::Date emision, vence;
        double interes = 0, descuen = 0, neto = 0;
        int dias = 0;
        double inimpre = 0, incon2 = 0;
    };
    struct Concepts {
        int ano = 0;
        xbase::Date vence;
        std::vector<double> amounts;  // in the order of `columns`
    };
    std::vector<std::string> columns;  // concept codes
    std::vector<Year> years;
    std::vector<Concepts> conceptRows;
};

// The concepts a receipt carries in their own column, when the liquidation lines carry them;
// any other concept column of a receipt row holds 0.
const std::vector<std::string>& printedConcepts();

// One row of facturecibo: a property's tax year.
struct YearReceipt {
    double vlrliq = 0;
    std::vector<double> concepts;  // in the order of Facturecibo::concepts
    xbase::Date emision, vence;
    double interes = 0, descuen = 0, neto = 0;
    int dias = 0;
    int ano = 0;
    std::string cuenta;
    double inimpre = 0, incon2 = 0;
    double inimpre3 = 0, incon3 = 0, inimpre4 = 0, incon4 = 0;  // nothing fills them
    // The bank collection screen's own columns: the year row's bill, its total (`neto`) and
    // the running balance. Nothing reads them.
    std::string numero;
    double total_anio = 0, saldo = 0;
};

struct Facturecibo {
    std::vector<std::string> concepts;  // the codes of IPCONCEP, in its row order
    std::vector<YearReceipt> rows;
    // The amount of concept `code` (ignoring case) in `row`; 0 for a code without a column.
    double amount(const YearReceipt& row, std::string_view code) const;
};

// The codes of IPCONCEP in row order (blanks trimmed, upper case). Throws xbase::Error when the
// table cannot be read.
std::vector<std::string> conceptCodes(const std::filesystem::path& dataFolder);

// The years of debt that enter the receipts, against the working date's year.
enum class YearOption { All, Current, Previous, Range };
struct YearFilter {
    YearOption option = YearOption::All;
    int workingYear = 0;
    int from = 0, to = 0;  // Range: both included
    bool accepts(int ano) const;
};

// Adds to `out` the property's receipt rows: one per tax year that passes `filter`. The concept
// amounts are summed over the year's concept rows and `vlrliq` over its year rows; `interes`,
// `descuen`, `dias`, `inimpre` and `incon2` are the year's closing values, which the year's first
// row carries; `neto` is the summed `vlrliq` with that interest and discount and the year's
// concepts charged at payment; `emision` is the first row's, `vence` the earliest.
void foldLiquidation(const Liquidation& debt, const std::string& cuenta, const YearFilter& filter,
                     Facturecibo& out);

// A working table held in memory: named columns, rows of values.
struct DataTable {
    std::vector<std::string> names;
    std::vector<std::vector<xbase::Value>> rows;
    int column(std::string_view name) const;  // ignoring case; -1 when missing
    const xbase::Value& at(size_t row, std::string_view name) const;  // throws when missing
    platform::ReportRows reportRows() const { return {names, rows}; }
};

// The year columns of crFacturaip (and Establecimiento), by layout.
enum class ColumnSet {
    Tarmel,
    Virala,
    Corvena,
    Brisal,
    Merlat,
    Quemba,
    Fiscar,
    Pelmar,    // stored layout named "PELMAR…"
    Orbela05,  // stored layout named "ORBELA05…"
    Stored,    // any other stored layout
};
const std::vector<std::string>& yearColumns(ColumnSet set);
// The column set of a stored layout by its (upper-cased) name.
ColumnSet storedColumnSet(std::string_view layoutName);
bool isStoredSet(ColumnSet set);

// crFacturaip: the rows of `rows` in account order (stable), with the set's columns and
// `numerorc` 0. In the stored-layout sets `neto` is the amount before discount.
DataTable receiptRows(const Facturecibo& rows, ColumnSet set);
// The receipt numbers: the first account gets `first` + 1, each next account one more, every
// row of an account the same number.
void numberReceipts(DataTable& crFacturaip, double first);

// The property columns of Establecimiento1 and Establecimiento.
const std::vector<std::string>& propertyColumns();
const std::vector<std::string>& establecimientoColumns();

// The properties of the range as the run found them (IPMAE, active or not).
struct PropertyRow {
    uint32_t recno = 0;
    std::string cuentapre;  // trimmed
    std::string codpre, apellidos, nombres, nombre_pre, direccion;
    double numero_ide = 0, hectareas = 0, metros = 0, areaconst = 0, cuotas = 0;
    bool activo = false;
};
// Every IPMAE row whose trimmed account lies between the bounds (text comparison), in the order
// found. Throws xbase::Error when the table cannot be read.
std::vector<PropertyRow> propertiesInRange(const std::filesystem::path& dataFolder,
                                           std::string_view from, std::string_view to);
// Every IPMAE row that `wanted` accepts by its trimmed account and its cadastral code (as
// stored), in the order found. Throws xbase::Error when the table cannot be read.
std::vector<PropertyRow> propertiesWhere(
    const std::filesystem::path& dataFolder,
    const std::function<bool(const std::string& cuentapre, const std::string& codpre)>& wanted);

// Establecimiento1: per property and assessed value one row, identical rows once, in account
// order. Throws xbase::Error when IPAVALUO cannot be read.
DataTable propertyRows(const std::filesystem::path& dataFolder,
                       const std::vector<PropertyRow>& properties);
// Establecimiento: each crFacturaip row with the Establecimiento1 row of its account and year;
// a year without an assessed value has no row. By account, then tax year.
DataTable joinProperties(const DataTable& crFacturaip, const DataTable& establecimiento1);

// The receipt data of one run.
struct ReceiptData {
    Facturecibo facturecibo;
    DataTable establecimiento1, crFacturaip, establecimiento;
};

// The program-wide values that go with the receipt data, set together before a layout runs.
struct ReceiptValues {
    bool estaenpagos = false;
    double G_Consecutivo = 0;
    std::string g_consecutivopago;
    std::string G_NOMFACTURA, g_pague;
    xbase::Date fecvencimiento, g_fec_ca;
    std::string g_fechalimite;
    double plata = 0, g_neto = 0;
    std::string NombreBco1, NumeroCta1, NombreBco2, NumeroCta2;
    std::string g_nomfact;
    void publish(shell::Program& program) const;
};

// The last day of the date's month (February always the 28th) as "28 Febrero 2024".
std::string fechaLimite(xbase::Date d);

// The first two IPEBADE rows marked `recibo`: name and account, trimmed; empty when missing.
void readBanks(const std::filesystem::path& dataFolder, ReceiptValues& values);

// The receipt data of a payment print: for the marked years (TEMPOPAGOS row numbers, 1 first)
// that have an assessed value, by tax year, the property columns and the year columns of the
// payments screen's receipt program. `program` receives the program that prints it (empty for
// "RECIBOMERLAT", which prints nothing; nothing at all for a name no row answers to).
struct PaymentProperty {
    PropertyRow row;
    std::vector<std::pair<int, double>> avaluos;  // year, assessed value
};
std::optional<DataTable> paymentReceiptRows(const Liquidation& debt,
                                            const std::vector<int>& markedRows,
                                            const PaymentProperty& property,
                                            std::string_view codpre, std::string_view nomfact,
                                            std::string* program = nullptr);

}  // namespace receipts
