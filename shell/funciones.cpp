#include "shell/funciones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/folders.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace shell {

namespace fs = std::filesystem;
using xbase::Value;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string trimBlanks(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string SIG_DOC(std::string_view number, double increment) {
    std::string trimmed = trimBlanks(number);
    if (trimmed.empty()) return "00000000";
    size_t digitsAt = trimmed.size();
    while (digitsAt > 0 && isDigit(trimmed[digitsAt - 1])) --digitsAt;
    std::string prefix = trimmed.substr(0, digitsAt);
    std::string digits = trimmed.substr(digitsAt);
    if (digits.empty() && trimmed.size() == number.size()) return std::string(number);

    double step = increment == 0 ? 1 : increment;
    double value = (digits.empty() ? 0 : std::stod(digits)) + step;
    std::string valueText = xbase::formatFixed(value, 0);
    std::string result = prefix;
    if (prefix.size() + valueText.size() < trimmed.size())
        result.append(trimmed.size() - prefix.size() - valueText.size(), '0');
    result += valueText;
    // Starting again at 1 would hand out a number already used: refuse instead.
    if (result.size() > number.size())
        throw NumberingExhausted("No hay más números de documento después de " + trimmed +
                                 ": el número siguiente no cabe en " +
                                 std::to_string(number.size()) + " caracteres.");
    result.append(number.size() - result.size(), ' ');
    return result;
}

std::string STRZERO(double number, int width) {
    if (width <= 0) return {};
    std::string text =
        std::string(20, '0') + xbase::formatFixed(xbase::roundHalfAway(number, 0), 0);
    if (static_cast<size_t>(width) >= text.size()) return text;
    return text.substr(text.size() - width);
}

std::string Meses(int month) {
    static const std::array<const char*, 12> names = {
        "Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
        "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    return month >= 1 && month <= 12 ? names[month - 1] : "";
}

std::string Origen(int code) {
    switch (code) {
        case 3:
            return "Contabilidad";
        case 4:
            return "Presupuesto";
        case 6:
            return "Imp. Predial";
        case 7:
            return "Imp. Industria y Comercio";
        case 27:
            return "Tesoreria";
        default:
            return "";
    }
}

int UltimoDia(int year, int month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2: {
            bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            return leap ? 29 : 28;
        }
        default:
            return 0;
    }
}

xbase::Date FechaPlazo(int year, int month) {
    int day = UltimoDia(year, month);
    return day == 0 ? xbase::Date{} : xbase::Date::fromYmd(year, month, day);
}

std::string STRNUMEROS(double amount, bool trim) {
    double whole = xbase::roundHalfAway(std::fabs(amount), 0);
    if (whole >= 1e14)
        throw std::out_of_range("STRNUMEROS: el valor " + xbase::formatFixed(whole, 0) +
                                " es demasiado grande para escribirlo en letras");
    std::string digits = xbase::formatFixed(whole, 0);
    if (whole == 0) digits.clear();                                 // nothing but "PESOS"
    std::string s = std::string(14 - digits.size(), ' ') + digits;  // s[0] is position 1

    static const char* units[] = {"",      "UN",   "DOS",   "TRES", "CUATRO",
                                  "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE"};
    static const char* teens[] = {"DIEZ", "ONCE", "DOCE", "TRECE", "CATORCE", "QUINCE"};
    static const char* tens[] = {"",          "",        "",        "TREINTA", "CUARENTA",
                                 "CINCUENTA", "SESENTA", "SETENTA", "OCHENTA", "NOVENTA"};
    static const char* hundreds[] = {
        "",           "CIENTO",      "DOSCIENTOS",  "TRESCIENTOS", "CUATROCIENTOS",
        "QUINIENTOS", "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};
    auto at = [&](int pos) { return s[pos - 1]; };
    auto nonZero = [&](int from, int to) {
        for (int p = std::max(from, 1); p <= to; ++p)
            if (at(p) != ' ' && at(p) != '0') return true;
        return false;
    };
    auto zeroOrBlank = [&](int pos) { return at(pos) == ' ' || at(pos) == '0'; };

    std::string out;
    auto word = [&](const std::string& w, bool blankAfter = true) {
        if (w.empty()) return;
        out += w;
        if (blankAfter) out += ' ';
    };
    bool skipUnits = false;
    for (int p = 1; p <= 14; ++p) {
        char c = at(p);
        if (c == ' ') continue;
        int d = c - '0';
        int kind = p % 3;  // 0 hundreds, 1 tens, 2 units
        if (kind == 0) {
            if (p == 3 && nonZero(1, 2)) {
                word("MIL");  // thousands of the group named "BILLON"
            } else if (p > 3 && nonZero(p == 6 ? 1 : p - 3, p - 1)) {
                bool one = at(p - 1) == '1' && zeroOrBlank(p - 2) && zeroOrBlank(p - 3) &&
                           (p != 6 || !nonZero(1, 2));
                if (p == 6) word(one ? "BILLON" : "BILLONES");
                if (p == 9) word(one ? "MILLON" : "MILLONES");
                if (p == 12) word("MIL");
            }
            if (d == 1)
                word(at(p + 1) == '0' && at(p + 2) == '0' ? "CIEN" : "CIENTO");
            else
                word(hundreds[d]);
        } else if (kind == 1) {
            int u = p < 14 && at(p + 1) != ' ' ? at(p + 1) - '0' : 0;
            if (d == 1) {
                if (u <= 5) {
                    word(teens[u]);
                    skipUnits = true;
                } else {
                    word("DIECI", false);
                }
            } else if (d == 2) {
                if (u == 0)
                    word("VEINTE");
                else
                    word("VEINTI", false);
            } else if (d >= 3) {
                word(tens[d]);
                if (u != 0) word("Y");
            }
        } else {
            if (skipUnits) {
                skipUnits = false;
                continue;
            }
            word(d == 1 && p == 14 ? "UNO" : units[d]);
        }
    }
    out += "PESOS";
    return trim ? trimBlanks(out) : out;
}

double redondea(double value, double step) {
    if (step == 0) return value;
    double size = std::fabs(step);
    // Only an exact multiple stays: 1000.0000001 with step 1000 is 2000.
    if (std::fmod(value, size) == 0) return value;
    double up = std::ceil(value / size) * size;
    // The quotient may round onto a whole number below the value.
    if (up < value) up += size;
    return up;
}

int nitCheckDigit(std::string_view id) {
    static const int weights[15] = {71, 67, 59, 53, 47, 43, 41, 37, 29, 23, 19, 17, 13, 7, 3};
    std::string text(id);
    if (text.size() > 15) text = text.substr(text.size() - 15);
    text = std::string(15 - text.size(), ' ') + text;
    int sum = 0;
    for (int i = 0; i < 15; ++i)
        if (isDigit(text[i])) sum += (text[i] - '0') * weights[i];
    int r = sum % 11;
    return r <= 1 ? r : 11 - r;
}

std::optional<Value> Nit_DV(const Value& id, Program& program) {
    if (id.isCharacter()) return Value(std::to_string(nitCheckDigit(trimBlanks(id.str()))));
    if (id.isNumeric()) {
        std::string digits = xbase::formatFixed(std::trunc(std::fabs(id.num())), 0);
        return Value(nitCheckDigit(digits));
    }
    program.ui().message(
        {"El valor de entrada NIT no se ha podido procesar.", kTitle, Icon::Exclamation});
    return std::nullopt;
}

bool VALICOD(std::string_view code, Program& program) {
    for (char c : code) {
        bool ok = isDigit(c) || (c >= 'A' && c <= 'Z');
        if (!ok) {
            program.ui().message(
                {"Código Inválido, caracteres especiales,signos de puntuación "
                 "o la Ñ no son permitidos",
                 kTitle, Icon::Stop});
            return false;
        }
    }
    return true;
}

std::string prefixAt(int position) {
    int p = position - 1;
    return {static_cast<char>('A' + p / 26), static_cast<char>('A' + p % 26)};
}

namespace {

bool isRunPrefix(std::string_view prefix) {
    return prefix.size() == 2 &&
           std::all_of(prefix.begin(), prefix.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A working-table name as Arctemp hands them out: the run prefix, "00000" and the running
// number. Nothing else is a working table, so nothing else is named or deleted as one.
bool isWorkingTableName(std::string_view name) {
    return name.size() > 7 && isRunPrefix(name.substr(0, 2)) && name.substr(2, 5) == "00000" &&
           std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string Arctemp(Program& program, std::string_view extension) {
    std::string last = program.text("g_mattempo");
    std::string prefix;
    long long running = 1;
    if (last.empty()) {
        prefix = program.text("g_prefusua");
    } else {
        if (!isWorkingTableName(last) || last.size() > 20)
            throw std::runtime_error("El último nombre de tabla de trabajo no es válido: " + last);
        prefix = last.substr(0, 2);
        running = std::stoll(last.substr(2)) + 1;
    }
    // The prefix becomes part of a file name in the data folder: two letters and nothing else.
    if (!isRunPrefix(prefix))
        throw std::runtime_error("El prefijo de las tablas de trabajo no es válido: " + prefix);
    std::string name = prefix + "00000" + std::to_string(running);
    program.set("g_mattempo", name);
    program.yz.push_back(name);
    if (extension.empty()) return name;
    return name + "." + std::string(extension);
}

void BORRATEMPO(Program& program) {
    fs::path data = program.dataFolder();
    for (const std::string& name : program.yz) {
        if (name.empty()) break;
        if (!isWorkingTableName(name)) continue;
        // The memo files go too: a working table with a memo field leaves nothing behind.
        for (const char* ext : {".DBF", ".BAK", ".CDX", ".FPT", ".DBT"}) {
            if (auto file = platform::findInFolder(data, name + ext)) {
                std::error_code ec;
                fs::remove(*file, ec);
            }
        }
    }
}

std::string SIGPREFIJO(Program& program) {
    fs::path data = program.dataFolder();
    if (!platform::findInFolder(data, "KVTMPREF.DBF").has_value()) {
        fs::path tpl = platform::resolveInFolder(program.programFolder(), "KVTMPREF.ORG");
        if (!fs::exists(tpl))
            throw std::runtime_error("No se encuentra la plantilla " + tpl.string());
        crea_fic(tpl, data / "KVTMPREF.DBF");
    }
    auto table = xbase::Table::open(platform::resolveInFolder(data, "KVTMPREF.DBF"));
    int field = table->fieldIndex(templates::KVTMPREF::prefijo);
    if (field < 0)
        throw xbase::Error(xbase::ErrorCode::Invalid, "KVTMPREF no tiene el campo prefijo");
    // The table lock covers the row and the moment it is missing, so two starts never read
    // the same position.
    if (!table->lockTable())
        throw xbase::Error(xbase::ErrorCode::Locked, "KVTMPREF está bloqueada por otra estación");
    int position = 1;
    try {
        uint32_t row = 0;
        for (uint32_t r = 1, n = table->recordCount(); r <= n; ++r)
            if (!table->isDeleted(r)) {
                row = r;
                break;
            }
        if (row == 0) {
            std::vector<Value> values(table->fieldCount());
            for (int i = 0; i < table->fieldCount(); ++i) values[i] = Value();
            values[field] = Value(1);
            table->append(values);
        } else {
            Value v = table->get(row, field);
            position = (v.isNumeric() ? static_cast<int>(v.num()) : 0) + 1;
            if (position > 676 || position < 1) position = 1;
            table->put(row, field, Value(position));
        }
    } catch (...) {
        table->unlockTable();
        throw;
    }
    table->unlockTable();
    return prefixAt(position);
}

}  // namespace shell
