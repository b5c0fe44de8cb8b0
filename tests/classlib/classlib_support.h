/*
 * Gives each test a throwaway data folder and stands in for the screens that a look-up writes to.
 * The fixture fills the folder before the test body, points the program at it and deletes it
 * afterwards, with the protocol working on that same program. On the other side, a map plays the
 * controls: a test declares them with set, runs the look-up, and compares what get, written or
 * rowFields then hold. Paths are brought to one normal form on the way in and out, and a path that
 * was never declared behaves as a control that does not exist.
 */
#pragma once
// A data folder made from the templates with a few cash boxes, cards, deposit banks, the suite's
// banks and charts, and concepts; a run's program-wide values; and targets held in a map, so
// the look-up rules are tested without windows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "classlib/protocol.h"
#include "classlib/targets.h"
#include "desk/scripted_ui.h"
#include "shell/program.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace classlib::testing {

using testsupport::makeTable;
using testsupport::templateDefs;

class DataFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run in parallel out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() /
               ("classlib_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left under the same name.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "VIG15");
        program.setFolders(root, "VIG15");
        // A leading "*" adds one value in front of the row's columns and marks the row as deleted,
        // as for T9 here.
        makeTable(data(), "IPEBADE",
                  {{"FE", "01", "CAJA PRINCIPAL"},
                   {"TJ", "T1", "TARJETA CREDITO BANCO NORTE"},
                   {"FE", "02", "CAJA BANCO NORTE"},
                   {"DP", "D1", "BANCO DEL SUR DEPOSITOS"},
                   {"TJ", "T2", "TARJETA DEBITO BANCO SUR"},
                   {"*", "TJ", "T9", "TARJETA BORRADA"}});
        makeTable(data(), "KVBANCO", {{"BANCO NORTE", "001"}, {"BANCO SUR", "002"}});
        makeTable(data(), "IPCONCEP",
                  {{"IMPRE", "IMPUESTO PREDIAL"},
                   {"SOBTA", "SOBRETASA AMBIENTAL"},
                   {"*", "VIEJO", "CONCEPTO BORRADO"},
                   {"BOMB", "SOBRETASA BOMBERIL"}});
        // The codes are not in order, so a list that shows them sorted must have sorted them
        // itself.
        makeTable(data(), "KVMAE",
                  {{"1305.", "DEUDORES"},
                   {"130507", "IMPUESTO PREDIAL VIGENCIA ACTUAL"},
                   {"1110.", "BANCOS", "B"},
                   {"111005", "Banco Norte corriente", "B"},
                   {"130510", "Impuesto predial vigencia anterior"},
                   {"4105", "INGRESOS TRIBUTARIOS"}});
        makeTable(data(), "KVMAEPRE",
                  {{"0102", "PREDIAL ANTERIOR"}, {"0101", "PREDIAL ACTUAL"}, {"09", "OTRO", "X"}});
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path data() const { return root / "VIG15"; }

    std::filesystem::path root;
    desk::ScriptedUi ui;
    // Declaration order matters: the program is built on ui and the protocol on the program, and
    // members are constructed in the order they are declared.
    shell::Program program{ui};
    Protocol protocol{program};
};

// Control paths held in a map by their upper-cased text, variables in the program.
class MapTargets : public ProgramTargets {
  public:
    explicit MapTargets(shell::Program& program) : ProgramTargets(program) {}

    void set(const std::string& path, const std::string& text) { values[key(path)] = text; }
    std::string get(const std::string& path) const {
        auto it = values.find(key(path));
        // "<unset>" tells a control that was never declared from one that is empty.
        return it == values.end() ? "<unset>" : it->second;
    }
    bool writeRowField(std::string_view grid, std::string_view field,
                       std::string_view text) override {
        // With no row open the field is refused and nothing is recorded.
        if (!rowOpen) return false;
        rowFields[key(std::string(grid) + "." + std::string(field))] = std::string(text);
        return true;
    }

    std::map<std::string, std::string> values;     // the controls that exist
    std::map<std::string, std::string> rowFields;  // fields written through a grid's row
    std::vector<std::string> written;              // paths written, in order
    // Set it to false to play a grid that has no row to write into.
    bool rowOpen = true;

  protected:
    // A cell path ("…column3") and its text-box form ("…column3.text1.value") are one target.
    static std::string key(const std::string& path) {
        // For example, "frmcaptusaldo.grid1.column2" becomes FRMCAPTUSALDO.GRID1.COLUMN2.
        // Variables and texts that do not parse are upper-cased whole, and column 0 stands for no
        // column.
        auto t = parseTarget(path);
        if (!t || t->isVariable()) return xbase::upperText(path);
        std::string k = t->screen;
        for (const auto& c : t->controls) k += "." + c;
        if (t->column) k += ".COLUMN" + std::to_string(t->column);
        return xbase::upperText(k);
    }
    std::optional<std::string> readControl(const TargetPath& path) override {
        auto it = values.find(key(pathText(path)));
        // A missing control gives nothing, which differs from the empty text of an existing one.
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool writeControl(const TargetPath& path, std::string_view text) override {
        auto it = values.find(key(pathText(path)));
        // The map does not grow here, so a write to an undeclared path is reported as failed
        // instead of passing unnoticed.
        if (it == values.end()) return false;
        it->second = std::string(text);
        written.push_back(it->first);
        return true;
    }
    // Turns a parsed path back into text, so that reads and writes pass through the same key as
    // set and get.
    static std::string pathText(const TargetPath& t) {
        std::string p = t.screen;
        for (const auto& c : t.controls) p += "." + c;
        if (t.column) p += ".column" + std::to_string(t.column);
        return p;
    }
};

}  // namespace classlib::testing
