#include "platform/table_export.h"

#include <algorithm>
#include <cctype>

#include "platform/folders.h"
#include "xbase/codepage.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> fieldNames(const xbase::Table& table) {
    std::vector<std::string> names;
    for (const auto& f : table.fields()) names.push_back(f.name);
    return names;
}

std::vector<std::vector<xbase::Value>> liveRows(xbase::Table& table) {
    std::vector<std::vector<xbase::Value>> rows;
    const int n = table.fieldCount();
    table.recordCount();  // sees the rows other workstations appended
    table.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::vector<xbase::Value> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) row.push_back(r.value(i));
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

}  // namespace

Sheet sheetOfTable(xbase::Table& table, std::string sheetName) {
    Sheet s;
    s.name = std::move(sheetName);
    std::vector<xbase::Value> header;
    for (const auto& n : fieldNames(table)) header.emplace_back(n);
    s.rows.push_back(std::move(header));
    for (auto& r : liveRows(table)) s.rows.push_back(std::move(r));
    return s;
}

fs::path EXPORTA_XLS(xbase::Table& table, const fs::path& dataFolder, std::string_view baseName,
                     XlsFormat format) {
    const fs::path file = resolveInFolder(dataFolder, std::string(baseName) + ".XLS");
    writeBook(file, sheetOfTable(table, std::string(baseName)), format);
    return file;
}

fs::path exportTableTo(xbase::Table& table, const fs::path& dataFolder, std::string_view typedName,
                       XlsFormat format) {
    fs::path name(std::string{typedName});
    if (!name.has_extension()) name += ".XLS";
    const fs::path file = name.has_parent_path()
                              ? resolveInFolder(name.parent_path(), name.filename().string())
                              : resolveInFolder(dataFolder, name.string());
    writeBook(file, sheetOfTable(table, file.stem().string()), format);
    return file;
}

namespace {

fs::path typedFile(const fs::path& dataFolder, std::string_view typedName) {
    fs::path name(std::string{typedName});
    if (!name.has_extension()) name += ".XLS";
    return name.has_parent_path() ? resolveInFolder(name.parent_path(), name.filename().string())
                                  : resolveInFolder(dataFolder, name.string());
}

}  // namespace

Sheet sheetOfRows(const ReportRows& rows, std::string sheetName) {
    Sheet s;
    s.name = std::move(sheetName);
    s.rows.reserve(rows.rows.size() + 1);
    std::vector<xbase::Value> header;
    for (const auto& n : rows.names) header.emplace_back(n);
    s.rows.push_back(std::move(header));
    s.rows.insert(s.rows.end(), rows.rows.begin(), rows.rows.end());
    return s;
}

Exported EXPORTA_XLS(const ReportRows& rows, const fs::path& dataFolder, std::string_view baseName,
                     XlsFormat format) {
    Exported e;
    e.file = resolveInFolder(dataFolder, std::string(baseName) + ".XLS");
    e.book = writeBook(e.file, sheetOfRows(rows, std::string(baseName)), format);
    return e;
}

Exported exportTableTo(const ReportRows& rows, const fs::path& dataFolder,
                       std::string_view typedName, XlsFormat format) {
    Exported e;
    e.file = typedFile(dataFolder, typedName);
    e.book = writeBook(e.file, sheetOfRows(rows, e.file.stem().string()), format);
    return e;
}

ExportTarget spreadsheetTarget(const fs::path& dataFolder, std::string_view typedName) {
    ExportTarget t;
    std::string name(typedName);
    const bool plain = !name.empty() && name.find("..") == std::string::npos &&
                       std::none_of(name.begin(), name.end(), [](char c) {
                           return static_cast<unsigned char>(c) < 0x20 ||
                                  std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
                       });
    if (!plain) {
        t.refusal = "El nombre del archivo Excel no puede llevar carpeta, unidad ni \"..\"";
        return t;
    }
    fs::path file(name);
    if (!file.has_extension()) file += ".XLS";
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".XLS" || file.stem().empty() || file.stem().string().front() == '.') {
        t.refusal = "No se puede generar el archivo Excel " + file.string() +
                    ": lleva la extensión .XLS o ninguna, y no reemplaza tablas, índices, "
                    "registros ni archivos de la contabilidad";
        return t;
    }
    t.file = resolveInFolder(dataFolder, file.string());
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(t.file, ec);
    if (fs::exists(st)) {
        if (!fs::is_regular_file(st)) {
            t.refusal = "No se puede generar el archivo Excel " + t.file.filename().string() +
                        ": ese nombre no es el de un archivo Excel anterior";
            t.file.clear();
            return t;
        }
        t.exists = true;
    }
    return t;
}

ReportRows reportRowsOf(xbase::Table& table) {
    return {fieldNames(table), liveRows(table)};
}

ReportRows TableReader::operator()(const std::string& name, const std::vector<std::string>& fields,
                                   const RowTest& keep) const {
    fs::path file = resolveInFolder(dataFolder, name);
    if (!fs::exists(file) && !fs::path(name).has_extension())
        file = resolveInFolder(dataFolder, name + ".DBF");
    auto table = xbase::Table::open(file, xbase::OpenMode::ReadOnly);
    if (!keep && fields.empty()) return reportRowsOf(*table);
    ReportRows out;
    std::vector<int> kept;
    for (int i = 0; i < table->fieldCount(); ++i) {
        const std::string& f = table->fields()[size_t(i)].name;
        if (!fields.empty() && std::none_of(fields.begin(), fields.end(),
                                            [&](const auto& n) { return xbase::sameName(n, f); }))
            continue;
        kept.push_back(i);
        out.names.push_back(f);
    }
    table->recordCount();
    std::vector<xbase::Value> row;
    table->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        row.clear();
        row.reserve(kept.size());
        for (int i : kept) row.push_back(r.value(i));
        if (!keep || keep(out.names, row)) out.rows.push_back(row);
        return true;
    });
    return out;
}

TableReader tablesIn(fs::path dataFolder) {
    return TableReader{std::move(dataFolder)};
}

}  // namespace platform
