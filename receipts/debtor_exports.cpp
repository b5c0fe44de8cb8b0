/*
 * Turns receipt rows into a debtor spreadsheet, driven by one column list per export name.
 * Registration binds each name to runExport, which looks up its list, has debtorRows pick and
 * rename the columns, and passes the result to writeDebtors. The file is complete under its final
 * name before the user hears of it, either by a message or by the spreadsheet opening. The exports
 * share one target file, so each run replaces what the previous one left, whichever export wrote
 * it. A new export needs both a column list and a registration under the same name.
 */
#include "receipts/debtor_exports.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <system_error>

#include "desk/spreadsheet_steps.h"
#include "platform/folders.h"
#include "platform/launcher.h"
#include "platform/spreadsheet_app.h"
#include "platform/table_export.h"
#include "shell/program.h"

namespace receipts {

namespace fs = std::filesystem;

namespace {

// Gives every column its source name as header, for the lists that rename nothing. The order of
// the names is the order of the columns in the sheet.
std::vector<ExportColumn> sameNames(const std::vector<std::string>& names) {
    std::vector<ExportColumn> out;
    for (const auto& n : names) out.push_back({n, n});
    return out;
}

// The owner and property columns of the two exports that rename them.
std::vector<ExportColumn> renamedProperty() {
    return {
        {"nombres", "nombres"},     {"apellidos", "apellidos"}, {"direccion", "direccion"},
        {"codigopredio", "codpre"}, {"cedula", "numero_ide"},   {"periodo", "periodo"},
        {"cuentapre", "cuentapre"}, {"avaluo", "avaluo"},       {"direccion2", "nombre_pre"},
        {"hectareas", "hectareas"}, {"metros", "metros"},       {"area_construida", "areaconst"},
        {"activo", "activo"},       {"interes", "interes"},     {"ano", "ano"}};
}

// Joins two column lists, the left one first, so shared columns can be followed by an export's
// own. The left list is taken by value and extended, which leaves the caller's list as it was.
std::vector<ExportColumn> operator+(std::vector<ExportColumn> a,
                                    const std::vector<ExportColumn>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The column lists by export name, built on the first call and kept for the rest of the run, so
// references into them stay valid. In each pair the header comes first and the source second:
// {"predial", "impre"} prints the data's impre under the heading predial. Swapping them would make
// the lookup search for a column called predial. The keys are lower case and must equal the names
// passed to runExport.
const std::map<std::string, std::vector<ExportColumn>>& exportLists() {
    static const std::map<std::string, std::vector<ExportColumn>> lists{
        {"tarmelmorosos",
         sameNames({"nombres",   "apellidos", "direccion",  "codpre",    "numero_ide", "periodo",
                    "cuentapre", "avaluo",    "nombre_pre", "hectareas", "metros",     "areaconst",
                    "activo",    "interes",   "ano",        "cas",       "impre",      "cuenta",
                    "descuen",   "neto",      "recof",      "inimpre",   "incon2",     "inimpre3",
                    "incon3",    "inimpre4",  "incon4",     "camin",     "bombe",      "aseo",
                    "barri",     "numerorc",  "emision"})},
        {"merlatmorosos",
         renamedProperty() + std::vector<ExportColumn>{{"cas", "cas"},
                                                       {"predial", "impre"},
                                                       {"cuenta", "cuenta"},
                                                       {"descuento", "descuen"},
                                                       {"neto", "neto"},
                                                       {"recibo", "recib"},
                                                       {"interespredial", "inimpre"},
                                                       {"interescas", "incon2"},
                                                       {"emision", "emision"}}},
        {"quembamorosos",
         renamedProperty() + std::vector<ExportColumn>{{"predial", "impre"},
                                                       {"corpo", "corpo"},
                                                       {"camin", "camin"},
                                                       {"fonvi", "fonvi"},
                                                       {"refor", "refor"},
                                                       {"vivi", "vivi"},
                                                       {"cuenta", "cuenta"},
                                                       {"descuento", "descuen"},
                                                       {"neto", "neto"},
                                                       {"interespredial", "inimpre"},
                                                       {"interescorpo", "incon2"},
                                                       {"emision", "emision"}}},
        {"brisalmorosos",
         sameNames({"nombres",   "apellidos", "direccion",  "codpre",    "numero_ide", "periodo",
                    "cuentapre", "avaluo",    "nombre_pre", "hectareas", "metros",     "areaconst",
                    "activo",    "interes",   "ano",        "cas",       "impre",      "cuenta",
                    "descuen",   "neto",      "bombe"}) +
             std::vector<ExportColumn>{{"int_impre", "inimpre"},
                                       {"int_cas", "incon2"},
                                       {"numerorc", "numerorc"},
                                       {"emision", "emision"}}},
    };
    return lists;
}

// The rows of the receipt data under the export's columns; a column the data lacks is empty.
platform::ReportRows debtorRows(const DataTable& data, const std::vector<ExportColumn>& columns) {
    // Each source column is looked up once, before the rows, and its position kept in the same
    // order as the headers. A negative position marks a column the data lacks; its header is still
    // written, so the columns after it keep their places. For example, positions 0, -1, 4 give
    // each row its value 0, an empty value and its value 4. With no data rows the result still
    // carries the headers.
    platform::ReportRows out;
    std::vector<int> from;
    for (const auto& c : columns) {
        out.names.push_back(c.header);
        from.push_back(data.column(c.source));
    }
    out.rows.reserve(data.rows.size());
    for (const auto& r : data.rows) {
        std::vector<xbase::Value> row;
        row.reserve(from.size());
        for (const int f : from) row.push_back(f < 0 ? xbase::Value() : r[size_t(f)]);
        out.rows.push_back(std::move(row));
    }
    return out;
}

// Writes "morosos.xls" under a name of its own first and renames it over the earlier file (in
// whatever letter case it has), so no reader ever opens half a file.
fs::path writeDebtors(const fs::path& data, const platform::ReportRows& rows) {
    // The process id keeps two programs running on one machine from writing the same temporary
    // file: process 4120 writes under the base name morosos_4120. The name actually written is
    // taken from the export's result, not rebuilt here.
    const std::string tmpBase = "morosos_" + std::to_string(::getpid());
    const fs::path written =
        platform::EXPORTA_XLS(rows, data, tmpBase, platform::XlsFormat::Excel2).file;
    const fs::path target = platform::resolveInFolder(data, std::string(kDebtorFile));
    std::error_code ec;
    // The error code form is used so that a failed replacement does not throw at once: the
    // temporary file is removed first, and then the error is raised with the target's name and the
    // original cause. The earlier file is left in place in that case.
    fs::rename(written, target, ec);
    if (ec) {
        fs::remove(written);
        throw fs::filesystem_error("no se pudo reemplazar", target, ec);
    }
    return target;
}

// Runs one export from rows to finished file. A null headerRange selects the variant that only
// tells the user where the file is; sheet is not read then and may be null too. With a range, the
// file is opened at the given sheet with that range as its header.
void runExport(const ClientCall& call, const std::string& name, const char* sheet,
               const char* headerRange) {
    shell::Program& program = call.program;
    const fs::path data = program.dataFolder();
    writeDebtors(data, debtorRows(call.data.establecimiento, exportColumns(name)));
    if (!headerRange) {
        program.ui().message(
            {"Se generó el archivo tipo Excel en " + (data / "MOROSOS.XLS").string(), std::nullopt,
             desk::Icon::Information});
        return;
    }
    // Declared before desktop, which may be built on it, so that it is destroyed after it. The
    // launcher held by the program takes precedence when there is one, and a spreadsheet given in
    // the call takes precedence over both.
    platform::ProcessLauncher processes;
    platform::DesktopSpreadsheet desktop(program.launcher ? *program.launcher : processes);
    platform::SpreadsheetApp& app = call.spreadsheet ? *call.spreadsheet : desktop;
    desk::ABRE_EXCEL(program.ui(), app, data, sheet, {}, headerRange, true);
}

}  // namespace

// Matches the name exactly, unlike the registry, which ignores case and outer blanks. An unknown
// name yields a reference to a static empty list, so the returned reference is valid in either
// case.
const std::vector<ExportColumn>& exportColumns(std::string_view exportName) {
    static const std::vector<ExportColumn> none;
    const auto it = exportLists().find(std::string(exportName));
    return it == exportLists().end() ? none : it->second;
}

void registerDebtorExports(ClientPrograms& programs) {
    programs.add("tarmelmorosos",
                 [](const ClientCall& c) { runExport(c, "tarmelmorosos", "morosos", "A1:AC1"); });
    // The range spans the whole header: 15 shared columns plus 9 of its own make 24, and X is the
    // 24th column. Adding or removing a column means changing the range as well.
    programs.add("merlatmorosos",
                 [](const ClientCall& c) { runExport(c, "merlatmorosos", "MOROSOS", "A1:X1"); });
    programs.add("quembamorosos",
                 [](const ClientCall& c) { runExport(c, "quembamorosos", nullptr, nullptr); });
    programs.add("brisalmorosos",
                 [](const ClientCall& c) { runExport(c, "brisalmorosos", nullptr, nullptr); });
}

}  // namespace receipts
