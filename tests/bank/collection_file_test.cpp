// The reading of a bank's collection file: the component's answer cut into triples whatever its
// spacing and quoting, every line checked and a bad file refused whole with each bad line named.
#include <gtest/gtest.h>

#include "bank/collection_file.h"
#include "bank_support.h"

namespace bank::testing {
namespace {

// Answers with a canned text, or raises the component's error.
struct CannedBridge : suite::Bridge {
    std::string answer, error, templateName, arguments;
    void inicializar(const std::string&, const std::string&) override {}
    std::string Formato(const std::string& t, const std::string& a) override {
        templateName = t;
        arguments = a;
        if (!error.empty()) throw suite::BridgeError(error);
        return answer;
    }
};

class Reading : public BankFolder {
  protected:
    CannedBridge& bridge() {
        auto b = std::make_unique<CannedBridge>();
        auto* raw = b.get();
        program.g_oapp_com = std::move(b);
        return *raw;
    }
    const std::filesystem::path file = "/datos/RECAUDO0615.TXT";
};

TEST(SartaVector, BlanksAndQuotesAroundTheFieldsGiveTheSameTriples) {
    const std::vector<Triple> want = {{"010100010001000", "123456", "20150610"},
                                      {"000100010001000", "500", "20150611"}};
    for (const char* answer :
         {"[[010100010001000,123456,20150610],[000100010001000,500,20150611]]",
          "[[ \"010100010001000\", \"123456\", \"20150610\"], [ \"000100010001000\", \"500\", "
          "\"20150611\"]]",
          "[ [\"010100010001000\" ,  123456 ,\"20150610\" ],\n[000100010001000,\"500\",  "
          "20150611]]"})
        EXPECT_EQ(SARTA_VECTOR(answer), want) << answer;
    EXPECT_TRUE(SARTA_VECTOR("").empty());
    EXPECT_TRUE(SARTA_VECTOR("[]").empty());
    // The fingerprint is of the triples, not of their spelling.
    EXPECT_EQ(fingerprintOf(SARTA_VECTOR("[[a,1,20150610]]")),
              fingerprintOf(SARTA_VECTOR("[[ \"a\", \"1\", \"20150610\"]]")));
    EXPECT_NE(fingerprintOf(SARTA_VECTOR("[[a,1,20150610],[b,1,20150610]]")),
              fingerprintOf(SARTA_VECTOR("[[b,1,20150610],[a,1,20150610]]")));
}

TEST_F(Reading, GoodLinesAreReadWithTheirDatesAndOccurrences) {
    auto& b = bridge();
    b.answer =
        "[[ \"000100010001000\", \"150000\", \"20150610\"],[ \"000100010001000\", \"150000\", "
        "\"20150610\"],[ \"000100010002000\", \"7\", \"20160229\"]]";
    auto f = readCollectionFile(program, file);
    ASSERT_TRUE(f) << said();
    EXPECT_EQ(b.templateName, "asobancaria_predial");
    EXPECT_EQ(b.arguments, "[\"/datos/RECAUDO0615.TXT\"]");
    ASSERT_EQ(f->lines.size(), 3u);
    EXPECT_EQ(f->lines[0].code, "000100010001000");
    EXPECT_EQ(f->lines[0].amount, 150000);
    EXPECT_EQ(f->lines[0].fecha, D(2015, 6, 10));
    EXPECT_EQ(f->lines[1].occurrence, 2);
    EXPECT_EQ(f->lines[2].occurrence, 1);
    EXPECT_EQ(f->lines[2].line, 3);
    EXPECT_EQ(f->lines[2].fecha, D(2016, 2, 29));
    EXPECT_EQ(f->fingerprint.size(), 64u);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(Reading, NothingReadOrAComponentErrorEndsTheRead) {
    struct Case {
        const char* answer;
        const char* error;
        std::string text;
        std::optional<std::string> title;
        desk::Icon icon;
    } cases[] = {
        {"", "", kNothingReadText, std::nullopt, desk::Icon::None},
        {"  ", "", kNothingReadText, std::nullopt, desk::Icon::None},
        {"[]", "", kNothingReadText, std::nullopt, desk::Icon::None},
        {"", "Línea 4: valor inválido", "Línea 4: valor inválido", desk::kTitle, desk::Icon::Stop},
    };
    for (const auto& c : cases) {
        ui.clear();
        auto& b = bridge();
        b.answer = c.answer;
        b.error = c.error;
        EXPECT_FALSE(readCollectionFile(program, file)) << c.answer;
        ASSERT_EQ(ui.messages().size(), 1u) << said();
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_EQ(ui.messages()[0].title, c.title);
        EXPECT_EQ(ui.messages()[0].icon, c.icon);
    }
}

TEST_F(Reading, EveryBadLineIsNamedInOneStopMessage) {
    bridge().answer =
        "[[000100010001000,150000,20150610],[000100010001000,150000,20151332],"
        "[000100010001000,12A,20150610],[000100010001000,0,20150610],"
        "[000100010001000,1234.56,20150610],[ \"\",10,20150610],[x,-5,20150230]]";
    EXPECT_FALSE(readCollectionFile(program, file));
    ASSERT_EQ(ui.messages().size(), 1u);
    const desk::Message m = ui.messages()[0];
    EXPECT_EQ(m.icon, desk::Icon::Stop);
    EXPECT_EQ(m.text, kBadFileText +
                          "\nLínea 2, fecha \"20151332\": no es una fecha válida (AAAAMMDD)"
                          "\nLínea 3, valor \"12A\": no es un número de pesos enteros"
                          "\nLínea 4, valor \"0\": no es mayor que cero"
                          "\nLínea 5, valor \"1234.56\": no es un número de pesos enteros"
                          "\nLínea 6, código \"\": está vacío"
                          "\nLínea 7, valor \"-5\": no es un número de pesos enteros"
                          "\nLínea 7, fecha \"20150230\": no es una fecha válida (AAAAMMDD)");
}

}  // namespace
}  // namespace bank::testing
