// The general parameters without screens: the list and its codes, the rounding choices, the
// discount check, storing the record with and without applying it, the first numbers with the
// voucher-pool seed, the cash-box account test, the certificate numbering and the receipt
// program's choice of layout.

#include <gtest/gtest.h>

#include "param_support.h"
#include "register/general_params.h"
#include "register/numbering_params.h"
#include "register/settings_params.h"
#include "xbase/error.h"

namespace reg::testing {

namespace fs = std::filesystem;
using desk::Icon;

// Exercises the parameter functions directly and then reads back the places that can disagree: the
// stored record through row(), the parameters the running program holds, and its g_ globals.
// Number tables are read as whole columns, so an unexpected extra row fails a test just as a wrong
// value does. Messages are recorded by ui and checked for text and icon, and in places for their
// absence. Within several tests the steps build on each other, with later expectations resting on
// rows and pools left by earlier calls, so those calls cannot be reordered.
class ParamRules : public ParamFixture {};

TEST_F(ParamRules, TheListComesFromTheProgramFolderAndEachCodeChoosesItsScreen) {
    const auto list = readParamList(root);
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(list.front().descripcio, "Redondeos");
    EXPECT_EQ(list.front().codigo, "ROUND");
    EXPECT_EQ(list[12].descripcio, "Campos Auxiliares");
    EXPECT_EQ(list[12].codigo, "CAUXI");
    // The copy in the data folder is not what the list reads.
    EXPECT_THROW(readParamList(data()), xbase::Error);

    // Codes match whatever their case and surrounding blanks, as "prsde" and " ANUDE " show. A
    // code without a screen gives None, the same answer as an empty one.
    const std::pair<const char*, ParamScreen> codes[] = {
        {"ROUND", ParamScreen::Redondeo},    {"prsde", ParamScreen::Prescripcion},
        {" ANUDE ", ParamScreen::Anulacion}, {"CAUXI", ParamScreen::Auxiliares},
        {"INFOR", ParamScreen::Recibo},      {"PAZSA", ParamScreen::ConseSalvo},
        {"NOPRE", ParamScreen::Preview},     {"PAREC", ParamScreen::None},
        {"EXTEM", ParamScreen::None},        {"", ParamScreen::None},
    };
    for (const auto& [code, screen] : codes) EXPECT_EQ(paramScreen(code), screen) << code;
}

TEST_F(ParamRules, RoundingChoicesAreDecimalsWithTheirOwnDefaults) {
    // The numbers are decimal places, so -3 rounds 12345 to 12000. The two functions differ only
    // when the text is empty or unknown: the general rounding falls back to 0, whole pesos, and
    // the liquidation to -3, thousands.
    struct Case {
        const char* shown;
        double general, liquidation;
    } cases[] = {
        {"A miles", -3, -3}, {"A cien", -2, -2}, {"A diez", -1, -1},
        {"Al peso", 0, 0},   {"", 0, -3},        {"A millon", 0, -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generalRounding(c.shown), c.general) << c.shown;
        EXPECT_EQ(liquidationRounding(c.shown), c.liquidation) << c.shown;
    }
    EXPECT_EQ(roundingChoiceOf(0), "Al peso");
    EXPECT_EQ(roundingChoiceOf(-2), "A cien");
    // A number that matches no choice gives an empty text, which does not convert back to 2: read
    // again it would become 0 for the general rounding and -3 for the liquidation.
    EXPECT_EQ(roundingChoiceOf(2), "");
}

TEST_F(ParamRules, TheDiscountCheckKeepsValidValuesAndPutsBackTheOpeningOnes) {
    // The values held before the edit. A refusal brings back all three together, not just the one
    // that failed.
    const Discount opened{1, 20, 2014};
    struct Case {
        Discount shown;
        Discount stored;
        bool refused;
    } cases[] = {
        {{1, 15, 2015}, {1, 15, 2015}, false},  // the working year is the last allowed
        {{1, 100, 2010}, {1, 100, 2010}, false},
        {{1, 150, 2014}, opened, true},
        {{1, 10, 2016}, opened, true},  // after the working year
        {{1, 0, 2014}, opened, true},
        {{1, 10, 0}, opened, true},
        {{1, -5, 2014}, opened, true},
        {{2, 150, 2099}, {2, 0, 0}, false},  // "No": nothing tested, both 0
    };
    for (const Case& c : cases) {
        // With 2015 as the working year, {1, 10, 2016} fails on its year alone, yet its valid 10
        // is dropped as well and stored comes back as {1, 20, 2014}.
        const DiscountCheck r = checkDiscount(c.shown, opened, 2015);
        EXPECT_EQ(r.stored, c.stored) << c.shown.porcenta << " " << c.shown.anodscto;
        EXPECT_EQ(r.refused, c.refused) << c.shown.porcenta << " " << c.shown.anodscto;
    }
}

TEST_F(ParamRules, AStoredValueReachesTheRunOnlyWhenApplied) {
    storeParameters(
        program, [](shell::ParameterRecord& p) { p.validar = 2; }, false);
    // With false as the last argument only the record changes: the row holds 2 while the run and
    // its global stay at 1.
    EXPECT_EQ(row().validar, 2);
    EXPECT_EQ(program.parameters().validar, 1);
    EXPECT_EQ(global("g_validar"), 1);

    // Applying one change leaves the others this workstation holds as they were.
    storeParameters(
        program, [](shell::ParameterRecord& p) { p.redgnral = -2; }, true);
    EXPECT_EQ(row().redgnral, -2);
    EXPECT_EQ(program.parameters().redgnral, -2);
    EXPECT_EQ(global("g_redondeo"), -2);
    // The row still carries the 2 stored earlier. Copying the whole record into the run while
    // applying redgnral would turn this 1 into 2.
    EXPECT_EQ(program.parameters().validar, 1);
    EXPECT_EQ(global("g_validar"), 1);
}

TEST_F(ParamRules, SavingFirstNumbersInsertsTheYearOnceAndSeedsThePoolOnce) {
    // Reading a year that has no row gives an empty result and must not create the pool table; the
    // first save does that.
    EXPECT_FALSE(readFirstNumbers(data(), "2015"));
    EXPECT_FALSE(fs::exists(data() / "IPCONSE.DBF"));
    // The three numbers go to numfc, numnc and numin in that order, and the third also seeds the
    // pool. Blanks around a number are trimmed before it is stored.
    EXPECT_TRUE(saveFirstNumbers(data(), "2015", {" IP000010 ", "IP000020", "IP000001"}, ui));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(column(data(), "IPCONSEC", "periodo"), std::vector<std::string>{"2015"});
    EXPECT_EQ(column(data(), "IPCONSEC", "numfc"), std::vector<std::string>{"IP000010"});
    EXPECT_EQ(column(data(), "IPCONSE", "numerocon"), std::vector<std::string>{"IP000001"});
    EXPECT_EQ(column(data(), "IPCONSE", "estado"), std::vector<std::string>{"E"});

    // Again, without a bill number: the same row, and the pool is not seeded twice.
    EXPECT_TRUE(saveFirstNumbers(data(), "2015", {"", "IP000030", "IP000040"}, ui));
    // An empty number overwrites the one stored before, so IP000010 is gone after this save.
    EXPECT_EQ(column(data(), "IPCONSEC", "numfc"), std::vector<std::string>{""});
    EXPECT_EQ(column(data(), "IPCONSEC", "numnc"), std::vector<std::string>{"IP000030"});
    EXPECT_EQ(column(data(), "IPCONSE", "numerocon"), std::vector<std::string>{"IP000001"});
    // The notice about the existing pool is information only: the save still returns true and the
    // year's row is updated.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().text, "Ya fue parametrizado el Número de comprobante de ingreso");
    EXPECT_EQ(ui.lastMessage().icon, Icon::Information);
    EXPECT_EQ(ui.lastMessage().title, desk::kTitle);

    // Another year gets its own row.
    EXPECT_TRUE(saveFirstNumbers(data(), "2016", {"IP000100", "", ""}, ui));
    EXPECT_EQ(column(data(), "IPCONSEC", "periodo"), (std::vector<std::string>{"2015", "2016"}));
    const auto y2015 = readFirstNumbers(data(), "2015");
    ASSERT_TRUE(y2015);
    // The year's row took IP000040 from the second save although the pool kept IP000001, so the
    // two can differ.
    EXPECT_EQ(y2015->numin, "IP000040");
}

TEST_F(ParamRules, APoolSeededWithAnotherNumberMarksItUsed) {
    EXPECT_TRUE(saveFirstNumbers(data(), "2015", {"", "", "IP000057"}, ui));
    // A pool seeded with IP000001 starts in state E, still free, while any other seed such as
    // IP000057 is entered as I, already issued.
    EXPECT_EQ(column(data(), "IPCONSE", "estado"), std::vector<std::string>{"I"});
}

TEST_F(ParamRules, ThreeEmptyNumbersStoreNothing) {
    // A number of blanks counts as empty. The refusal comes before anything is written, so neither
    // a row nor the pool table appears.
    EXPECT_FALSE(saveFirstNumbers(data(), "2015", {"  ", "", ""}, ui));
    EXPECT_EQ(ui.lastMessage().text, "No definió los números para consecutivos");
    EXPECT_EQ(ui.lastMessage().icon, Icon::Information);
    EXPECT_TRUE(column(data(), "IPCONSEC", "periodo").empty());
    EXPECT_FALSE(fs::exists(data() / "IPCONSE.DBF"));
}

TEST_F(ParamRules, ATypedCashBoxCodeMustBeAnAccountOfTheChart) {
    struct Case {
        const char* code;
        bool accepted;
        const char* message;
        Icon icon;
    } cases[] = {
        {"", true, "", Icon::None},
        {" 130507 ", true, "", Icon::None},
        {"1305.", false, "¡Ha seleccionado una Cuenta Mayor!", Icon::None},
        {"999", false, "El Código no Existe", Icon::Stop},
        {"13050", false, "El Código no Existe", Icon::Stop},  // a prefix is not the code
    };
    for (const Case& c : cases) {
        // Clearing first ties the message to this case; without it an accepted code would fail on
        // the message of an earlier refusal.
        ui.clear();
        EXPECT_EQ(acceptCashBoxCode(data(), c.code, ui), c.accepted) << c.code;
        if (c.accepted) {
            EXPECT_TRUE(ui.messages().empty()) << c.code;
        } else {
            EXPECT_EQ(ui.lastMessage().text, c.message) << c.code;
            EXPECT_EQ(ui.lastMessage().icon, c.icon) << c.code;
            EXPECT_EQ(ui.lastMessage().title, desk::kTitle) << c.code;
        }
    }
}

TEST_F(ParamRules, TheCertificateNumberingSeedsThePoolAndShowsTheHighestIssued) {
    // No price: the pool is seeded all the same.
    CertificateNumbering opened = openCertificateNumbering(program);
    EXPECT_FALSE(opened.price);
    EXPECT_EQ(opened.presentacion, "PZ000001");
    EXPECT_EQ(column(data(), "IPCONSEP", "numerocon"), std::vector<std::string>{"PZ000001"});
    EXPECT_EQ(column(data(), "IPCONSEP", "estado"), std::vector<std::string>{"E"});

    // Nothing issued yet: the first number again; the price goes to the record.
    makePazsa({{"2015", "2015", "PAZ Y SALVO", 0.0, 12500.0}});
    // Opening the numbering is not a pure read: it also stores the price it finds in the record
    // and applies it to the run, before anything is saved.
    opened = openCertificateNumbering(program);
    ASSERT_TRUE(opened.price);
    EXPECT_EQ(*opened.price, 12500.0);
    EXPECT_EQ(opened.presentacion, "PZ000001");
    EXPECT_EQ(row().pazval, 12500.0);
    EXPECT_EQ(program.parameters().pazval, 12500.0);

    // Seven issued and one free after them.
    makeTable(data(), "IPCONSEP", {});
    {
        // The inner block closes the table before the numbering opens it again.
        auto pool = openShared(data(), "IPCONSEP");
        for (int i = 1; i <= 8; ++i)
            pool->append({xbase::Value("PZ00000" + std::to_string(i)),
                          xbase::Value(std::string(i == 8 ? "E" : "I"))});
    }
    opened = openCertificateNumbering(program);
    EXPECT_EQ(opened.presentacion, "PZ000007");
    EXPECT_EQ(column(data(), "IPCONSEP", "numerocon").size(), 8u);
    EXPECT_TRUE(saveCertificateNumbering(program, 2, opened.presentacion, "ABC"));
    // Only the digits are kept, as a number: PZ000007 becomes 7.
    EXPECT_EQ(row().pazsalvo, 7);
    EXPECT_EQ(row().intepaz, 2);
    EXPECT_EQ(classlib::rightTrimmed(row().estapaz), "ABC");
}

TEST_F(ParamRules, ACertificateNumberThatIsNotPzAndSixDigitsIsRefused) {
    // One case each for too few digits, a letter among the digits, another prefix and an empty
    // text.
    for (const char* typed : {"PZ0007", "PZ00000X", "XX000007", ""}) {
        ui.clear();
        EXPECT_FALSE(saveCertificateNumbering(program, 1, typed, "")) << typed;
        EXPECT_NE(ui.lastMessage().text.find("Presentación "), std::string::npos);
        EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
    }
    // The refusal comes before the record is touched, so the number stays 0.
    EXPECT_EQ(row().pazsalvo, 0);
}

TEST_F(ParamRules, TheReceiptProgramNameOnlyChoosesOneOfTheSystemsLayouts) {
    // The name is matched without regard to case or outer blanks, and the result comes from a
    // fixed set of layouts. Some names lead to a layout spelled differently, such as RECIBOBRISAL
    // to recibobrisal1, and an unknown one gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"recibotarmel1", "recibotarmel1"},
        {" RECIBOTARMEL ", "recibotarmel"},
        {"RECIBOTARMEL2", ""},  // not a layout of the system: nothing runs
        {"RECIBOVIRALA PLUS", "recibovirala"},
        {"reciboCorvena", "recibocorvena1"},
        {"RECIBOBRISAL", "recibobrisal1"},
        {"RECIBOQUEMBA", "reciboquemba1"},
        {"RECIBOTENDUY", "recibotenduy1"},
        {"RECIBOFISCAR", "recibofiscar"},
        {"RECIBOMERLAT", ""},
        {"/bin/sh", ""},
        {"", ""},
    };
    for (const auto& [name, layout] : cases) EXPECT_EQ(paymentReceiptLayout(name), layout) << name;
}

TEST_F(ParamRules, ThePreviewMarkerComesAndGoes) {
    EXPECT_FALSE(printsWithoutPreview(data()));
    setPrintsWithoutPreview(data(), true);
    // The setting is the presence of this file in the data folder, so setting it twice must do no
    // harm and one removal is enough to clear it.
    EXPECT_TRUE(fs::exists(data() / "ipreview.mem"));
    EXPECT_TRUE(printsWithoutPreview(data()));
    setPrintsWithoutPreview(data(), true);  // already there
    setPrintsWithoutPreview(data(), false);
    EXPECT_FALSE(printsWithoutPreview(data()));
}

}  // namespace reg::testing
