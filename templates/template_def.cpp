#include "templates/template_def.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "xbase/codepage.h"

namespace templates {

namespace {

std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

[[noreturn]] void fail(const std::string& source, int line, const std::string& what) {
    throw TemplateError(source + ":" + std::to_string(line) + ": " + what);
}

bool parseInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// The name rules of the family: a letter first, then letters, digits and underscores, at most ten.
bool validFieldName(std::string_view n) {
    if (n.empty() || n.size() > 10) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(n[0])) return false;
    return std::all_of(n.begin(), n.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

int fixedWidth(char type, uint8_t version) {
    switch (type) {
        case 'L':
            return 1;
        case 'D':
            return 8;
        case 'M':
            return version == 0x03 ? 10 : 4;
        default:
            return 0;
    }
}

xbase::FieldDef parseField(const std::vector<std::string>& w, uint8_t version,
                           const std::string& source, int line) {
    if (w.size() < 3 || w.size() > 5) fail(source, line, "field: name, type, width, decimals");
    xbase::FieldDef f;
    f.name = upperAscii(w[1]);
    if (!validFieldName(w[1])) fail(source, line, "bad field name '" + w[1] + "'");
    if (w[2].size() != 1) fail(source, line, "bad field type '" + w[2] + "'");
    f.type = upperAscii(w[2])[0];
    const std::string types = "CNFLDM";
    if (types.find(f.type) == std::string::npos)
        fail(source, line, "field type must be one of C N F L D M");
    int width = 0, decimals = 0;
    if (w.size() >= 4 && !parseInt(w[3], width)) fail(source, line, "bad width '" + w[3] + "'");
    if (w.size() == 5 && !parseInt(w[4], decimals))
        fail(source, line, "bad decimals '" + w[4] + "'");
    int fixed = fixedWidth(f.type, version);
    if (fixed) {
        if (w.size() >= 4 && width != fixed)
            fail(source, line,
                 std::string("a ") + f.type + " field is " + std::to_string(fixed) + " wide");
        if (decimals != 0) fail(source, line, "only N and F fields have decimals");
        width = fixed;
    } else if (w.size() < 4) {
        fail(source, line, "field " + w[1] + " needs a width");
    }
    if (f.type == 'C' && (width < 1 || width > 254)) fail(source, line, "C width is 1 to 254");
    if (f.type == 'C' && decimals != 0) fail(source, line, "only N and F fields have decimals");
    if (f.type == 'N' || f.type == 'F') {
        if (width < 1 || width > 20) fail(source, line, "N and F width is 1 to 20");
        // Room for the point and at least one digit before it.
        if (decimals < 0 || (decimals > 0 && decimals > width - 2))
            fail(source, line, "decimals do not fit the width");
    }
    f.width = width;
    f.decimals = decimals;
    return f;
}

// The family writes N and F values right-aligned with exactly `decimals` digits; a value needing
// more characters than the width does not fit.
std::string formatNumber(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

xbase::Value parseValue(const xbase::FieldDef& f, std::string_view text, const std::string& source,
                        int line) {
    const std::string what = "value '" + std::string(text) + "' for " + f.name + ": ";
    switch (f.type) {
        case 'C':
        case 'M':
            if (f.type == 'C' && xbase::utf8Length(text) > static_cast<size_t>(f.width))
                fail(source, line, what + "longer than the field");
            return xbase::Value(std::string(text));
        case 'N':
        case 'F': {
            if (text.empty()) return xbase::Value(0.0);
            double v = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v))
                fail(source, line, what + "not a number");
            size_t point = text.find('.');
            if (point != std::string_view::npos &&
                static_cast<int>(text.size() - point - 1) > f.decimals)
                fail(source, line, what + "more decimals than the field");
            if (formatNumber(v, f.decimals).size() > static_cast<size_t>(f.width))
                fail(source, line, what + "too wide for the field");
            return xbase::Value(v);
        }
        case 'D': {
            if (text.empty()) return xbase::Value(xbase::Date{});
            int y = 0, m = 0, d = 0;
            if (text.size() != 8 || !parseInt(text.substr(0, 4), y) ||
                !parseInt(text.substr(4, 2), m) || !parseInt(text.substr(6, 2), d))
                fail(source, line, what + "a date is written yyyymmdd");
            xbase::Date date = xbase::Date::fromYmd(y, m, d);
            int yy, mm, dd;
            date.toYmd(yy, mm, dd);
            if (yy != y || mm != m || dd != d) fail(source, line, what + "no such date");
            return xbase::Value(date);
        }
        case 'L':
            if (text.empty()) return xbase::Value(false);
            if (text == "T" || text == "t") return xbase::Value(true);
            if (text == "F" || text == "f") return xbase::Value(false);
            fail(source, line, what + "a logical is T or F");
    }
    fail(source, line, what + "unsupported type");
}

void checkRows(TemplateDef& def) {
    def.rows.clear();
    for (const auto& raw : def.rawRows) {
        if (raw.values.size() != def.fields.size())
            fail(def.source, raw.line,
                 "row has " + std::to_string(raw.values.size()) + " values for " +
                     std::to_string(def.fields.size()) + " fields");
        std::vector<xbase::Value> row;
        for (size_t i = 0; i < raw.values.size(); ++i)
            row.push_back(parseValue(def.fields[i], raw.values[i], def.source, raw.line));
        def.rows.push_back(std::move(row));
    }
}

void checkUniqueNames(const TemplateDef& def) {
    std::set<std::string> names;
    for (const auto& f : def.fields)
        if (!names.insert(f.name).second)
            throw TemplateError(def.source + ": field " + f.name + " appears twice");
    std::set<std::string> tags;
    for (const auto& t : def.tags)
        if (!tags.insert(upperAscii(t.name)).second)
            throw TemplateError(def.source + ": tag " + t.name + " appears twice");
}

}  // namespace

bool TemplateDef::hasMemo() const {
    return std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.type == 'M'; });
}

