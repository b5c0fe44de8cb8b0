// The suite stand-ins: the component's collection-file reading and the reference tables.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "suite/bridge.h"
#include "suite/reference_tables.h"
#include "xbase/table.h"

namespace suite {
namespace {

namespace fs = std::filesystem;

class SuiteFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("suite_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "VIG15");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

std::string detail(const std::string& reference, const std::string& cents) {
    std::string line = "06" + std::string(48 - reference.size(), '0') + reference +
                       std::string(14 - cents.size(), '0') + cents;
    return line + std::string(162 - line.size(), ' ');
}

TEST_F(SuiteFolder, CollectionFileReadsIntoOneTriplePerPaidLine) {
    fs::path file = root / "recaudo.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "01"
            << "8001972684"
            << "20150310" << std::string(142, ' ') << "\r\n";
        out << "05" << std::string(160, ' ') << "\r\n";
        out << detail("10100010001000", "12345600") << "\r\n";
        out << detail("A0002", "50") << "\r\n";
        out << detail("123456789012345678", "100") << "\r\n";
        out << "08" << std::string(160, ' ') << "\r\n";
        out << "09" << std::string(160, ' ') << "\r\n";
    }
    NativeBridge bridge;
    EXPECT_EQ(bridge.Formato("asobancaria_predial", "[\"" + file.string() + "\"]"),
              "[[010100010001000,123456,20150310],[0000000000A0002,0.50,20150310],"
              "[123456789012345678,1,20150310]]");
    EXPECT_THROW(bridge.Formato("otra", "[]"), BridgeError);
    EXPECT_THROW(bridge.Formato("asobancaria_predial", "[\"" + (root / "no").string() + "\"]"),
                 BridgeError);
    bridge.inicializar("/prog", "VIG15");
    EXPECT_EQ(bridge.programFolder, "/prog");
    EXPECT_EQ(parseArgumentList("[\"a b\",\"c\"]"), (std::vector<std::string>{"a b", "c"}));
}

TEST_F(SuiteFolder, CollectionFileNamesEveryMalformedLineInOneError) {
    fs::path file = root / "malo.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << detail("10100010001000", "100") << "\n";  // before any header
        out << "01"
            << "8001972684"
            << "20150310" << std::string(142, ' ') << "\n";
        out << "06" << std::string(48, '0') << std::string(14, '0') << "\n";  // no reference
        out << detail("10100010001000", "12A") << "\n";
        out << detail("10100010001000", "100") << "\n";
    }
    NativeBridge bridge;
    try {
        bridge.Formato("asobancaria_predial", "[\"" + file.string() + "\"]");
        FAIL() << "no error";
    } catch (const BridgeError& e) {
        std::string text = e.what();
        for (const char* part : {"Línea 1: registro de detalle sin encabezado",
                                 "Línea 3: referencia vacía", "Línea 4: valor inválido"})
            EXPECT_NE(text.find(part), std::string::npos) << text;
        EXPECT_EQ(text.find("Línea 5"), std::string::npos) << text;
    }
}

TEST_F(SuiteFolder, ReferenceTablesHoldTheFieldsTheSystemReads) {
    fs::path program = IP_PROGRAM_DIR;
    placeReferenceTables(program, root / "VIG15");
    struct Case {
        const char* table;
        std::vector<const char*> fields;
    } cases[] = {{"KVMAE", {"codigo", "nombre", "aplica"}},
                 {"KVMAEPRE", {"codigo", "palabras", "aplica"}},
                 {"KVBANCO", {"nombre", "nro_banco"}},
                 {"KVINTPRE", {"CONTA_PART", "CONTA_CO2", "CONTA_CO3"}},
                 {"KVDIR", {"CLAVE", "NOMBRE", "DIREC4"}}};
    for (const auto& c : cases) {
        auto t = xbase::Table::open(root / "VIG15" / (std::string(c.table) + ".DBF"));
        for (const char* f : c.fields) EXPECT_TRUE(t->hasField(f)) << c.table << "." << f;
    }
    // An existing table stays as it is.
    xbase::Table::open(root / "VIG15" / "KVBANCO.DBF")->append({xbase::Value("Banco")});
    placeReferenceTables(program, root / "VIG15");
    EXPECT_EQ(xbase::Table::open(root / "VIG15" / "KVBANCO.DBF")->recordCount(), 1u);
}

}  // namespace
}  // namespace suite
