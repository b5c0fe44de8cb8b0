#include "shell/startup.h"

#include <algorithm>
#include <system_error>

#include "platform/folders.h"
#include "shell/data_names.h"
#include "shell/funciones.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace shell {

namespace fs = std::filesystem;
using xbase::Value;

namespace {

std::string trimmed(std::string s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> findDataFolders(const fs::path& programFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && platform::findInFolder(it->path(), "IPMAE.DBF").has_value())
            out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string companyName(const fs::path& kvctl, const std::string& dataName) {
    if (!fs::exists(kvctl)) return dataName;
    std::string name = xbase::upperText(trimmed(dataName));
    auto t = xbase::Table::open(kvctl, xbase::OpenMode::ReadOnly);
    int camino = t->fieldIndex(templates::KVCTL::camino);
    int empresa = t->fieldIndex(templates::KVCTL::empresa);
    if (camino < 0 || empresa < 0) return dataName;
    for (uint32_t r = 1, n = t->recordCount(); r <= n; ++r) {
        if (t->isDeleted(r)) continue;
        Value v = t->get(r, camino);
        std::string c = v.isCharacter() ? rtrim(v.str()) : std::string();
        if (c == name + "\\" || c == name) {
            Value e = t->get(r, empresa);
            return e.isCharacter() ? rtrim(e.str()) : std::string();
        }
    }
    return dataName;
}

void readParameters(Program& program) {
    program.setParameters(ParameterRecord::read(program.dataFolder()));
}

StartupResult Varzo_app(Program& program, const StartupOptions& options) {
    StartupResult result;
    Ui& ui = program.ui();
    // The engine's defaults are the run's settings: deleted rows hidden from reads, tables shared,
    // waits on locks until free, several row locks at once, writes flushed.
    program.declare();

    try {
        if (!options.createBridge) throw BridgeError("no hay componente");
        program.g_oapp_com = options.createBridge();
        if (!program.g_oapp_com) throw BridgeError("no hay componente");
    } catch (const std::exception& e) {
        ui.message({std::string("No se puede iniciar Impuesto Predial porque la interface Kelvo "
                                "<-> Python presentó el siguiente error: ") +
                        "\r\n" + e.what(),
                    std::nullopt, Icon::Stop});
        result.exitCode = 1;
        return result;
    }

    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_integrar", std::string("S"));
    registerFunciones(program);

    fs::path programFolder = options.programFolder;
    std::vector<std::string> arguments = options.arguments;
    if ((arguments.empty() || arguments[0].empty()) && options.chooseDataFolder) {
        auto found = findDataFolders(programFolder);
        if (!found.empty()) {
            auto chosen = options.chooseDataFolder(found);
            if (!chosen) {
                result.exitCode = 2;
                return result;
            }
            if (arguments.empty()) arguments.emplace_back();
            arguments[0] = *chosen;
        }
    }
    if (arguments.empty() || arguments[0].empty()) {
        auto found = findDataFolders(programFolder);
        std::string text =
            "Inicie Impuesto Predial con el nombre de la carpeta de datos como primer argumento "
            "(por ejemplo VIG15).";
        if (found.empty()) {
            text += "\r\nNo hay carpetas de datos en " + programFolder.string();
        } else {
            text += "\r\nCarpetas de datos en " + programFolder.string() + ":";
            for (const auto& f : found) text += "\r\n    " + f;
        }
        ui.message({text, kTitle, Icon::Stop});
        result.exitCode = 2;
        return result;
    }
    const std::string& argument = arguments[0];
    // The argument names a folder of the program folder; a path would take the set-up pass and
    // every table somewhere else.
    if (!isPlainName(argument)) {
        ui.message({"La carpeta de datos \"" + argument +
                        "\" no es el nombre de una carpeta dentro de la carpeta del programa " +
                        programFolder.string(),
                    kTitle, Icon::Stop});
        result.exitCode = 2;
        return result;
    }
    program.setFolders(programFolder, argument);
    fs::path data = program.dataFolder();
    std::error_code ec;
    if (!fs::is_directory(data, ec)) {
        ui.message({"No existe la carpeta de datos " + data.string(), kTitle, Icon::Stop});
        result.exitCode = 2;
        return result;
    }
    fs::path defsFolder =
        options.templateDefs.empty() ? programFolder / "defs" : options.templateDefs;
    try {
        result.templates = templates::readTemplateSet(defsFolder);
    } catch (const std::exception& e) {
        ui.message({"No se pueden leer las definiciones de las tablas en " + defsFolder.string() +
                        ":\r\n" + e.what(),
                    kTitle, Icon::Stop});
        result.exitCode = 2;
        return result;
    }

    try {
        if (options.prepareDataFolder) options.prepareDataFolder(programFolder, data);
        if (platform::findInFolder(data, "KVPYTHON.db3").has_value()) {
            std::string folder = program.nuvcamino();
            folder.pop_back();
            program.g_oapp_com->inicializar(folder, program.g__camino());
        }

        TableSet tables(program, result.templates);
        bool setup = !platform::findInFolder(data, "IPMAE.DBF").has_value() ||
                     !platform::findInFolder(data, "IPDIR.DBF").has_value() || arguments.size() > 1;
        if (setup && !tables.setupPass()) {
            result.exitCode = 3;
            return result;
        }

        readParameters(program);
        program.set("g_titulo", std::string("Impuesto Predial"));
        program.set("g_passwo", std::string("IPPASSWO"));
        program.set("g_origen", std::string("Predial"));
        program.set("esprescripcion", false);
        program.set("g_mattempo", std::string());

        program.set("g_empresa",
                    companyName(platform::resolveInFolder(programFolder, "KVCTL.ORG"), argument));

        if (!tables.upgrades()) {
            result.exitCode = 3;
            return result;
        }
        program.set("g_prefusua", SIGPREFIJO(program));
    } catch (const std::exception& e) {
        ui.message({e.what(), std::string("Error"), Icon::Stop});
        result.exitCode = 1;
        return result;
    }
    result.ready = true;
    return result;
}

}  // namespace shell