int TemplateDef::fieldIndex(std::string_view name) const {
    std::string n = upperAscii(name);
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == n) return static_cast<int>(i);
    return -1;
}

TemplateDef parseTemplate(std::istream& in, const std::string& source) {
    TemplateDef def;
    def.source = source;
    std::string text;
    int line = 0;
    bool sawField = false;
    while (std::getline(in, text)) {
        ++line;
        std::string_view s = text;
        s = trim(s.substr(0, s.find('#')));
        if (s.empty()) continue;
        size_t sp = s.find_first_of(" \t");
        std::string keyword(s.substr(0, sp));
        std::string_view rest =
            sp == std::string_view::npos ? std::string_view{} : trim(s.substr(sp));
        std::vector<std::string> w = words(s);
        if (def.fileName.empty() && keyword != "table")
            fail(source, line, "a definition begins with 'table <file name>'");
        if (keyword == "table") {
            if (!def.fileName.empty()) fail(source, line, "one table per definition");
            if (w.size() != 2) fail(source, line, "table: one file name");
            def.fileName = w[1];
        } else if (keyword == "version") {
            if (sawField || !def.like.empty())
                fail(source, line, "version comes before the fields");
            if (w.size() != 2 || (w[1] != "0x30" && w[1] != "0x03"))
                fail(source, line, "version is 0x30 or 0x03");
            def.version = w[1] == "0x30" ? 0x30 : 0x03;
        } else if (keyword == "like") {
            if (sawField || !def.like.empty()) fail(source, line, "like comes before the fields");
            if (w.size() != 2) fail(source, line, "like: one file name");
            def.like = w[1];
        } else if (keyword == "field") {
            if (!def.rawRows.empty()) fail(source, line, "fields come before the rows");
            def.fields.push_back(parseField(w, def.version, source, line));
            sawField = true;
        } else if (keyword == "tag") {
            if (w.size() < 3) fail(source, line, "tag: name and key expression");
            if (w[1].size() > 10) fail(source, line, "a tag name has at most 10 characters");
            std::string_view expr = trim(rest.substr(w[1].size()));
            def.tags.push_back({w[1], std::string(expr)});
        } else if (keyword == "row") {
            TemplateDef::RawRow raw{line, {}};
            std::string_view v = rest;
            while (true) {
                size_t bar = v.find('|');
                raw.values.emplace_back(trim(v.substr(0, bar)));
                if (bar == std::string_view::npos) break;
                v = v.substr(bar + 1);
            }
            def.rawRows.push_back(std::move(raw));
        } else {
            fail(source, line, "unknown statement '" + keyword + "'");
        }
    }
    if (def.fileName.empty()) throw TemplateError(source + ": empty definition");
    if (def.like.empty()) {
        if (def.fields.empty()) throw TemplateError(source + ": a table needs a field");
        checkUniqueNames(def);
        checkRows(def);
    }
    return def;
}

const TemplateDef* findTemplate(const std::vector<TemplateDef>& set, std::string_view fileName) {
    for (const auto& def : set)
        if (upperAscii(def.fileName) == upperAscii(fileName)) return &def;
    return nullptr;
}

const TemplateDef* findTable(const std::vector<TemplateDef>& set, std::string_view tableName) {
    return findTemplate(set, std::string(tableName) + ".ORG");
}

void resolveTemplateSet(std::vector<TemplateDef>& set) {
    std::set<std::string> names;
    for (const auto& def : set)
        if (!names.insert(upperAscii(def.fileName)).second)
            throw TemplateError(def.source + ": " + def.fileName + " is defined twice");
    // Resolved fields per template; a template whose `like` is being resolved is on the stack.
    std::vector<int> state(set.size(), 0);  // 0 pending, 1 in progress, 2 done
    std::function<void(size_t)> resolve = [&](size_t i) {
        TemplateDef& def = set[i];
        if (state[i] == 2) return;
        if (state[i] == 1) throw TemplateError(def.source + ": 'like' goes round in a circle");
        if (def.like.empty()) {
            state[i] = 2;
            return;
        }
        state[i] = 1;
        const TemplateDef* base = findTemplate(set, def.like);
        if (!base) throw TemplateError(def.source + ": like " + def.like + ": no such template");
        size_t b = static_cast<size_t>(base - set.data());
        resolve(b);
        if (set[b].hasMemo() && set[b].version != def.version)
            throw TemplateError(def.source + ": like " + def.like + ": memo of another version");
        xbase::FieldList fields = set[b].fields;
        fields.insert(fields.end(), def.fields.begin(), def.fields.end());
        def.fields = std::move(fields);
        checkUniqueNames(def);
        checkRows(def);
        state[i] = 2;
    };
    for (size_t i = 0; i < set.size(); ++i) resolve(i);
}

std::vector<TemplateDef> readTemplateSet(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".tpl") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<TemplateDef> set;
    for (const auto& p : files) {
        std::ifstream in(p);
        if (!in) throw TemplateError(p.string() + ": cannot be read");
        set.push_back(parseTemplate(in, p.filename().string()));
    }
    resolveTemplateSet(set);
    return set;
}

}  // namespace templates
