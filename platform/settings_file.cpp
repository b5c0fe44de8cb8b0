#include "platform/settings_file.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/folders.h"
#include "xbase/codepage.h"

namespace platform {

namespace {

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::optional<std::string> unquote(std::string_view s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' && i + 2 < s.size()) {
            char n = s[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<xbase::Value> parseValue(char type, std::string_view body) {
    switch (type) {
        case 'C': {
            auto s = unquote(body);
            if (!s) return std::nullopt;
            return xbase::Value(*s);
        }
        case 'N': {
            double d = 0;
            auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), d);
            if (ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
            return xbase::Value(d);
        }
        case 'D': {
            if (body == "-") return xbase::Value(xbase::Date{});
            int ymd = 0;
            auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), ymd);
            if (ec != std::errc() || p != body.data() + body.size() || body.size() != 8)
                return std::nullopt;
            return xbase::Value(xbase::Date::fromYmd(ymd / 10000, ymd / 100 % 100, ymd % 100));
        }
        case 'L':
            if (body == ".T.") return xbase::Value(true);
            if (body == ".F.") return xbase::Value(false);
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

SettingsFile SettingsFile::load(const std::filesystem::path& path) {
    SettingsFile f;
    std::ifstream in(path, std::ios::binary);
    if (!in) return f;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t sp1 = line.find(' ');
        if (sp1 == std::string::npos || sp1 + 3 > line.size() || line[sp1 + 2] != ' ') continue;
        if (auto v = parseValue(line[sp1 + 1], std::string_view(line).substr(sp1 + 3)))
            f.values_[xbase::upperText(line.substr(0, sp1))] = *v;
    }
    return f;
}

void SettingsFile::save(const std::filesystem::path& path) const {
    std::string out;
    for (const auto& [name, v] : values_) {
        out += name;
        switch (v.type()) {
            case xbase::ValueType::Character:
                out += " C " + quote(v.str());
                break;
            case xbase::ValueType::Numeric: {
                char buf[64];
                auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v.num());
                out += " N " + std::string(buf, p);
                break;
            }
            case xbase::ValueType::Date: {
                if (v.date().empty()) {
                    out += " D -";
                } else {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.date().year(),
                                  v.date().month(), v.date().day());
                    out += std::string(" D ") + buf;
                }
                break;
            }
            case xbase::ValueType::Logical:
                out += v.logical() ? " L .T." : " L .F.";
                break;
            default:
                break;
        }
        out += '\n';
    }
    replaceFile(path, out);
}

void SettingsFile::set(std::string_view name, const xbase::Value& value) {
    const auto t = value.type();
    if (t != xbase::ValueType::Character && t != xbase::ValueType::Numeric &&
        t != xbase::ValueType::Date && t != xbase::ValueType::Logical)
        throw std::invalid_argument("Tipo de valor no admitido en un archivo de memoria");
    const std::string key = xbase::upperText(name);
    if (key.empty() || key.find_first_of(" \t\r\n") != std::string::npos)
        throw std::invalid_argument("Nombre de variable no válido: " + std::string(name));
    values_[key] = value;
}

std::optional<xbase::Value> SettingsFile::get(std::string_view name) const {
    auto it = values_.find(xbase::upperText(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string SettingsFile::text(std::string_view name, std::string_view fallback) const {
    auto v = get(name);
    return v && v->isCharacter() ? v->str() : std::string(fallback);
}

double SettingsFile::number(std::string_view name, double fallback) const {
    auto v = get(name);
    return v && v->isNumeric() ? v->num() : fallback;
}

xbase::Date SettingsFile::date(std::string_view name, xbase::Date fallback) const {
    auto v = get(name);
    return v && v->isDate() ? v->date() : fallback;
}

bool SettingsFile::logical(std::string_view name, bool fallback) const {
    auto v = get(name);
    return v && v->isLogical() ? v->logical() : fallback;
}

}  // namespace platform
