#pragma once
// The general receipt run: the receipts of every property of a range of accounts in one run.
// Each property is liquidated as of the typed due date, its years gathered into the receipt
// data, one receipt number given per property, and the data handed to the client program, the
// debtor export or the stored layout the typed name selects (receipts/layout_dispatch.h). It
// posts nothing and uses no document number. Its screen is "Opciones de impresión"
// (receipts/ui/frmpagosopciones2.h).

#include <functional>
#include <optional>
#include <string>

#include "receipts/client_programs.h"
#include "receipts/layout_dispatch.h"
#include "receipts/receipt_data.h"

namespace shell {
class Program;
}
namespace payments {
struct DebtSettings;
struct Debt;
}  // namespace payments

namespace receipts {

// What the screen holds when "Aceptar" is pressed.
struct GeneralReceiptInput {
    std::string desde, hasta;  // the account bounds
    std::string reporte;       // the layout name
    double consecutivo = 1;    // the receipt numbering starts after it
    std::string pagueEn;
    xbase::Date vencimiento;  // the as-of date of the liquidation
    std::string archivo;      // the output file, without extension
    YearOption option = YearOption::All;
    int desdeAno = 0, hastaAno = 0;
};

// The refusals that keep the screen open.
namespace receipt_text {
inline constexpr std::string_view Bounds = "Debe indicar la cuenta desde y la cuenta hasta";
inline constexpr std::string_view NoDate = "Debe indicar la fecha de vencimiento";
inline constexpr std::string_view Years = "Años Incorrectos";
inline constexpr std::string_view NoOutput = "Debe indicar el nombre del archivo de salida";
inline constexpr std::string_view BadOutput = "Nombre del archivo de salida no válido";
inline constexpr std::string_view Screen = "pagosopciones2";
}  // namespace receipt_text

// Liquidates one property for the receipt as of the run's date: nothing when it owes nothing.
using ReceiptLiquidator = std::function<std::optional<Liquidation>(const PropertyRow& property)>;
// The debt liquidation with the general receipt's settings, as of `asOf`: the engine is set
// up once (payments/debt.h) and liquidates each property with its IPMAE record.
ReceiptLiquidator receiptLiquidator(shell::Program& program, xbase::Date asOf);
// The engine's settings of the general receipt, and its result as the receipt reads it.
payments::DebtSettings receiptSettings(shell::Program& program, xbase::Date asOf);
Liquidation receiptView(const payments::Debt& debt);

class GeneralReceipt {
  public:
    // `programs` is copied; `liquidator` empty: receiptLiquidator with the typed date.
    GeneralReceipt(shell::Program& program, const ClientPrograms& programs,
                   std::function<ReceiptLiquidator(xbase::Date)> liquidator = {});

    enum class Result {
        Refused,  // a check failed; nothing ran, the screen stays open
        Done,     // the run went through its branch (or stopped with a message after work)
    };
    // "Aceptar": the checks, then the run. Every message goes through the program's Ui.
    Result aceptar(const GeneralReceiptInput& input);

    // The refusal of `input`, or empty when it may run.
    std::string refusal(const GeneralReceiptInput& input) const;

    // What the last run built and set.
    const ReceiptData& data() const { return data_; }
    const ReceiptValues& values() const { return values_; }
    const Dispatch& dispatch() const { return dispatch_; }

  private:
    void liquidateAll(const GeneralReceiptInput& input, const std::vector<PropertyRow>& props);
    void runClient(const GeneralReceiptInput& input, const std::vector<PropertyRow>& props);
    void runStored(const GeneralReceiptInput& input);
    void showText(const std::string& file);

    shell::Program& program_;
    ClientPrograms programs_;
    std::function<ReceiptLiquidator(xbase::Date)> liquidator_;
    ReceiptData data_;
    ReceiptValues values_;
    Dispatch dispatch_;
};

}  // namespace receipts
