#pragma once
// The assessed-value change: the values a property's account already has in IPAVALUO, year by
// year, read for correction and written back to the rows of the same account and year. It adds
// and deletes no row. The rows being edited are the window's own copy, kept in memory for the
// run.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

struct AccountValue {
    int periodo = 0;
    std::string cuentapre;
    double avaluo = 0;
    friend bool operator==(const AccountValue&, const AccountValue&) = default;
};

// Every row of IPAVALUO, deleted rows left out, in record order.
std::vector<AccountValue> allValuations(const std::filesystem::path& dataFolder);
// The distinct (year, account, value) rows whose account equals `account` (trimmed) exactly,
// ordered by year (a year with two values shows both, the smaller first).
std::vector<AccountValue> accountValuations(const std::filesystem::path& dataFolder,
                                            std::string_view account);
// For each row, in order: every IPAVALUO row of `account` and the row's year takes the row's
// value; in one transaction. Returns the number of rows written.
int changeValuations(const std::filesystem::path& dataFolder, std::string_view account,
                     const std::vector<AccountValue>& rows);

namespace avaluo_text {
inline constexpr std::string_view Title = "Cambiar Avaluos";
inline constexpr std::string_view NoExiste = "NO Existe este Codigo de Predio";
inline constexpr std::string_view Seguro =
    "Está Seguro de cambiar el valor de Avaluo para este Predio?";
inline constexpr std::string_view Exito = "El Cambio de los Avaluos Realizado con Exito";
}  // namespace avaluo_text

}  // namespace reg
