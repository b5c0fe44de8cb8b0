#include "shell/consulta.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "platform/folders.h"
#include "platform/table_export.h"
#include "shell/data_names.h"
#include "shell/program.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/expr/command.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/record_env.h"
#include "xbase/query.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace shell {

using xbase::FieldDef;
using xbase::Value;
using xbase::ValueType;
using xbase::expr::Expression;

namespace {

const char* const kNoExiste = "La tabla consultada no existe";

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isIdentifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// "expr AS name": the item ends in blanks, AS, blanks and a name. No expression of the language
// ends so, and a name at the very end is never inside a string, brackets or parentheses.
std::pair<std::string, std::string> splitAs(const std::string& item) {
    size_t e = item.size();
    size_t n = e;
    while (n > 0 && (std::isalnum(static_cast<unsigned char>(item[n - 1])) || item[n - 1] == '_'))
        --n;
    size_t a = n;
    while (a > 0 && std::isspace(static_cast<unsigned char>(item[a - 1]))) --a;
    if (n == e || a == n || a < 3 || !isIdentifier(std::string_view(item).substr(n)) ||
        std::toupper(static_cast<unsigned char>(item[a - 2])) != 'A' ||
        std::toupper(static_cast<unsigned char>(item[a - 1])) != 'S' ||
        !std::isspace(static_cast<unsigned char>(item[a - 3])))
        return {item, {}};
    return {trimmed(std::string_view(item).substr(0, a - 2)), item.substr(n)};
}

// A bare field of the table, possibly as table.field or table->field.
int plainField(const std::string& text, const xbase::FieldList& fields,
               std::string_view tableName) {
    std::string name = text;
    size_t p = text.find("->");
    size_t len = 2;
    if (p == std::string::npos) {
        p = text.find('.');
        len = 1;
    }
    if (p != std::string::npos) {
        if (upper(trimmed(std::string_view(text).substr(0, p))) != upper(std::string(tableName)))
            return -1;
        name = trimmed(std::string_view(text).substr(p + len));
    }
    if (!isIdentifier(name)) return -1;
    for (size_t f = 0; f < fields.size(); ++f)
        if (upper(fields[f].name) == upper(name)) return static_cast<int>(f);
    return -1;
}

std::string uniqueName(std::string name, const std::vector<ConsultaColumn>& taken) {
    auto used = [&](const std::string& n) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const ConsultaColumn& c) { return c.name == n; });
    };
    if (!used(name)) return name;
    for (char suffix = 'B'; suffix <= 'Z'; ++suffix) {
        std::string n = name.substr(0, 8) + "_" + suffix;
        if (!used(n)) return n;
    }
    throw std::invalid_argument("demasiadas columnas con el nombre " + name);
}

int decimalsOf(double v) {
    for (int d = 0; d < 6; ++d) {
        double scale = std::pow(10.0, d);
        if (std::fabs(std::round(v * scale) / scale - v) <= 1e-9 * std::max(1.0, std::fabs(v)))
            return d;
    }
    return 6;
}

// The result column of a computed item, from the values it took (or the sample of a blank row
// when the query found no row).
FieldDef columnOf(const std::string& name, const std::vector<Value>& values, const Value& sample) {
    const Value* first = nullptr;
    for (const auto& v : values)
        if (!v.isNull()) {
            first = &v;
            break;
        }
    if (!first && !sample.isNull()) first = &sample;
    if (!first) return xbase::makeField(name, 'C', 1);
    switch (first->type()) {
        case ValueType::Numeric: {
            int decimals = 0;
            for (const auto& v : values)
                if (v.isNumeric()) decimals = std::max(decimals, decimalsOf(v.num()));
            return xbase::makeField(name, 'N', 20, decimals);
        }
        case ValueType::Date:
            return xbase::makeField(name, 'D');
        case ValueType::DateTime:
            return xbase::makeField(name, 'T');
        case ValueType::Logical:
            return xbase::makeField(name, 'L');
        default: {
            size_t width = 1;
            for (const auto& v : values)
                if (v.isCharacter()) width = std::max(width, xbase::utf8Length(v.str()));
            if (width > 254) return xbase::makeField(name, 'M');
            return xbase::makeField(name, 'C', static_cast<int>(width));
        }
    }
}

