#pragma once
// A data folder holding the small table PREDIOS (one row marked deleted) and a program over it,
// for the table query and the command editor.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/program.h"
#include "shell_support.h"
#include "xbase/table.h"

namespace shell::testing {

class DataFolderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("consulta_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "DATOS");
        program.setFolders(root, "DATOS");
        using xbase::Date;
        using xbase::Value;
        auto t = xbase::Table::create(
            data() / "PREDIOS.DBF",
            {xbase::makeField("CODPRE", 'C', 10), xbase::makeField("NOMBRE", 'C', 20),
             xbase::makeField("AVALUO", 'N', 12, 2), xbase::makeField("FECHA", 'D'),
             xbase::makeField("ACTIVO", 'L')});
        t->append({Value("0001"), Value("Peña"), Value(1500.5), Value(Date::fromYmd(2015, 3, 31)),
                   Value(true)});
        t->append({Value("0002"), Value("Ruiz"), Value(800), Value(Date{}), Value(true)});
        const uint32_t gone = t->append({Value("0003"), Value("Borrado"), Value(9000),
                                         Value(Date::fromYmd(2014, 1, 2)), Value(true)});
        t->setDeleted(gone, true);
        t->append({Value("0004"), Value("Gómez"), Value(2500), Value(Date::fromYmd(2016, 7, 1)),
                   Value(false)});
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path data() const { return root / "DATOS"; }

    static std::string bytesOf(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Every row of a table in record order; `deleted` receives the deleted marks.
    static std::vector<std::vector<xbase::Value>> rowsOf(const std::filesystem::path& file,
                                                         std::vector<bool>* deleted = nullptr) {
        auto t = xbase::Table::open(file, xbase::OpenMode::ReadOnly);
        std::vector<std::vector<xbase::Value>> rows;
        for (uint32_t r = 1; r <= t->recordCount(); ++r) {
            rows.push_back(t->getRow(r));
            if (deleted) deleted->push_back(t->isDeleted(r));
        }
        return rows;
    }

    std::filesystem::path root;
    RecordingUi ui;
    Program program{ui};
};

}  // namespace shell::testing
