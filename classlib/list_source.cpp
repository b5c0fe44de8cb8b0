#include "classlib/list_source.h"

#include <memory>

#include "classlib/pick_list.h"
#include "classlib/targets.h"
#include "platform/folders.h"
#include "xbase/codepage.h"
#include "xbase/expr/command.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/record_env.h"
#include "xbase/expr/value_ops.h"
#include "xbase/table.h"

namespace classlib {

namespace {

// The position of " where " (any case), or npos.
size_t wherePosition(std::string_view text) {
    const std::string upper = xbase::upperText(text);
    return upper.find(" WHERE ");
}

}  // namespace

ListSource ListSource::parse(std::string_view tabla) {
    std::string table, condition;
    if (size_t w = wherePosition(tabla); w != std::string::npos) {
        table = trimmed(tabla.substr(0, w));
        condition = trimmed(tabla.substr(w + 7));
    } else {
        table = trimmed(tabla);
    }
    if (table.empty() || !xbase::expr::isSafeTableName(table))
        throw LookupError("No se encuentra la tabla " + table);
    return ListSource(std::move(table), std::move(condition));
}

ListRows ListSource::read(const std::filesystem::path& folder,
                          const std::vector<std::string>& fields) const {
    auto path = platform::findInFolder(folder, table_ + ".DBF");
    if (!path) throw LookupError("No se encuentra la tabla " + xbase::upperText(table_));
    std::unique_ptr<xbase::Table> t;
    try {
        t = xbase::Table::open(*path, xbase::OpenMode::ReadOnly);
    } catch (const std::exception& e) {
        throw LookupError("No se pudo abrir la tabla " + xbase::upperText(table_) + ": " +
                          e.what());
    }
    for (const auto& f : fields)
        if (t->fieldIndex(f) < 0)
            throw LookupError("La tabla " + xbase::upperText(table_) + " no tiene el campo " +
                              xbase::upperText(f));

    std::vector<int> idx;
    ListRows out;
    for (const auto& f : fields) {
        idx.push_back(t->fieldIndex(f));
        out.fields.push_back(t->fields()[size_t(idx.back())]);
    }
    xbase::expr::Variables vars;
    std::unique_ptr<xbase::expr::RecordEnvironment> env;
    xbase::expr::Expression cond;
    if (!condition_.empty()) {
        try {
            cond = xbase::expr::Expression::compile(condition_);
            env = std::make_unique<xbase::expr::RecordEnvironment>(*t, vars);
            cond.bind(*env);
        } catch (const std::exception& e) {
            throw LookupError("Condición no válida para la tabla " + xbase::upperText(table_) +
                              ": " + e.what());
        }
    }
    out.cells.reserve(size_t(t->recordCount()) * idx.size());
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        if (env) {
            env->setRecord(r);
            try {
                if (!cond.evaluateLogical(*env)) return true;
            } catch (const std::exception&) {
                return true;
            }
        }
        for (size_t i = 0; i < idx.size(); ++i) {
            if (out.fields[i].type != 'C') {
                out.cells.push_back(r.value(idx[i]));
                continue;
            }
            std::string_view raw = r.raw(idx[i]);
            const size_t end = raw.find_last_not_of(' ');
            raw = end == std::string_view::npos ? std::string_view() : raw.substr(0, end + 1);
            bool ascii = true;
            for (char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            out.cells.emplace_back(ascii ? std::string(raw) : xbase::cp1252ToUtf8(raw));
        }
        return true;
    });
    return out;
}

std::string padded(std::string_view text, int width) {
    std::string out(text);
    const int pad = width - int(xbase::utf8Length(text));
    if (pad > 0) out.append(size_t(pad), ' ');
    return out;
}

bool paddedContains(std::string_view text, int width, std::string_view word) {
    if (text.find(word) != std::string_view::npos) return true;
    // Otherwise only a word ending in blanks can reach into the padding, from the text's end.
    const size_t coreEnd = word.find_last_not_of(' ');
    const size_t blanks =
        coreEnd == std::string_view::npos ? word.size() : word.size() - coreEnd - 1;
    if (blanks == 0) return false;
    const int pad = width - int(xbase::utf8Length(text));
    if (pad < int(blanks)) return false;
    const std::string_view core = word.substr(0, word.size() - blanks);
    return text.size() >= core.size() && text.substr(text.size() - core.size()) == core;
}

bool paddedStartsWith(std::string_view text, int width, std::string_view prefix) {
    if (prefix.size() <= text.size()) return text.substr(0, prefix.size()) == prefix;
    if (prefix.substr(0, text.size()) != text) return false;
    const std::string_view rest = prefix.substr(text.size());
    if (rest.find_first_not_of(' ') != std::string_view::npos) return false;
    return int(rest.size()) <= width - int(xbase::utf8Length(text));
}

std::vector<std::string> splitFieldList(std::string_view campos) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= campos.size()) {
        size_t comma = campos.find(',', start);
        if (comma == std::string_view::npos) comma = campos.size();
        std::string f = trimmed(campos.substr(start, comma - start));
        if (!f.empty()) out.push_back(std::move(f));
        start = comma + 1;
    }
    return out;
}

std::string displayText(const xbase::Value& v, const xbase::FieldDef& field) {
    switch (v.type()) {
        case xbase::ValueType::Character:
            return rightTrimmed(v.str());
        case xbase::ValueType::Numeric:
            return xbase::expr::formatFixed(v.num(), field.decimals);
        case xbase::ValueType::Date:
            return v.date().empty() ? std::string() : xbase::expr::dateToText(v.date());
        case xbase::ValueType::Logical:
            return v.logical() ? ".T." : ".F.";
        default:
            return {};
    }
}

}  // namespace classlib