fs::path makeWorkFolder() {
    std::string tmpl = (fs::temp_directory_path() / "ip_consulta_XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw xbase::Error(xbase::ErrorCode::Io, "no se pudo crear la carpeta de la consulta");
    return tmpl;
}

}  // namespace

bool hasFolderPart(std::string_view name) {
    return name.find_first_of("/\\:") != std::string_view::npos ||
           name.find("..") != std::string_view::npos;
}

std::vector<ConsultaColumn> parseFieldList(std::string_view campos, const xbase::FieldList& fields,
                                           std::string_view tableName) {
    std::vector<ConsultaColumn> columns;
    auto addField = [&](int f, std::string name) {
        columns.push_back({fields[f].name, uniqueName(upper(std::move(name)), columns), f});
    };
    if (trimmed(campos).empty()) {
        for (size_t f = 0; f < fields.size(); ++f) addField(static_cast<int>(f), fields[f].name);
        return columns;
    }
    int computedCount = 0;
    for (std::string_view part : xbase::expr::splitCommas(campos)) {
        const std::string item(part);
        if (item.empty()) throw std::invalid_argument("falta una columna entre dos comas");
        if (item == "*") {
            for (size_t f = 0; f < fields.size(); ++f)
                addField(static_cast<int>(f), fields[f].name);
            continue;
        }
        auto [text, as] = splitAs(item);
        if (!as.empty() && as.size() > 10)
            throw std::invalid_argument("el nombre de columna " + as + " pasa de 10 caracteres");
        int f = plainField(text, fields, tableName);
        if (f >= 0) {
            addField(f, as.empty() ? fields[f].name : as);
            continue;
        }
        std::string name = as.empty() ? "EXP_" + std::to_string(++computedCount) : upper(as);
        columns.push_back({text, uniqueName(name, columns), -1});
    }
    return columns;
}

Consulta::Consulta(Program& program) : program_(program) {}

Consulta::~Consulta() {
    closeResult();
    if (!workFolder_.empty()) {
        std::error_code ec;
        fs::remove_all(workFolder_, ec);
    }
}

void Consulta::leaveTableName(std::string_view tabla) {
    if (trimmed(tabla).empty()) program_.ui().inform("Debe digitar el nombre de la tabla");
}

