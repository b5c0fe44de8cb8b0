#pragma once
// The account-chart look-up `frmf4mae` ("Directorio de Cuentas") without its window. Which chart
// it lists follows from its target `gridcolumna` and the purpose `F4DE`; the list (the cursor
// `TEMPOMAE`, `codigo` and `nombre`) is searched by prefix in one field and filtered by one or
// more "+"-words (always over the full list); "ACEPTAR" refuses summary accounts (a code ending
// in ".") and writes the code into the target. Every close lowers `F4`.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/list_source.h"

namespace desk {
class Ui;
}

namespace classlib {

class Protocol;
class Targets;

enum class Chart {
    None,          // no rule names a list: the window shows an empty list
    Accounts,      // `KVMAE` rows with an empty `aplica`, by `codigo`
    Budget,        // `KVMAEPRE` rows with an empty `aplica` (`palabras` as the name), by `codigo`
    BankAccounts,  // `KVMAE` rows whose `aplica` is "B", in the chart's order
};

struct AccountOpening {
    Chart chart = Chart::None;
    // With `F4` raised and a code in a table-editor target: the code to open the list on.
    std::string positionOn;
};
AccountOpening accountOpening(const Protocol& protocol, Targets& targets);

struct AccountRow {
    std::string codigo;  // without its trailing blanks
    std::string nombre;
};

// The bank-entities screen's "Código" and "Nombre" cells.
inline constexpr std::string_view kEbadeCodigo = "Frmebade.Gridtabla1.column2.text1.value";
inline constexpr std::string_view kEbadeNombre = "Frmebade.Gridtabla1.column3";
inline constexpr std::string_view kPrescriText = "FRMPRESCRI.TEXT1";
inline constexpr std::string_view kCuentaMayor = "¡Ha seleccionado una Cuenta Mayor!";

class AccountList {
  public:
    enum class Field { Codigo, Nombre };  // `buscar`

    // Reads the chart from the data folder. Throws LookupError.
    void load(const std::filesystem::path& dataFolder, Chart chart);
    // Rows given directly (tests and benchmarks), with the widths of their fields.
    void setRows(std::vector<AccountRow> rows, int codigoWidth = 0, int nombreWidth = 0);

    // The cursor shown: the full list, or the last filter's result (`tempof4`).
    size_t size() const { return shown().size(); }
    const AccountRow& row(size_t i) const { return rows_[shown()[i]]; }
    bool filtered() const { return filtered_; }

    Field buscar() const { return buscar_; }
    void setBuscar(Field f) { buscar_ = f; }
    // The first row shown whose search field begins with `typed`, as typed; nothing when none.
    std::optional<size_t> seek(std::string_view typed) const;
    // The first row shown whose `codigo` begins with the trimmed code (opening on a code).
    std::optional<size_t> positionOn(std::string_view code) const;

    // "FILTRAR": the text trimmed and upper-cased; empty shows the full list again; otherwise
    // the rows of the full list in which every "+"-word occurs in `codigo` or the upper-cased
    // `nombre`.
    void filter(std::string_view text);

    // "ACEPTAR" on the row shown: false (the window stays open) after the summary-account
    // message; true once the code is written and `F4` lowered.
    bool accept(size_t row, Protocol& protocol, Targets& targets, desk::Ui& ui) const;

  private:
    const std::vector<uint32_t>& shown() const { return filtered_ ? filteredRows_ : all_; }
    const PrefixSeek& seekBy(Field f) const;
    std::vector<AccountRow> rows_;
    mutable std::vector<std::string> upperNames_;  // filled by the first filter
    std::vector<uint32_t> all_, filteredRows_;
    bool filtered_ = false;
    int codigoWidth_ = 0, nombreWidth_ = 0;
    Field buscar_ = Field::Codigo;
    mutable PrefixSeek seek_[2];  // by `codigo` and by `nombre`, over the rows shown
};

// Esc, or any other close but "ACEPTAR": nothing written, `F4` lowered.
void closeAccountLookup(Protocol& protocol);

}  // namespace classlib
