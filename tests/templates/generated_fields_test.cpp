// The generated field constants against the tables the build wrote from the same definitions,
// and the look-up of a constant's field in a table whose order differs from its template's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "templates/tables.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

TEST(GeneratedFields, EveryConstantNamesItsFieldAtItsPositionInTheBuiltTable) {
    EXPECT_GE(std::size(templates::kAllTemplates), 50u);
    for (const templates::TemplateFields& t : templates::kAllTemplates) {
        auto table = xbase::Table::open(fs::path(IP_PROGRAM_DIR) / std::string(t.file),
                                        xbase::OpenMode::ReadOnly);
        ASSERT_EQ(t.fields.size(), table->fields().size()) << t.file;
        for (size_t i = 0; i < t.fields.size(); ++i) {
            EXPECT_EQ(t.fields[i].index, static_cast<int>(i)) << t.file;
            EXPECT_EQ(t.fields[i].name, table->fields()[i].name) << t.file;
        }
    }
    // Spot checks of names as code uses them.
    EXPECT_EQ(templates::IPPARAME::redgnral.index, 0);
    EXPECT_EQ(templates::IPMAE::kTemplate, "IPMAE.ORG");
    EXPECT_EQ(std::string_view(templates::IPCONCEP::codcon), "CODCON");
}

TEST(GeneratedFields, AFieldOutOfItsTemplatePlaceIsFoundByName) {
    fs::path dir = fs::temp_directory_path() / ("fields_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // An older register: the upgrade's fields added at the end, another field missing.
    xbase::FieldList fields = {xbase::makeField("cuentapre", 'C', 5),
                               xbase::makeField("digveri", 'N', 1)};
    auto t = xbase::Table::create(dir / "IPMAE.DBF", fields);
    EXPECT_EQ(templates::fieldIn(*t, templates::IPMAE::cuentapre), 0);
    EXPECT_NE(templates::IPMAE::digveri.index, 1);
    EXPECT_EQ(templates::fieldIn(*t, templates::IPMAE::digveri), 1);
    EXPECT_EQ(templates::fieldIn(*t, templates::IPMAE::persona), -1);
    t.reset();
    fs::remove_all(dir);
}

}  // namespace
