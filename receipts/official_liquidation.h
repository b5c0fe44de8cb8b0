#pragma once
// The official liquidation ("Liquidación Oficial"): the formal statement of what each active
// property of a range of cadastral codes owes as of today. Each property runs the one debt
// engine (payments/debt.h) with this document's settings; its rows, one per due date, go into
// the working table `factura`, which a stored layout shows in a preview. Nothing is written to
// the ledger and the working date is left as it was. Its screen is "Liquidación Oficial"
// (receipts/ui/frmliqofic.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report.h"
#include "shell/parameters.h"
#include "xbase/field.h"
#include "xbase/value.h"

namespace shell {
class Program;
}
namespace payments {
struct DebtSettings;
struct Debt;
}  // namespace payments

namespace receipts {

namespace official_text {
inline constexpr std::string_view NoReport = "Debe indicar un nombre de reporte";
inline constexpr std::string_view NoRange = "Debe indicar el predio desde y el predio hasta";
inline constexpr std::string_view Screen = "frmliqofic";
}  // namespace official_text

// The engine's settings of the official liquidation, as of `asOf` (the system date).
payments::DebtSettings officialSettings(shell::Program& program, xbase::Date asOf);

// The concepts whose columns of `factura` are filled; every other concept column holds 0.
bool filledOfficialConcept(std::string_view code);

// A row of `factura`: one due date of one property.
struct FacturaRow {
    double vlrliq = 0;
    xbase::Date emision, vence;
    double interes = 0, inimpre = 0, incon2 = 0;
    std::vector<double> concepts;  // one per code of Factura::concepts
    double descuen = 0, neto = 0;
    int dias = 0, ano = 0;
    std::string cuenta;
};

struct Factura {
    std::vector<std::string> concepts;  // the codes of IPCONCEP in row order, each once
    std::vector<FacturaRow> rows;

    xbase::FieldList fields() const;  // the table's columns, in order
    platform::ReportRows reportRows() const;
    void write(const std::filesystem::path& file) const;
};

// The years typed: "Año Desde" above 0 keeps the rows whose year lies between it and "Año
// Hasta" (a missing or smaller "Año Hasta" keeps none); otherwise all.
struct OfficialYears {
    int desde = 0, hasta = 0;
    bool keeps(int ano) const;
};

// One property's debt as rows of `factura`: one row per year row of the debt (a tax year and
// due date), its concept amounts from the concept row of the same year and due date, written
// once per year and due date; a year row without its concept row gives its row with concept
// columns 0.
void foldOfficial(const payments::Debt& debt, const std::string& cuenta, const OfficialYears& years,
                  Factura& factura);

// The layout a name runs: a name beginning, in any case, with "LIQUIDAORBELA" runs
// "liquidaorbela"; any other runs as typed (trimmed).
std::string officialLayoutName(std::string_view name);

// What "Aceptar" reads of the screen.
struct OfficialInput {
    std::string desde, hasta;  // "Predio Desde", "Predio Hasta"
    std::string reporte;       // "Nombre del reporte"
    xbase::Date fecRpt;        // "Fecha del Recibo:"
    double conseRpt = 1;       // "Consecutivo del Recibo:"
    std::string recibo;        // "Valor del Recibo:"
    std::string anoDesde, anoHasta;
    std::string decreto;  // "Artículo/Decreto:" as it stands at "Aceptar"
};

class OfficialLiquidation {
  public:
    // Reads the settings files (icconfig.mem, icnomrep.mem) as the screen opens.
    explicit OfficialLiquidation(shell::Program& program);
    // Deletes `factura`.
    ~OfficialLiquidation();
    OfficialLiquidation(const OfficialLiquidation&) = delete;
    OfficialLiquidation& operator=(const OfficialLiquidation&) = delete;

    // The values as opened (or as the last "Grabar" set them).
    const shell::IcConfig& config() const { return config_; }
    const std::string& layoutName() const { return nomRep_.PNOMREPORTE; }

    // "Grabar": the five texts of "Configuración" (trimmed), the receipt value and the layout
    // name are kept and saved; the receipt date and number are saved as they were opened.
    struct Texts {
        std::string municipio, decreto, desCargo, nomSecre, decreEnc;
    };
    void grabar(const Texts& texts, const std::string& recibo, const std::string& reporte);

    enum class Result {
        Refused,  // a check failed; the screen stays as it was
        Done,     // the layout ran; the screen closes
    };
    Result aceptar(const OfficialInput& input);
    // The checks "Aceptar" makes before anything runs: false after saying why.
    bool ready(const OfficialInput& input);

    const Factura& factura() const { return factura_; }
    // The working table of the last run; empty before one.
    const std::filesystem::path& facturaFile() const { return file_; }

  private:
    void run(const OfficialInput& input);

    shell::Program& program_;
    shell::IcConfig config_;
    shell::IcNomRep nomRep_;
    Factura factura_;
    std::filesystem::path file_;
};

}  // namespace receipts
