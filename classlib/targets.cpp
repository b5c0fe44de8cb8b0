/*
 * Turns a dotted target path into its pieces and reads or writes the text it names. `parseTarget`
 * does the splitting; `ProgramTargets::read` and `write` both start from it, serve a bare name
 * from the program's variables and hand a control path to the subclass. A path that does not parse
 * is refused before either is touched.
 */
#include "classlib/targets.h"

#include <cctype>

#include "shell/program.h"
#include "xbase/codepage.h"

namespace classlib {

std::string trimmed(std::string_view text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::string rightTrimmed(std::string_view text) {
    const size_t e = text.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

bool sameText(std::string_view a, std::string_view b) {
    return xbase::sameName(trimmed(a), trimmed(b));
}

namespace {

bool isProperty(std::string_view part) {
    for (std::string_view p : {"value", "text", "caption", "displaytext"})
        if (xbase::sameName(part, p)) return true;
    return false;
}

// `columnN` → N; 0 when the part is not a column.
int columnNumber(std::string_view part) {
    // Gives 0 for a bare "column", for "column0" and for a non-digit after the prefix, so the
    // caller keeps such a part as a control name. The bound is tested after each digit, which
    // keeps `n` from overflowing on a long run of digits.
    constexpr std::string_view prefix = "column";
    if (part.size() <= prefix.size() || !xbase::sameName(part.substr(0, prefix.size()), prefix))
        return 0;
    int n = 0;
    for (char c : part.substr(prefix.size())) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        n = n * 10 + (c - '0');
        if (n > 10000) return 0;
    }
    return n;
}

}  // namespace

std::optional<TargetPath> parseTarget(std::string_view path) {
    const std::string text = trimmed(path);
    if (text.empty()) return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        parts.push_back(trimmed(std::string_view(text).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start)));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // An empty part, from a leading, trailing or doubled dot, refuses the whole path.
    for (const auto& p : parts)
        if (p.empty()) return std::nullopt;
    TargetPath t;
    if (parts.size() == 1) {
        t.variable = parts[0];
        return t;
    }
    t.screen = parts[0];
    t.property = "value";
    size_t end = parts.size();
    // The property is taken only from a third or later part: "laforma.text" means a control called
    // "text", with property "value".
    if (end > 2 && isProperty(parts[end - 1])) t.property = parts[--end];
    for (size_t i = 1; i < end; ++i) {
        if (t.column > 0) continue;  // the column's own text box: the cell itself
        // A column counts only once a control precedes it. "Frmtabla.Gridtabla1.column3" gives
        // screen "Frmtabla", control "Gridtabla1" and column 3.
        if (int n = columnNumber(parts[i]); n > 0 && !t.controls.empty()) {
            t.column = n;
            continue;
        }
        t.controls.push_back(parts[i]);
    }
    if (t.controls.empty()) return std::nullopt;
    return t;
}

std::optional<std::string> ProgramTargets::read(std::string_view path) {
    auto t = parseTarget(path);
    if (!t) return std::nullopt;
    if (!t->isVariable()) return readControl(*t);
    const xbase::Value* v = program_.get(t->variable);
    if (!v) return std::nullopt;
    // A variable that exists but holds no character value reads as empty text, not as unresolved.
    return v->isCharacter() ? v->str() : std::string();
}

bool ProgramTargets::write(std::string_view path, std::string_view text) {
    auto t = parseTarget(path);
    if (!t) return false;
    if (!t->isVariable()) return writeControl(*t, text);
    program_.set(t->variable, std::string(text));
    return true;
}

}  // namespace classlib
