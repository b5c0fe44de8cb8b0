#pragma once
// The bank collection screen's work (screen "Recaudo Bancos", bank/ui/pagosbancos.h): a bank's
// collection file is read by the bank collection run's reading step, and by the process name
// either the collected properties' debt as of the typed date is printed as client Merlat's
// boxed receipts, or the file is handed to the bank collection run, which posts the payments.
//
//   bank::CollectionReceipts c(program);
//   if (c.aceptar({"RECAUDO.TXT", fecha, "RECAUDO_MERLAT"}) == Result::Done) close();
//
// The receipt data lives in memory and is built anew at each "Aceptar"; nothing is posted here.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receipts/client_programs.h"
#include "receipts/receipt_data.h"
#include "xbase/value.h"

namespace shell {
class Program;
}
namespace payments {
struct DebtSettings;
struct Debt;
}  // namespace payments

namespace bank {

namespace collection_text {
inline constexpr std::string_view NoFile = "Archivo no existe ";
inline constexpr std::string_view NoRecord = "No existe Información";
inline constexpr std::string_view Years = "Años Incorrectos";
inline constexpr std::string_view Merlat = "RECAUDO_MERLAT";
inline constexpr std::string_view ReceiptFile = "a.txt";
// "No existe el concepto " + code + " en la tabla de conceptos"
std::string missingConcept(std::string_view code);
}  // namespace collection_text

// What the screen holds when "Aceptar" is pressed.
struct CollectionInput {
    std::string nomfactura;  // the bank file, relative to the data folder
    xbase::Date fecha;       // the as-of date; may be empty
    std::string proceso;     // the process name
};

// What follows the reading, by the process name (upper case, trailing blanks removed).
enum class CollectionAction {
    MerlatReceipts,  // "RECAUDO_MERLAT"
    Nothing,         // another client's receipt name
    HandOver,        // any other name, the empty one too: the bank collection run
};
CollectionAction actionOf(std::string_view proceso);

// The debt engine's settings of this screen, as of `fecha`.
payments::DebtSettings collectionSettings(xbase::Date fecha);

// The steps the screen leans on; each empty one is the system's own.
struct CollectionSteps {
    // The reading of the bank file with its checks: the property codes of the collected lines in
    // the file's order; nothing after its message (nothing read, bad lines, the component's
    // error). An empty list: the file holds no line.
    std::function<std::optional<std::vector<std::string>>(const std::filesystem::path&)> read;
    // The bank collection run over the file, with the process name; returns when it has ended.
    std::function<void(const std::filesystem::path&, const std::string&)> handOver;
    // The debt of one property account as of the date (the engine with collectionSettings).
    std::function<payments::Debt(const receipts::PropertyRow&)> liquidate;
};

class CollectionReceipts {
  public:
    // `programs`: the client programs; `recibomerlat` is taken from it.
    CollectionReceipts(shell::Program& program, const receipts::ClientPrograms& programs,
                       CollectionSteps steps = {});

    enum class Result {
        Refused,  // the screen stays open with its values
        Done,     // the screen closes
    };
    // "Aceptar". Every message goes through the program's Ui.
    Result aceptar(const CollectionInput& input);

    // What the last "Aceptar" built and set.
    const receipts::ReceiptData& data() const { return data_; }
    const receipts::ReceiptValues& values() const { return values_; }
    // How many properties the last "Aceptar" liquidated.
    int liquidated() const { return liquidated_; }

    // The receipt rows of one liquidated property: each year row of the years 1980 through
    // `lastYear` (every year when `lastYear` is before 1980) paired with the concept rows of its
    // year.
    static void addRows(const payments::Debt& debt, const std::string& cuenta, int lastYear,
                        receipts::Facturecibo& out);

  private:
    bool liquidateAll(const CollectionInput& input, const std::vector<std::string>& codes);
    void merlatReceipts();

    shell::Program& program_;
    receipts::ClientPrograms programs_;
    CollectionSteps steps_;
    receipts::ReceiptData data_;
    receipts::ReceiptValues values_;
    std::vector<receipts::PropertyRow> collected_;
    int liquidated_ = 0;
};

}  // namespace bank