bool Consulta::aceptar(const ConsultaRequest& request) {
    Ui& ui = program_.ui();
    auto stop = [&](const std::string& text) {
        ui.inform(text, kTitle, Icon::Stop);
        return false;
    };
    closeResult();
    spreadsheet_.clear();

    const std::string tabla = trimmed(request.tabla);
    if (!tabla.empty() && isUserTable(program_.dataFolder(), tabla))
        return stop(userTableRefusal(tabla));
    if (hasFolderPart(tabla))
        return stop("El nombre de la tabla no puede llevar carpeta, unidad ni \"..\"");
    if (tabla.empty() || !xbase::expr::isSafeTableName(tabla)) return stop(kNoExiste);
    auto file = platform::findInFolder(program_.dataFolder(), tabla + ".DBF");
    if (!file || !fs::is_regular_file(*file)) return stop(kNoExiste);
    const std::string excel = trimmed(request.excel);
    platform::ExportTarget target;
    if (!excel.empty()) {
        target = platform::spreadsheetTarget(program_.dataFolder(), excel);
        if (!target.refusal.empty()) return stop(target.refusal);
    }

    std::unique_ptr<xbase::Table> table;
    try {
        table = xbase::Table::open(*file, xbase::OpenMode::ReadOnly);
    } catch (const std::exception& e) {
        return stop(std::string("No se pudo abrir la tabla ") + tabla + ": " + e.what());
    }

    // The typed texts, checked once against a blank row before any row is read, so that a
    // misspelt field is reported even when the table holds no row.
    xbase::expr::RecordEnvironment env(*table, program_.vars(), &program_.procedures(), tabla);
    const std::string blank(static_cast<size_t>(table->recordLength()), ' ');
    env.setRecord(xbase::RecordRef(*table, 0, blank.data()));

    std::optional<Expression> condition;
    const std::string condicion = trimmed(request.condicion);
    if (!condicion.empty()) {
        auto checked = xbase::expr::check(condicion, env);
        if (!checked.ok)
            return stop("La condición no es válida: " + std::string(checked.error->what()));
        if (checked.evaluated && !checked.value.isLogical() && !checked.value.isNull())
            return stop("La condición no es válida: no da un valor lógico");
        condition = Expression::compile(condicion);
    }

    std::vector<ConsultaColumn> columns;
    std::vector<std::optional<Expression>> computed;
    std::vector<Value> samples;
    try {
        columns = parseFieldList(request.campos, table->fields(), tabla);
    } catch (const std::exception& e) {
        return stop(std::string("La lista de campos no es válida: ") + e.what());
    }
    for (const auto& c : columns) {
        computed.emplace_back();
        samples.emplace_back();
        if (c.field >= 0) continue;
        auto checked = xbase::expr::check(c.text, env);
        if (!checked.ok)
            return stop("La lista de campos no es válida: " + c.text + ": " +
                        checked.error->what());
        samples.back() = checked.value;
        computed.back() = Expression::compile(c.text);
    }

    // The rows, deleted ones left out, in record order.
    std::vector<std::vector<Value>> rows;
    try {
        table->scan([&](const xbase::RecordRef& rec) {
            if (rec.deleted()) return true;
            env.setRecord(rec);
            if (condition && !condition->evaluateLogical(env)) return true;
            std::vector<Value> row;
            row.reserve(columns.size());
            for (size_t k = 0; k < columns.size(); ++k)
                row.push_back(columns[k].field >= 0 ? rec.value(columns[k].field)
                                                    : computed[k]->evaluate(env));
            rows.push_back(std::move(row));
            return true;
        });
    } catch (const std::exception& e) {
        return stop(std::string("No se pudo consultar la tabla ") + tabla + ": " + e.what());
    }

    xbase::FieldList defs;
    for (size_t k = 0; k < columns.size(); ++k) {
        if (columns[k].field >= 0) {
            FieldDef d = table->fields()[static_cast<size_t>(columns[k].field)];
            d.name = columns[k].name;
            defs.push_back(d);
            continue;
        }
        std::vector<Value> values;
        values.reserve(rows.size());
        for (const auto& r : rows) values.push_back(r[k]);
        defs.push_back(columnOf(columns[k].name, values, samples[k]));
    }
    table.reset();

    try {
        xbase::Rowset rowset(defs);
        for (auto& r : rows) rowset.add(std::move(r));
        if (workFolder_.empty()) workFolder_ = makeWorkFolder();
        const fs::path path = workFolder_ / "CONSULTA.DBF";
        xbase::into(rowset, path).reset();
        result_ = xbase::Table::open(path, xbase::OpenMode::ReadOnly);
    } catch (const std::exception& e) {
        return stop(std::string("No se pudo consultar la tabla ") + tabla + ": " + e.what());
    }

    // An earlier export of the same name is replaced only when the user says so.
    if (!excel.empty() &&
        (!target.exists || ui.ask("El archivo " + target.file.filename().string() +
                                      " ya existe. ¿Desea reemplazarlo?",
                                  kTitle, Answer::No))) {
        try {
            platform::writeXls(target.file,
                               platform::sheetOfTable(*result_, target.file.stem().string()),
                               platform::XlsFormat::Excel2);
            spreadsheet_ = target.file;
        } catch (const std::exception& e) {
            stop("No se pudo generar el archivo Excel " + excel + ": " + e.what());
        }
    }
    return true;
}

void Consulta::closeResult() {
    if (!result_) return;
    fs::path path = result_->path();
    result_.reset();
    try {
        xbase::Table::removeFiles(path);
    } catch (const std::exception&) {
        // The folder goes with the window; a file left now is removed then.
    }
}

}  // namespace shell
