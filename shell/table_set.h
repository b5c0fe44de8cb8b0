#pragma once
// The table set of a data folder: the set-up list copied from the templates of the program
// folder, the template copy `crea_fic`, the reorganise pass (IMP52), the reindex pass with every
// index tag (IMP53), the start-up schema upgrades and the user tables.
//
// A pass checks first that every template it copies exists and that every table it changes can
// be taken in exclusive use; when not, it says which file or table and what was not done, and
// changes nothing.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "templates/template_def.h"
#include "xbase/field.h"

namespace shell {

class Program;

// Adds to a table the fields its template has beyond the table's last one (by position and
// count only), creating the table from the template when it is missing. A table never loses a
// field.
void crea_fic(const std::filesystem::path& templateFile, const std::filesystem::path& table);

// Adds `field` to a table of the data folder that lacks it, taking exclusive use only then and
// without waiting. False when the table could not be taken now (a later call adds it); true when
// the field is there, or the table is missing.
bool addMissingField(const std::filesystem::path& dataFolder, std::string_view table,
                     const xbase::FieldDef& field);

// The thirty-three entries of the set-up list, in order.
const std::vector<std::string>& setupList();
// The tables the reorganise pass brings up to their templates, in order.
const std::vector<std::string>& reorganiseList();
// The tables whose tags the reindex pass builds, in order.
const std::vector<std::string>& tagTables();
// The files the reorganise pass replaces: (program-folder file, data-folder file).
const std::vector<std::pair<std::string, std::string>>& replacedFiles();

// A table that another workstation holds open when exclusive use is needed.
class TableBusy : public std::runtime_error {
  public:
    explicit TableBusy(std::string table)
        : std::runtime_error("table in use: " + table), table_(std::move(table)) {}
    const std::string& table() const { return table_; }

  private:
    std::string table_;
};

class TableSet {
  public:
    // `defs`: the template definitions (the tags of each table come from them).
    TableSet(Program& program, const std::vector<templates::TemplateDef>& defs);

    // The set-up pass: every missing table of the set-up list copied from its template, then
    // the reorganise and reindex passes without asking. False when it stopped with a message.
    bool setupPass();
    // Procesos > "Reorganizar" with `pregunta` true; false after No or a stop.
    bool IMP52(bool pregunta);
    // Procesos > "Reindexar" with `pregunta` true; false after No or a stop.
    bool IMP53(bool pregunta);
    // The four schema upgrades of start-up, in order. False when one stopped with a message.
    bool upgrades();
    // The user tables, when the data folder has no IPPASSWO. False when it stopped.
    bool createUserTables();

    // Builds every tag of a table's template on the table (open in exclusive use by the call).
    void buildTags(const std::string& table);

  private:
    std::filesystem::path templatePath(const std::string& file) const;
    std::filesystem::path tablePath(const std::string& table) const;
    bool templatesPresent(const std::vector<std::string>& files, const std::string& notDone);
    bool tablesFree(const std::vector<std::string>& tables, const std::string& notDone);
    void busy(const std::string& table, const std::string& notDone);
    void indexFailed(const std::exception& e, const std::string& notDone);
    void reorganise();
    bool reindex();
    void replaceTableFiles(const std::string& from, const std::string& to);

    Program& program_;
    const std::vector<templates::TemplateDef>& defs_;
};

}  // namespace shell
