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
#include "xbase/query.h"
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

    xbase::TableScan scan(*t, fields);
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
        scan.where([&](const xbase::RecordRef& r) {
            env->setRecord(r);
            try {
                return cond.evaluateLogical(*env);
            } catch (const std::exception&) {
                return false;
            }
        });
    }
    ListRows out;
    out.fields = scan.columns();
    scan.forEach([&](const xbase::Row& row) {
        out.rows.push_back(row);
        return true;
    });
    return out;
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
        case xbase::ValueType::Date: {
            if (v.date().empty()) return {};
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", v.date().day(), v.date().month(),
                          v.date().year());
            return buf;
        }
        case xbase::ValueType::Logical:
            return v.logical() ? ".T." : ".F.";
        default:
            return {};
    }
}

}  // namespace classlib
