#pragma once
// A program folder with every template and a copy of the transfer stand-in, a data folder VIG15
// with the staging, payer, property and suite tables and the month files of March; a scripted
// Ui; helpers to read a table back with Python's dbfread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "posting/accounting_line.h"
#include "posting/ledger_row.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace posting::testing {

namespace fs = std::filesystem;

using testsupport::capture;
using testsupport::dbfRows;
using testsupport::templateDefs;

class PostingFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("posting_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        programDir = root / "prog";
        fs::create_directories(programDir / "VIG15");
        for (const auto& def : templateDefs()) templates::writeTemplate(def, programDir);
        for (const char* t :
             {"IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR", "IPMAE", "IPTRAIDC", "IPMLQPRV"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        suite::placeReferenceTables(programDir, data());
        suite::openMonth(programDir, data(), "03", suite::Flavour::Win);
        program.declare();
        program.setFolders(programDir, "VIG15");
        program.set("g_versionnuv", std::string("WIN"));
        program.set("g_origen", std::string("Predial"));
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path data() const { return programDir / "VIG15"; }

    // Puts the transfer stand-in in the program folder under `name` (a copy, so that its log
    // lands in this folder).
    void installStandIn(const std::string& name = "MELSAK.EXE") {
        fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / name,
                      fs::copy_options::overwrite_existing);
    }
    // A program of the given shell text under `name`.
    void installScript(const std::string& name, const std::string& body) {
        fs::path p = programDir / name;
        FILE* f = std::fopen(p.c_str(), "w");
        std::fputs(("#!/bin/sh\n" + body + "\n").c_str(), f);
        std::fclose(f);
        fs::permissions(p, fs::perms::owner_all);
    }

    // A property of IPMAE.
    void addProperty(const std::string& account, const std::string& name,
                     const std::string& nombres, const std::string& apellidos, double ide) {
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("cuentapre"), xbase::Value(account));
        t->put(r, t->fieldIndex("codpre"), xbase::Value("0101" + account));
        t->put(r, t->fieldIndex("nombre_pre"), xbase::Value(name));
        t->put(r, t->fieldIndex("nombres"), xbase::Value(nombres));
        t->put(r, t->fieldIndex("apellidos"), xbase::Value(apellidos));
        t->put(r, t->fieldIndex("direccion"), xbase::Value("Calle 5 # 4-32"));
        t->put(r, t->fieldIndex("telefono1"), xbase::Value("3124567"));
        t->put(r, t->fieldIndex("numero_ide"), xbase::Value(ide));
    }

    uint32_t visible(const std::string& table) { return testsupport::visibleRows(data() / table); }

    fs::path root, programDir;
    desk::ScriptedUi ui;
    shell::Program program{ui};
};

}  // namespace posting::testing
