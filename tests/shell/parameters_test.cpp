// The typed parameters: the declared set against the template it is read from, a real row read
// with its types, the one locked update of the shared row, and the settings files with their
// defaults.

#include "shell/parameters.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/startup.h"
#include "shell_support.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace shell::testing {
namespace {

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Table;
using xbase::Value;

char typeLetter(double) {
    return 'N';
}
char typeLetter(const std::string&) {
    return 'C';
}
char typeLetter(const Date&) {
    return 'D';
}

std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

class ParametersTest : public FolderFixture {
  protected:
    void SetUp() override {
        FolderFixture::SetUp();
        Table::copyFiles(programDir / "IPPARAME.ORG", data() / "IPPARAME.DBF");
    }
    void put(const char* field, const Value& v) {
        auto t = Table::open(data() / "IPPARAME.DBF");
        t->put(1, t->fieldIndex(field), v);
    }
    Value stored(const char* field) {
        auto t = Table::open(data() / "IPPARAME.DBF");
        return t->get(1, t->fieldIndex(field));
    }
};

TEST_F(ParametersTest, EveryFieldOfTheTemplateIsDeclaredWithItsTypeAndStartingValue) {
    const templates::TemplateDef* def = templates::findTable(templateDefs(), "IPPARAME");
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->rows.size(), 1u);
    ParameterRecord p;
    int declared = 0;
#define IP_CHECK(name, kind, dflt, global)                                                \
    {                                                                                     \
        ++declared;                                                                       \
        int i = def->fieldIndex(#name);                                                   \
        ASSERT_GE(i, 0) << #name;                                                         \
        EXPECT_EQ(def->fields[static_cast<size_t>(i)].type, typeLetter(p.name)) << #name; \
        Value start = def->rows.front()[static_cast<size_t>(i)];                          \
        if (start.isCharacter()) start = Value(rtrim(start.str()));                       \
        EXPECT_EQ(start, Value(p.name)) << #name;                                         \
    }
    IP_PARAMETER_RECORD(IP_CHECK)
#undef IP_CHECK
    EXPECT_EQ(declared, static_cast<int>(def->fields.size()));
}

TEST_F(ParametersTest, ARealRowIsReadWithItsTypesAndPublishedUnderTheProgramWideNames) {
    put("redgnral", Value(-3));
    put("redlqdar", Value(-2));
    put("codprscrp", Value("2105"));
    put("fec_extemp", Value(Date::fromYmd(2015, 4, 1)));
    put("porcenta", Value(12.5));
    put("sobta", Value(2));
    put("estapaz", Value("PZ07"));
    ParameterRecord p = ParameterRecord::read(data());
    EXPECT_EQ(p.redgnral, -3);
    EXPECT_EQ(p.redlqdar, -2);
    EXPECT_EQ(rtrim(p.codprscrp), "2105");
    EXPECT_EQ(p.fec_extemp, Date::fromYmd(2015, 4, 1));
    EXPECT_EQ(p.porcenta, 12.5);
    EXPECT_EQ(p.sobta, kSurchargeInterest);
    EXPECT_EQ(rtrim(p.estapaz), "PZ07");
    EXPECT_EQ(p.fechaliq, kInterestFromDueDate);  // the template's, untouched

    program.setParameters(p);
    EXPECT_EQ(program.number("g_redondeo"), -3);
    EXPECT_EQ(program.number("g_liqredondeo"), -2);
    EXPECT_EQ(rtrim(program.text("g_prescripcion")), "2105");
    EXPECT_EQ(program.date("g_fec_extemp"), Date::fromYmd(2015, 4, 1));
    EXPECT_EQ(program.number("g_porcenta"), 12.5);
    // Values without a program-wide name publish nothing.
    EXPECT_EQ(program.get("pazval"), nullptr);
    EXPECT_EQ(program.get("anodscto"), nullptr);
}

TEST_F(ParametersTest, BlankValuesReadAsTheTableHoldsThemAndMissingOnesAsDefaults) {
    put("fechaliq", Value(xbase::Null{}));
    put("fec_extemp", Value(Date{}));
    EXPECT_EQ(ParameterRecord::read(data()).fechaliq, 0);  // a blank number is 0
    EXPECT_TRUE(ParameterRecord::read(data()).fec_extemp.empty());

    // An older record without `anodscto` and without rows: defaults throughout.
    {
        auto t = Table::open(data() / "IPPARAME.DBF", xbase::OpenMode::Exclusive);
        t->dropFields({"anodscto"});
        t->zap();
    }
    ParameterRecord p = ParameterRecord::read(data());
    EXPECT_EQ(p.fechaliq, 2);
    EXPECT_EQ(p.liqinteres, 1);
    EXPECT_EQ(p.anodscto, 0);
    EXPECT_THROW(ParameterRecord::read(data() / "nada"), xbase::Error);
}

TEST_F(ParametersTest, AnUpdateChangesOnlyItsFieldsOfTheSharedRow) {
    ParameterRecord mine = ParameterRecord::read(data());
    // Another workstation changes the percentage after this one read the row.
    put("porcenta", Value(30));
    ParameterRecord written = ParameterRecord::update(data(), [](ParameterRecord& p) {
        p.redgnral = static_cast<double>(Rounding::Cien);
        p.redlqdar = static_cast<double>(Rounding::Cien);
    });
    EXPECT_EQ(stored("redgnral").num(), -2);
    EXPECT_EQ(stored("redlqdar").num(), -2);
    EXPECT_EQ(stored("porcenta").num(), 30);  // not put back to what `mine` read
    EXPECT_EQ(written.porcenta, 30);
    EXPECT_EQ(mine.porcenta, 0);
    EXPECT_EQ(Table::open(data() / "IPPARAME.DBF")->recordCount(), 1u);

    // A record emptied by hand gets its one row back, defaults and the change.
    Table::open(data() / "IPPARAME.DBF", xbase::OpenMode::Exclusive)->zap();
    ParameterRecord::update(data(), [](ParameterRecord& p) { p.sobta = 2; });
    EXPECT_EQ(Table::open(data() / "IPPARAME.DBF")->recordCount(), 1u);
    EXPECT_EQ(stored("sobta").num(), 2);
    EXPECT_EQ(stored("fechaliq").num(), 2);
    EXPECT_EQ(stored("validar").num(), 1);
}

TEST_F(ParametersTest, StartUpFillsTheRunsParameters) {
    put("redgnral", Value(-1));
    readParameters(program);
    EXPECT_EQ(program.parameters().redgnral, -1);
    EXPECT_EQ(program.number("g_redondeo"), -1);
}

TEST_F(ParametersTest, SettingsFilesGiveTheirDefaultsUntilSavedAndKeepTheirTypes) {
    // Without the files.
    EXPECT_FALSE(AuxiConcepto::exists(data()));
    EXPECT_EQ(AuxiConcepto::load(data()).AUXCONCEP, std::string(50, ' '));
    EXPECT_EQ(NomFact::load(data()).g_nomfact, " ");
    EXPECT_EQ(NomRepor::load(data()).G_NOMREPORTE, "MODELO" + std::string(13, ' '));
    EXPECT_EQ(PagaEn::load(data()).G_PAGAEN, std::string(40, ' '));
    EXPECT_EQ(AmpAux::load(data()).VARAUX7T, 150);
    IcConfig c = IcConfig::load(data());
    EXPECT_EQ(c.g_ConseRpt, 1);
    EXPECT_TRUE(c.g_FecRpt.empty());

    c.g_Municipio = "SAN ROQUE";
    c.g_FecRpt = Date::fromYmd(2015, 6, 30);
    c.g_ConseRpt = 41;
    c.save(data());
    EXPECT_TRUE(IcConfig::exists(data()));
    IcConfig back = IcConfig::load(data());
    EXPECT_EQ(back.g_Municipio, "SAN ROQUE");
    EXPECT_EQ(back.g_FecRpt, Date::fromYmd(2015, 6, 30));
    EXPECT_EQ(back.g_ConseRpt, 41);
    EXPECT_EQ(back.g_recibo, "");

    back.publish(program);
    EXPECT_EQ(program.text("g_Municipio"), "SAN ROQUE");
    EXPECT_EQ(program.number("g_ConseRpt"), 41);

    // Another letter case of the file is the same file; a value of another type is the default.
    {
        std::ofstream f(data() / "AUXICONCEPTO.mem");
        f << "AUXCONCEP N 12\n";
    }
    EXPECT_EQ(AuxiConcepto::load(data()).AUXCONCEP, std::string(50, ' '));
    {
        std::ofstream f(data() / "AUXICONCEPTO.mem");
        f << "auxconcep C \"IMPRE,CAS\"\n";
    }
    EXPECT_EQ(AuxiConcepto::load(data()).AUXCONCEP, "IMPRE,CAS");
}

}  // namespace
}  // namespace shell::testing
