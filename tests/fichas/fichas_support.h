#pragma once
// A data folder made from the templates with a small register (properties, their assessed
// values, co-owners, the code tables) and its tags, and a run's program-wide values.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace fichas::testing {

using testsupport::makeTable;
using testsupport::templateDefs;

// An IPMAE row that passes every save check.
inline std::vector<xbase::Value> property(const std::string& codpre, const std::string& cuenta,
                                          const std::string& nombre = "LOTE") {
    std::vector<xbase::Value> row(40);
    row[0] = codpre;
    row[1] = cuenta;
    row[3] = nombre;
    row[4] = "CALLE 1 # 2-3";
    row[5] = "URBANA CENTRO";
    row[7] = 1;
    row[9] = "ESTRATO 3";
    row[10] = "3";
    row[12] = true;
    row[14] = "PEÑA";
    row[15] = "ANA MARÍA";
    row[16] = 1;
    row[17] = 52123456.0;
    row[38] = 1;
    return row;
}

class RegisterFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("fichas_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "VIG13");
        program.setFolders(root, "VIG13");
        program.set("g_periodo", std::string("2013"));
        makeTable(data(), "IPMAE",
                  {property("010100010001000", "A0001", "PRIMERO"),
                   property("010100010002000", "A0002", "SEGUNDO"),
                   property("010100010003000", "A0003", "TERCERO")});
        makeTable(data(), "IPAVALUO",
                  {{"A0001", 2011, 1000000.0},
                   {"A0001", 2012, 1100000.0},
                   {"A0001", 2014, 1300000.0},
                   {"A0002", 2013, 2000000.0},
                   {"A0003", 2013, 3000000.0}});
        makeTable(data(), "IPOTRPRO", {{"010100010001000", "MUÑOZ", "JOSÉ", 1, 7000001.0, "310"}});
        makeTable(data(), "IPTRAIDC", {});
        makeTable(data(), "IPZONAS", {{"01", "URBANA CENTRO"}, {"02", "RURAL"}});
        makeTable(data(), "IPSECTOR", {{"01", "CENTRO"}});
        makeTable(data(), "IPESTRAT", {{"3", "ESTRATO 3"}, {"NOCOB", "NO COBRABLE"}});
        makeTable(data(), "IPTIPPRE", {{"RES", "RESIDENCIAL"}});
        tag();
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void tag() {
        shell::TableSet set(program, templateDefs());
        for (const char* t : {"IPMAE", "IPAVALUO", "IPOTRPRO", "IPTRAIDC", "IPZONAS", "IPESTRAT"})
            set.buildTags(t);
    }
    std::filesystem::path data() const { return root / "VIG13"; }

    std::filesystem::path root;
    desk::ScriptedUi ui;
    shell::Program program{ui};
};

}  // namespace fichas::testing
