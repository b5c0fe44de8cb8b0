#include "suite/delimited.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "xbase/codepage.h"
#include "xbase/transaction.h"

namespace suite {

namespace fs = std::filesystem;
using xbase::FieldDef;
using xbase::Value;

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string valueText(const FieldDef& f, const Value& v) {
    switch (f.type) {
        case 'C': {
            std::string s = v.isCharacter() ? rtrim(xbase::utf8ToCp1252(v.str())) : std::string();
            std::string out = "\"";
            for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
            return out + "\"";
        }
        case 'D': {
            if (!v.isDate() || v.date().empty()) return {};
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.date().year(), v.date().month(),
                          v.date().day());
            return buf;
        }
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B': {
            if (!v.isNumeric()) return {};
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", f.type == 'I' ? 0 : f.decimals, v.num());
            std::string s = buf;
            if (s.find_first_not_of("-0.") == std::string::npos) s.erase(0, s[0] == '-');
            return s;
        }
        case 'L':
            return v.isLogical() && v.logical() ? "T" : "F";
        default:
            return {};
    }
}

struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line at the commas outside quotes; a quoted value ends at a quote followed by a comma
// or the line's end.
std::vector<Token> tokens(const std::string& line, size_t number) {
    std::vector<Token> out;
    size_t i = 0;
    for (;;) {
        Token t;
        if (i < line.size() && line[i] == '"') {
            t.quoted = true;
            ++i;
            for (;;) {
                if (i >= line.size())
                    throw DelimitedError(number, "falta la comilla que cierra un texto");
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        t.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += line[i++];
            }
            if (i < line.size() && line[i] != ',')
                throw DelimitedError(number, "hay caracteres después de un texto entre comillas");
        } else {
            size_t end = line.find(',', i);
            if (end == std::string::npos) end = line.size();
            t.text = line.substr(i, end - i);
            if (t.text.find('"') != std::string::npos)
                throw DelimitedError(number, "una comilla dentro de un valor sin comillas");
            i = end;
        }
        out.push_back(std::move(t));
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return out;
}

std::string blankTrimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

Value parseValue(const FieldDef& f, const Token& t, size_t number) {
    auto bad = [&](const std::string& why) {
        return DelimitedError(number, "el campo " + f.name + " " + why);
    };
    switch (f.type) {
        case 'C':
        case 'M': {
            if (!t.quoted && !blankTrimmed(t.text).empty()) throw bad("no está entre comillas");
            std::string text = xbase::cp1252ToUtf8(t.text);
            if (f.type == 'C' && t.text.size() > static_cast<size_t>(f.width))
                throw bad("tiene más de " + std::to_string(f.width) + " caracteres");
            return Value(text);
        }
        case 'D': {
            std::string s = blankTrimmed(t.text);
            if (t.quoted) throw bad("es una fecha entre comillas");
            if (s.empty()) return Value(xbase::Date{});
            if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos)
                throw bad("no es una fecha aaaammdd: " + s);
            int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)),
                d = std::stoi(s.substr(6, 2));
            xbase::Date date = xbase::Date::fromYmd(y, m, d);
            if (y < 1 || date.year() != y || date.month() != m || date.day() != d)
                throw bad("no es una fecha válida: " + s);
            return Value(date);
        }
        case 'L': {
            std::string s = blankTrimmed(t.text);
            if (t.quoted) throw bad("es un valor lógico entre comillas");
            if (s == "T" || s == "t") return Value(true);
            if (s == "F" || s == "f" || s.empty()) return Value(false);
            throw bad("no es T ni F: " + s);
        }
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B': {
            std::string s = blankTrimmed(t.text);
            if (t.quoted) throw bad("es un número entre comillas");
            if (s.empty()) return Value(0.0);
            if (s.find_first_not_of("+-.0123456789") != std::string::npos)
                throw bad("no es un número: " + s);
            errno = 0;
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(d))
                throw bad("no es un número: " + s);
            return Value(d);
        }
        default:
            return Value();
    }
}

}  // namespace

std::string delimitedLine(const xbase::FieldList& fields, const std::vector<Value>& row) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += valueText(fields[i], i < row.size() ? row[i] : Value());
    }
    return out;
}

void writeDelimited(const fs::path& path, const xbase::FieldList& fields,
                    const std::vector<std::vector<Value>>& rows) {
    fs::path tmp = path.parent_path() / (path.filename().string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const auto& row : rows) out << delimitedLine(fields, row) << "\r\n";
        out.flush();
        if (!out) throw std::runtime_error("no se pudo escribir " + tmp.string());
    }
    fs::rename(tmp, path);
}

std::vector<std::vector<Value>> readDelimited(const fs::path& path,
                                              const xbase::FieldList& fields) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DelimitedError(0, "no se puede leer el archivo");
    std::vector<std::vector<Value>> rows;
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t\x1a") == std::string::npos) continue;
        std::vector<Token> values = tokens(line, number);
        if (values.size() != fields.size())
            throw DelimitedError(number, "tiene " + std::to_string(values.size()) +
                                             " valores y la tabla " +
                                             std::to_string(fields.size()) + " campos");
        std::vector<Value> row;
        row.reserve(fields.size());
        for (size_t i = 0; i < fields.size(); ++i)
            row.push_back(parseValue(fields[i], values[i], number));
        rows.push_back(std::move(row));
    }
    return rows;
}

size_t appendDelimited(xbase::Table& table, const fs::path& path) {
    std::vector<std::vector<Value>> rows = readDelimited(path, table.fields());
    if (rows.empty()) return 0;
    // All the rows or none.
    xbase::Transaction txn;
    txn.add(table);
    for (const auto& row : rows) table.append(row);
    txn.commit();
    table.joinTransaction(nullptr);
    return rows.size();
}

}  // namespace suite
