#include "shell/funciones.h"

#include <gtest/gtest.h>

#include "shell_support.h"
#include "xbase/expr/expression.h"

namespace shell {
namespace {

using testing::RecordingUi;

TEST(SigDoc, AdvancesTheTrailingDigits) {
    struct Case {
        std::string number;
        double increment;
        std::string next;
    } cases[] = {
        {"IP000123", 0, "IP000124"}, {"IP000009", 0, "IP000010"}, {"PZ000099", 0, "PZ000100"},
        {"IP99  ", 0, "IP100 "},     {"", 0, "00000000"},         {"IP000001", 0, "IP000002"},
        {"IP000010", 5, "IP000015"}, {"ABCDEFGH", 0, "ABCDEFGH"}, {"IP  ", 0, "IP1 "},
        {"A1B0009", 1, "A1B0010"},   {"        ", 0, "00000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SIG_DOC(c.number, c.increment), c.next) << "'" << c.number << "'";
}

TEST(SigDoc, RefusesToWrapOntoANumberAlreadyUsed) {
    EXPECT_THROW(SIG_DOC("IP999999"), NumberingExhausted);
    EXPECT_THROW(SIG_DOC("IP999000", 1000), NumberingExhausted);
}

TEST(StrZero, PadsAndCutsOnTheLeft) {
    struct Case {
        double n;
        int width;
        std::string text;
    } cases[] = {{5, 3, "005"},   {1, 8, "00000001"}, {123456, 4, "3456"},
                 {2.5, 3, "003"}, {0, 2, "00"},       {7, 0, ""}};
    for (const auto& c : cases) EXPECT_EQ(STRZERO(c.n, c.width), c.text) << c.n;
}

TEST(Dates, LastDayOfTheMonthFollowsTheGregorianRule) {
    struct Case {
        int year, month, day;
    } cases[] = {{2024, 2, 29}, {2023, 2, 28}, {2023, 4, 30},  {2023, 1, 31},
                 {2100, 2, 28}, {2000, 2, 29}, {2023, 12, 31}, {2023, 13, 0}};
    for (const auto& c : cases) EXPECT_EQ(UltimoDia(c.year, c.month), c.day) << c.year << c.month;
    EXPECT_EQ(FechaPlazo(2024, 2), xbase::Date::fromYmd(2024, 2, 29));
}

TEST(Names, MonthsAndOrigins) {
    EXPECT_EQ(Meses(1), "Enero");
    EXPECT_EQ(Meses(9), "Septiembre");
    EXPECT_EQ(Meses(13), "");
    EXPECT_EQ(Origen(6), "Imp. Predial");
    EXPECT_EQ(Origen(27), "Tesoreria");
    EXPECT_EQ(Origen(5), "");
}

TEST(StrNumeros, WritesAmountsInWords) {
    struct Case {
        double amount;
        std::string words;
    } cases[] = {
        {0, "PESOS"},
        {1, "UNO PESOS"},
        {16, "DIECISEIS PESOS"},
        {21, "VEINTIUNO PESOS"},
        {31, "TREINTA Y UNO PESOS"},
        {100, "CIEN PESOS"},
        {115, "CIENTO QUINCE PESOS"},
        {1000, "UN MIL PESOS"},
        {1001, "UN MIL UNO PESOS"},
        {31000, "TREINTA Y UN MIL PESOS"},
        {100000, "CIEN MIL PESOS"},
        {1000000, "UN MILLON PESOS"},
        {100000000, "CIEN MILLONES PESOS"},
        {1000000000, "UN BILLON PESOS"},
        {12345678,
         "DOCE MILLONES TRESCIENTOS CUARENTA Y CINCO MIL SEISCIENTOS SETENTA Y OCHO PESOS"},
        {-1500, "UN MIL QUINIENTOS PESOS"},
        {20.5, "VEINTIUNO PESOS"},
        {20.49, "VEINTE PESOS"},
        {2000000000, "DOS BILLONES PESOS"},
        {1000000000000, "UN MIL BILLONES PESOS"},
    };
    for (const auto& c : cases) EXPECT_EQ(STRNUMEROS(c.amount, true), c.words) << c.amount;
    EXPECT_THROW(STRNUMEROS(1e14, true), std::out_of_range);
}

TEST(Redondea, RoundsUpToTheStep) {
    struct Case {
        double value, step, result;
    } cases[] = {{1250, 1000, 2000},      {-1250, 1000, -1000},
                 {3000, 1000, 3000},      {3001, 1000, 4000},
                 {1234, 0, 1234},         {0.3, 0.1, 0.3},
                 {0.5, 0.25, 0.5},        {1000.0000001, 1000, 2000},
                 {-999.9999999, 1000, 0}, {1e-9, 1000, 1000}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(redondea(c.value, c.step), c.result) << c.value << " " << c.step;
}

TEST(NitDv, CheckDigitForTextAndNumbers) {
    RecordingUi ui;
    Program program(ui);
    struct Case {
        std::string id;
        int digit;
    } cases[] = {{"800197268", 4}, {"860034313", 7}, {"890903938", 8}, {"0", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(nitCheckDigit(c.id), c.digit) << c.id;
        auto asText = Nit_DV(xbase::Value(c.id), program);
        ASSERT_TRUE(asText && asText->isCharacter());
        EXPECT_EQ(asText->str(), std::to_string(c.digit));
        auto asNumber = Nit_DV(xbase::Value(std::stod(c.id)), program);
        ASSERT_TRUE(asNumber && asNumber->isNumeric());
        EXPECT_EQ(asNumber->num(), c.digit);
    }
    // Blanks around a text are not part of it; dots keep their place and count as zero.
    EXPECT_EQ(Nit_DV(xbase::Value("  800197268 "), program)->str(), "4");
    EXPECT_NE(nitCheckDigit("800.197.268"), nitCheckDigit("800197268"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(Nit_DV(xbase::Value(true), program));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "El valor de entrada NIT no se ha podido procesar.");
    EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
    EXPECT_EQ(ui.messages[0].title, kTitle);
}

TEST(Valicod, AcceptsUpperCaseLettersAndDigitsOnly) {
    RecordingUi ui;
    Program program(ui);
    for (const char* ok : {"IMPRE", "CAS01", ""}) EXPECT_TRUE(VALICOD(ok, program)) << ok;
    EXPECT_TRUE(ui.messages.empty());
    for (const char* bad : {"impre", "IM PRE", "A-1", "AÑO"}) {
        ui.messages.clear();
        EXPECT_FALSE(VALICOD(bad, program)) << bad;
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text,
                  "Código Inválido, caracteres especiales,signos de puntuación o la Ñ no son "
                  "permitidos");
        EXPECT_EQ(ui.messages[0].icon, Icon::Stop);
    }
}

TEST(Registry, StoredExpressionsCallThePureProceduresOnly) {
    RecordingUi ui;
    Program program(ui);
    registerFunciones(program);
    xbase::expr::BasicEnvironment env(program.vars(), &program.procedures());
    auto eval = [&](const char* text) { return xbase::expr::evaluateText(text, env); };
    EXPECT_EQ(eval("SIG_DOC('IP000123')").str(), "IP000124");
    EXPECT_EQ(eval("strzero(5, 3)").str(), "005");
    EXPECT_EQ(eval("STRNUMEROS(1000, .T.)").str(), "UN MIL PESOS");
    EXPECT_EQ(eval("UltimoDia(2023, 2)").num(), 28);
    EXPECT_EQ(eval("Nit_DV('800197268')").str(), "4");
    EXPECT_EQ(eval("redondea(1250, 1000, 0)").num(), 2000);
    EXPECT_EQ(eval("Meses(3)").str(), "Marzo");
    EXPECT_THROW(eval("SIG_DOC('IP999999')"), xbase::expr::ExprError);
    for (const char* name : {"FORMATO_PY", "BORRATEMPO", "SIGPREFIJO", "Arctemp"}) {
        EXPECT_EQ(program.procedures().find(name), nullptr) << name;
        EXPECT_NE(program.library().find(name), nullptr) << name;
    }
}

}  // namespace
}  // namespace shell
