#pragma once
// The payment bill's print options `pagosopciones` (screen FrmPagosOpciones,
// payments/ui/frmpagosopciones.h), headless: the years on the bill by the option chosen, the
// bill's rows `Factura` joined with the property's assessed values, the values the layouts read,
// the bank layouts' tables, the pay-before date, and the output: the stored layout of the typed
// name in a preview, or the bar-code sheet.
//
//   payments::PaymentBillOptions o(program, barCodeSheet);
//   payments::BillOptionsInput in = o.opening();        // what the window shows at opening
//   ... the cashier edits `in` ...
//   o.aceptar(in, {account, codpre, &debt, markedFilas});
//   o.close();                                           // both settings files, either button

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/report.h"
#include "xbase/value.h"

namespace shell {
class Program;
}

namespace payments {

struct Debt;

enum class BillYears { CurrentAndEarlier, Current, Earlier, Marked, Interval };

struct BillYearChoice {
    std::vector<int> years;      // on the bill, ascending
    bool filtered = false;       // a year filter (restriccion) holds
    int cVigencia = 0;           // 2 for the working year alone
    bool wrongInterval = false;  // "Años Incorrectos": the marked years instead
};

// `debtYears`: every year of the property's debt; `marked`: the marked ones.
BillYearChoice billYears(BillYears option, int workingYear, const std::vector<int>& debtYears,
                         const std::vector<int>& marked, int desde = 0, int hasta = 0);

// g_fechalimite: the last day of the date's month (28 for February, leap years too) as
// "dd Mes yyyy" with the month's Spanish name.
std::string fechaLimite(xbase::Date date);

// What the window holds when a button is pressed.
struct BillOptionsInput {
    BillYears option = BillYears::Current;
    int desde = 0, hasta = 0;     // the spinners, 1970 to 2050
    std::string reporte, pagaEn;  // "Nombre del Reporte", "Pague en"
    xbase::Date emision, vence;   // "Emision", "Vencimiento"
};

// The property of the payments screen: its account and cadastral code, its debt as the screen
// shows it, and the row numbers (`fila`) of the years marked there.
struct BillProperty {
    std::string account, codpre;
    const Debt* debt = nullptr;
    std::vector<int> marked;
};

// The receipts' bar-code sheet: the account and the two dates as yyyymmdd.
using BarCodeSheet = std::function<void(const std::string& account, const std::string& emision,
                                        const std::string& vence)>;

inline constexpr const char* kPrintOptionsScreen = "pagosopciones";
inline constexpr const char* kCrFacturaip = "crFacturaip";
inline const std::string kNoBarCodeSheet =
    "La hoja de recibos con código de barras no está disponible en esta instalación.";

class PaymentBillOptions {
  public:
    // `sheet` empty: the bar-code names are refused with kNoBarCodeSheet.
    explicit PaymentBillOptions(shell::Program& program, BarCodeSheet sheet = {});

    // The values at opening: the layout name and pay-at text from their settings files (the
    // program-wide G_NOMREPORTE and G_PAGAEN without them), both dates today, "Vigencia actual",
    // the spinners at today's year.
    BillOptionsInput opening();

    enum class Result { Previewed, BarCodes, Refused };
    // "Aceptar". Refused: no layout of that name (a stop message), or no bar-code sheet.
    Result aceptar(const BillOptionsInput& input, const BillProperty& property);
    // Either button closes: nomrepor.mem and pagaen.mem get G_NOMREPORTE and G_PAGAEN as they
    // stand (what "Aceptar" took, else what the opening read).
    void close();

    // What the last "Aceptar" built.
    const platform::ReportRows& factura() const { return factura_; }
    const platform::ReportRows& tmpPredio() const { return tmpPredio_; }
    const BillYearChoice& years() const { return years_; }

  private:
    void buildFactura(const BillOptionsInput& input, const BillProperty& property);
    void banks();
    void bankTables(const BillProperty& property);

    shell::Program& program_;
    BarCodeSheet sheet_;
    platform::ReportRows factura_, tmpPredio_;
    BillYearChoice years_;
};

}  // namespace payments
