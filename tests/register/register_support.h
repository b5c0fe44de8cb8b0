/*
 * Gives tests a throwaway data folder and a program object that works on it. SetUp builds the
 * folder, declares and sets the program-wide values and fills the small tables; TearDown removes
 * the folder again. Tests act through the program and the scripted Ui, then read the tables back
 * as plain text with column(). Derived fixtures must call this SetUp first, since their own tables
 * go into the folder it creates.
 */
#pragma once
// A data folder made from the templates with a few concepts, liquidation lines, charts and
// priorities, and a run's program-wide values, so the register's rules and screens are tested
// without a start-up.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "register/table_rows.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace reg::testing {

using testsupport::templateDefs;

using Row = std::vector<xbase::Value>;

using testsupport::makeTable;

// The values of one field over the rows not deleted, as text without trailing blanks (numbers
// as whole numbers when they are).
inline std::vector<std::string> column(const std::filesystem::path& folder,
                                       const std::string& table, const std::string& field) {
    auto t = openShared(folder, table);
    const int f = t->fieldIndex(field);
    std::vector<std::string> out;
    for (uint32_t r : liveRows(*t)) {
        // The cast drops a fraction, so 15.5 reads as "15"; a value of none of the three kinds
        // gives "?".
        const xbase::Value v = t->get(r, f);
        if (v.isCharacter())
            out.push_back(rightTrimmed(v.str()));
        else if (v.isNumeric())
            out.push_back(std::to_string(static_cast<long long>(v.num())));
        else if (v.isLogical())
            out.push_back(v.logical() ? "T" : "F");
        else
            out.push_back("?");
    }
    return out;
}

inline std::vector<std::string> texts(const std::vector<desk::Message>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m.text);
    return out;
}

class DataFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart, and clearing the folder first removes
        // what an aborted run left.
        root = std::filesystem::temp_directory_path() /
               ("register_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "VIG15");
        program.declare();
        program.setFolders(root, "VIG15");
        program.set("g_prefusua", std::string("ZZ"));
        shell::registerFunciones(program);
        makeTable(data(), "IPCONCEP",
                  {{"IMPRE", "IMPUESTO PREDIAL", "F", "F", 1, false},
                   {"SOBTA", "SOBRETASA AMBIENTAL", "F", "F", 2, true},
                   {"BOMBE", "SOBRETASA BOMBERIL", "P", "P", 3, true},
                   {"PAZSA", "PAZ Y SALVO", "P", "T", 4, true}});
        makeTable(data(), "IPMLQPRV", {});
        makeTable(data(), "IPPRRIDA", {});
        makeTable(data(), "IPTRAIDC", {});
        makeTable(data(), "IPMAE",
                  {{"010000000001000", "A0001", "", "CASA", "CALLE 1", "URBANA", "CENTRO", 1}});
        // Tests rely on these rows: "1305." is refused as a summary account, 130507 is accepted,
        // and "B" marks the bank account.
        makeTable(data(), "KVMAE",
                  {{"1305.", "DEUDORES"},
                   {"130507", "PREDIAL VIGENCIA ACTUAL"},
                   {"111005", "BANCO NORTE", "B"}});
        makeTable(data(), "KVMAEPRE",
                  {{"1.", "INGRESOS"}, {"1.1.01", "PREDIAL"}, {"09", "OTRO", "X"}});
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path data() const { return root / "VIG15"; }

    std::filesystem::path root;
    desk::ScriptedUi ui;
    // Holds a reference to ui, which must therefore be declared before it, to be built first and
    // destroyed last.
    shell::Program program{ui};
};

}  // namespace reg::testing
