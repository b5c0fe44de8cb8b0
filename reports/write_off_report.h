#pragma once
// The prescriptions and annulments reports, one implementation over the twins' table: the debt
// written off per property, tax year and bill for a range of property codes and tax years, with
// a totals row, in the working table of the run and the twin's spreadsheet (Excel 2.0, opened
// with the spreadsheet steps). The screens are `frminfprescrip` and `frminfanulacion`
// (reports/ui/frminfprescrip.h, reports/ui/frminfanulacion.h).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "reports/ledger_reads.h"

namespace reports {

enum class WriteOffKind { Prescripcion, Anulacion };

// What tells the twins apart.
struct WriteOffTwin {
    std::string_view screen, caption, title, yearFrom, yearTo, sought, purposeFrom, purposeTo,
        workingTable, yearOrder, empty, baseName, columnH;
};
const WriteOffTwin& writeOffTwin(WriteOffKind kind);

struct WriteOffInput {
    std::string desde, hasta;        // property codes
    std::string anoDesde, anoHasta;  // the year boxes as typed
};

namespace write_off_text {
inline constexpr std::string_view NoDesde = "Falta Llenar el campo Predio Desde";
inline constexpr std::string_view NoHasta = "Falta Llenar el campo Predio Hasta";
inline constexpr std::string_view NoYear = "Falta Llenar el campo del Año ";
inline constexpr std::string_view MissingDesde = "NO Existe el Predio Desde en la tabla de Predios";
inline constexpr std::string_view MissingHasta = "NO Existe el Predio Hasta en la tabla Predios";
}  // namespace write_off_text

// The written-off debt of `input`'s range, without the totals row: codpre, nombre, cedula,
// apu_dir, direcc, factura, vigencia, total, ordered by code, year and bill.
ReportRows writeOffRows(const std::filesystem::path& dataFolder, WriteOffKind kind,
                        const WriteOffInput& input);

class WriteOffReport {
  public:
    WriteOffReport(shell::Program& program, WriteOffKind kind, SpreadsheetFactory spreadsheet);
    ~WriteOffReport();  // deletes the working table

    enum class Result { Refused, Empty, Done };
    // "Aceptar": the checks in order, the rows, the working table and the spreadsheet.
    Result aceptar(const WriteOffInput& input);
    // The refusal of `input` (stop icon, no title), or empty.
    std::string refusal(const WriteOffInput& input) const;

    // The working table of the last run (with its totals row); empty before one.
    const std::filesystem::path& workingTable() const { return working_; }
    const ReportRows& result() const { return result_; }
    // Deletes the working table (the screen's close).
    void close();

  private:
    shell::Program& program_;
    WriteOffKind kind_;
    SpreadsheetFactory spreadsheet_;
    std::filesystem::path working_;
    ReportRows result_;
};

}  // namespace reports
