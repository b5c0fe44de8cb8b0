#include "shell/app_object.h"

#include <algorithm>
#include <set>

#include "platform/folders.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "shell/users.h"
#include "templates/tables.h"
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
        int f = t->fieldIndex(templates::IPCONCEP::codcon);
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

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// A working table of some run: two prefix letters, "00000", the running number; with its memo,
// index and backup files.
bool isWorkingFile(const std::string& upper) {
    size_t dot = upper.rfind('.');
    if (dot == std::string::npos) return false;
    std::string stem = upper.substr(0, dot), ext = upper.substr(dot + 1);
    if (ext != "DBF" && ext != "FPT" && ext != "CDX" && ext != "BAK") return false;
    if (stem.size() < 8 || !isLetter(stem[0]) || !isLetter(stem[1])) return false;
    if (stem.compare(2, 5, "00000") != 0) return false;
    return std::all_of(stem.begin() + 7, stem.end(), isDigit);
}

}  // namespace

std::vector<fs::path> maintenanceFiles(const fs::path& dataFolder) {
    // Only what this system leaves behind: the working tables of every run and the backups.
    // The suite's tables that share the folder (month files, key files, its own temporaries)
    // are not the system's to delete, whatever their names look like.
    std::set<std::string> keep = rateTables(dataFolder);
    bool keepIp = keep.count("*") > 0;
    std::vector<fs::path> working, backups;
    std::error_code ec;
    for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        if (keep.count(upper) || (keepIp && upper.rfind("IP", 0) == 0)) continue;
        if (isWorkingFile(upper))
            working.push_back(dataFolder / name);
        else if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".BAK") == 0)
            backups.push_back(dataFolder / name);
    }
    std::sort(working.begin(), working.end());
    std::sort(backups.begin(), backups.end());
    working.insert(working.end(), backups.begin(), backups.end());
    return working;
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
