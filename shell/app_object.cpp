#include "shell/app_object.h"

#include <algorithm>
#include <set>

#include "platform/folders.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "shell/users.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace shell {

using platform::findInFolder;
using platform::resolveInFolder;

namespace fs = std::filesystem;

void setWorkingDate(Program& program, xbase::Date date) {
    program.set("g_fecha", date);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", date.year());
    program.set("g_periodo", std::string(year));
}

void startWorkingDate(Program& program, xbase::Date today) {
    setWorkingDate(program, today);
    program.set("g_fec_emision", today);
}

namespace {

// The rate tables of the concepts, as upper-case file names.
std::set<std::string> rateTables(const fs::path& data) {
    std::set<std::string> out;
    auto path = findInFolder(data, "IPCONCEP.DBF");
    if (!path) return out;
    try {
        auto t = xbase::Table::open(*path, xbase::OpenMode::ReadOnly);
        int f = t->fieldIndex("codcon");
        if (f < 0) return out;
        for (uint32_t r = 1; r <= t->recordCount(); ++r) {
            std::string code = t->get(r, f).str();
            code.erase(code.find_last_not_of(' ') + 1);
            if (code.empty()) continue;
            std::transform(code.begin(), code.end(), code.begin(), ::toupper);
            for (const char* ext : {".DBF", ".CDX", ".BAK", ".FPT"}) out.insert("IP" + code + ext);
        }
    } catch (const xbase::Error&) {
        // Without the concept list nothing that could be a rate table is deleted.
        out.insert("*");
    }
    return out;
}

}  // namespace

std::vector<fs::path> maintenanceFiles(const fs::path& dataFolder) {
    static const char* patterns[] = {"??00000*.DBF", "??00000*.CDX", "??00000*.BAK",
                                     "???0000*.BAK", "???0000*.DBF", "*.FKY",
                                     "*.BAK",        "??????~?.DBF"};
    std::set<std::string> keep = rateTables(dataFolder);
    bool keepIp = keep.count("*") > 0;
    std::vector<fs::path> out;
    std::set<std::string> taken;
    for (const char* pattern : patterns) {
        for (const fs::path& file : platform::listMatching(dataFolder, pattern)) {
            std::string name = file.filename().string();
            if (taken.count(name) || !fs::is_regular_file(file)) continue;
            std::string upper = name;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            if (keep.count(upper) || (keepIp && upper.rfind("IP", 0) == 0)) continue;
            taken.insert(name);
            out.push_back(dataFolder / name);
        }
    }
    return out;
}

void runMaintenance(Program& program) {
    Ui& ui = program.ui();
    if (!ui.ask("Eliminación de archivos temporales, verifique que no este ninguna terminal "
                "conectada",
                kTitle, Answer::Yes, Icon::Information))
        return;
    for (const fs::path& file : maintenanceFiles(program.dataFolder())) {
        std::error_code ec;
        fs::remove(file, ec);  // a file another program holds stays for the next clean-up
    }
    ui.inform("Proceso terminado", kTitle, Icon::None);
}

void endOfRun(Program& program) {
    BORRATEMPO(program);
}

FirstScreen prepareUsers(Program& program, const std::vector<templates::TemplateDef>& defs) {
    if (!findInFolder(program.dataFolder(), "IPPASSWO.DBF")) {
        TableSet set(program, defs);
        if (!set.createUserTables()) return FirstScreen::Stop;
    }
    try {
        UserTable users(program.dataFolder(), xbase::OpenMode::Shared);
        return users.count() == 0 ? FirstScreen::FirstUser : FirstScreen::Login;
    } catch (const xbase::Error&) {
        // Another workstation's users-and-rights screen holds the table: its login comes later.
        return FirstScreen::Login;
    }
}

}  // namespace shell
