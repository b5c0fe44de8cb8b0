#pragma once
// Start-up of the system (`Varzo_app`): run settings, program-wide values, the bridge object,
// the folders, the set-up pass, the parameters, the company name, the schema upgrades and the
// run prefix. It ends with the tables ready; the application object takes over from there.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.h"
#include "templates/template_def.h"

namespace shell {

class Program;

struct StartupOptions {
    std::filesystem::path programFolder;  // the folder current when the system starts
    std::vector<std::string> arguments;   // the command line, without the program's name
    BridgeFactory createBridge;
    // The template definitions (tags of each table); empty: the folder "defs" of the program
    // folder.
    std::filesystem::path templateDefs;
    // Offered the data folders found when no name was given; returns the one chosen, or
    // nothing to end. Empty: the folders are listed in a message and the system ends.
    std::function<std::optional<std::string>(const std::vector<std::string>& folders)>
        chooseDataFolder;
    // Run once the data folder is known to exist, before anything reads it: a build without the
    // office suite places the suite's reference tables there.
    std::function<void(const std::filesystem::path& programFolder,
                       const std::filesystem::path& dataFolder)>
        prepareDataFolder;
};

struct StartupResult {
    bool ready = false;  // the run goes on to the application object
    int exitCode = 0;
    std::vector<templates::TemplateDef> templates;
};

StartupResult Varzo_app(Program& program, const StartupOptions& options);

// Sub-folders of the program folder that hold a data folder's tables (IPMAE.DBF), by name.
std::vector<std::string> findDataFolders(const std::filesystem::path& programFolder);

// The company name of a data folder from the suite's company table KVCTL.ORG: the `empresa` of
// the first row whose `camino` is the upper-cased name, with or without a trailing backslash;
// the name as given when no row matches or the table is missing.
std::string companyName(const std::filesystem::path& kvctl, const std::string& dataName);

// Reads the first row of IPPARAME into the run's parameters and their program-wide values.
void readParameters(Program& program);

}  // namespace shell
