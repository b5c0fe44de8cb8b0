// The bank collection run: every line of a bank file liquidated as of its own date and offered
// for posting; the lines that are not collected and why; a file applied once, whole, whatever
// is cancelled, sent again or found in the log by another workstation.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "bank/collection_run.h"
#include "bank_support.h"

namespace bank::testing {
namespace {

namespace fs = std::filesystem;

// The component's answers by file name.
struct FileBridge : suite::Bridge {
    std::map<std::string, std::string> answers;
    void inicializar(const std::string&, const std::string&) override {}
    std::string Formato(const std::string&, const std::string& a) override {
        auto args = suite::parseArgumentList(a);
        return answers.at(fs::path(args.at(0)).filename().string());
    }
};

struct TakeProposed : DepositPrompt {
    int asked = 0;
    std::optional<DepositAnswer> ask(const classlib::PickList&, bool,
                                     const DepositAnswer& p) override {
        ++asked;
        return p;
    }
};

// A line of a file: [code, amount, date] as the component answers.
std::string line(const std::string& code, int amount, const std::string& date = "20150615") {
    return "[ \"" + code + "\", \"" + std::to_string(amount) + "\", \"" + date + "\"]";
}
std::string answer(const std::vector<std::string>& lines) {
    std::string s = "[";
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? "," : "") + lines[i];
    return s + "]";
}

const std::string kCode1 = "000100010001000", kCode2 = "000100010002000";

class CollectionRun : public BankFolder {
  protected:
    void SetUp() override {
        BankFolder::SetUp();
        auto b = std::make_unique<FileBridge>();
        bridge = b.get();
        program.g_oapp_com = std::move(b);
        addProperty("A0002", kCode2);
        debts();
    }
    // Each account: IMPRE 1,000 and CAS 200 of 2014 due 31 March 2014, 2 % a month.
    void debts() {
        intean("2014", 2, "IMPRE,CAS");
        for (const char* a : {"A0001", "A0002"}) {
            bill2014(a, "IMPRE", 1000);
            bill2014(a, "CAS", 200);
        }
        diaac(6, 0, 0, "IMPRE");
        close();
    }

    // Runs the file `name` answering every confirmation with `answer` (accept by default).
    void runFile(const std::string& name, const std::string& text,
                 std::function<void(payments::PostingConfirmation&)> reply = {}) {
        close();
        bridge->answers[name] = text;
        confirmations = 0;
        recaudo_bancos(program, data() / name, prompt, [&](payments::PostingConfirmation& c) {
            ++confirmations;
            if (reply)
                reply(c);
            else
                c.aceptar();
        });
    }

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& m : ui.messages())
            if (m.text != "Movimiento Integrado satisfactoriamente" &&
                m.text.rfind("La integración a contabilidad no se realizó", 0) != 0)
                out.push_back(m.text);
        return out;
    }
    // The payment rows of an account: its vouchers, and the money and interest paid.
    struct Paid {
        std::set<std::string> vouchers;
        double monto = 0, interes = 0;
    };
    Paid paidBy(const std::string& account) {
        Paid p;
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        auto text = [&](uint32_t r, const char* f) {
            return templates::trimmed(t->get(r, t->fieldIndex(f)).str());
        };
        for (uint32_t r = 1; r <= t->recordCount(); ++r) {
            if (t->isDeleted(r) || text(r, "tipo") != "CA" || text(r, "apu_dir") != account)
                continue;
            p.vouchers.insert(text(r, "comproba"));
            p.monto -= t->get(r, t->fieldIndex("monto")).num();
            p.interes += t->get(r, t->fieldIndex("interes")).num();
        }
        return p;
    }
    size_t logRows() { return fs::exists(data() / "IPRECBAN.DBF") ? visible("IPRECBAN.DBF") : 0; }

    FileBridge* bridge = nullptr;
    TakeProposed prompt;
    int confirmations = 0;
};

TEST_F(CollectionRun, LinesNotCollectedSayWhyAndTheRestArePosted) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> said;
        std::set<std::string> posted;  // accounts
    };
    const std::vector<Case> cases = {
        {"an unknown code",
         {line("999999999999999", 500)},
         {"CODIGO NO EXISTE 999999999999999", kFinishedText},
         {}},
        {"the beginning of a code matches nothing",
         {line("00010001000100", 500)},
         {"CODIGO NO EXISTE 00010001000100", kFinishedText},
         {}},
        {"an unknown code, then a known one",
         {line("999", 500), line(kCode2, 500)},
         {"CODIGO NO EXISTE 999", kFinishedText},
         {"A0002"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        fs::remove(data() / "IPRECBAN.DBF");
        debts();
        runFile(std::string(c.name).substr(0, 8) + ".TXT", answer(c.lines));
        EXPECT_EQ(texts(), c.said);
        for (const char* a : {"A0001", "A0002"})
            EXPECT_EQ(paidBy(a).vouchers.size(), c.posted.count(a)) << a;
    }
}

TEST_F(CollectionRun, APropertyWithoutDebtIsSkippedAndTheNextLineCollected) {
    close();
    {
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            if (templates::trimmed(t->get(r, t->fieldIndex("apu_dir")).str()) == "A0001")
                t->setDeleted(r, true);
    }
    runFile("R1.TXT", answer({line(kCode1, 500), line(kCode2, 500)}));
    EXPECT_EQ(texts(), (std::vector<std::string>{"PREDIO SIN DEUDA " + kCode1, kFinishedText}));
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Information);
    EXPECT_EQ(paidBy("A0002").monto + paidBy("A0002").interes, 500);
    EXPECT_EQ(prompt.asked, 1);
}

TEST_F(CollectionRun, AnEmptyRateTableCollectsNothing) {
    close();
    xbase::Table::open(data() / "IPDIAAC.DBF", xbase::OpenMode::Exclusive)->zap();
    runFile("R1.TXT", answer({line(kCode1, 500)}));
    EXPECT_EQ(texts(), (std::vector<std::string>{kNoRatesText, kFinishedText}));
    expectNothingPosted();
}

TEST_F(CollectionRun, ThePropertyOnTwoLinesSeesTheFirstPaymentAndEachDateItsInterest) {
    suite::openMonth(programDir, data(), "05", suite::Flavour::Win);
    // As of 15 June 2014's debt bears 300 + 60 of interest; a month earlier 20 + 4 less.
    runFile("R1.TXT",
            answer({line(kCode1, 500), line(kCode1, 500), line(kCode2, 500, "20150515")}));
    EXPECT_EQ(texts(), std::vector<std::string>{kFinishedText});
    Paid one = paidBy("A0001"), two = paidBy("A0002");
    EXPECT_EQ(one.vouchers.size(), 2u);
    EXPECT_EQ(one.monto + one.interes, 1000);
    // The first line pays the 360 of interest; the second finds it paid.
    EXPECT_LT(one.interes, 720);
    EXPECT_GE(one.interes, 360);
    EXPECT_EQ(two.interes, 336);
    EXPECT_EQ(logRows(), 3u);
}

TEST_F(CollectionRun, DatosPagoHoldsTheDebtOfTheLinesNotPosted) {
    int n = 0;
    runFile("R1.TXT", answer({line(kCode1, 500), line(kCode2, 500)}),
            [&](payments::PostingConfirmation& c) {
                if (++n == 1)
                    c.cancelar();
                else
                    c.aceptar();
            });
    close();
    auto rows = rowsOf(program.text("datos_pago"), {"CTADIR", "PERIODO", "MARCAR"});
    EXPECT_EQ(rows, std::vector<std::string>{"CTADIR=A0001|PERIODO=2014|MARCAR=True"});
    EXPECT_EQ(paidBy("A0001").vouchers.size(), 0u);
    EXPECT_EQ(paidBy("A0002").vouchers.size(), 1u);
    EXPECT_TRUE(fs::exists(data() / "Encabezado.DBF"));
    EXPECT_EQ(rowsOf("Encabezado", {"CUENTAPRE"}), std::vector<std::string>{"CUENTAPRE=A0002"});
    EXPECT_EQ(rowsOf("Cuerpo", {"PERIODO"}), std::vector<std::string>{"PERIODO=2014"});
    EXPECT_EQ(rowsOf("Campo", {"ANO", "PERIODO"}), std::vector<std::string>{"ANO=2014|PERIODO="});
}

TEST_F(CollectionRun, AFileIsAppliedOnce) {
    const std::string file = answer({line(kCode1, 500), line(kCode2, 500)});
    runFile("R1.TXT", file);
    ASSERT_EQ(logRows(), 2u) << said();
    const std::string numinAfter = numin();

    // Again: refused before anything runs.
    ui.clear();
    runFile("R1.TXT", file);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
    EXPECT_EQ(ui.messages()[0].text.rfind("El archivo de recaudo R1.TXT ya fue aplicado el ", 0),
              0u);
    EXPECT_NE(ui.messages()[0].text.find(" (2 pagos)."), std::string::npos);
    EXPECT_EQ(confirmations, 0);
    EXPECT_EQ(numin(), numinAfter);

    // The same lines under another name: refused too.
    ui.clear();
    runFile("R1COPIA.TXT", file);
    EXPECT_EQ(confirmations, 0);
    EXPECT_EQ(paidBy("A0001").vouchers.size() + paidBy("A0002").vouchers.size(), 2u);
}

TEST_F(CollectionRun, APartlyAppliedFileAsksToApplyTheRest) {
    const std::string file = answer({line(kCode1, 500), line(kCode2, 500)});
    int n = 0;
    runFile("R1.TXT", file, [&](payments::PostingConfirmation& c) {
        if (++n == 1)
            c.cancelar();
        else
            c.aceptar();
    });
    ASSERT_EQ(logRows(), 1u) << said();

    for (desk::Answer a : {desk::Answer::No, desk::Answer::Yes}) {
        ui.clear();
        ui.answer(a);
        runFile("R1.TXT", file);
        ASSERT_FALSE(ui.messages().empty());
        const desk::Message q = ui.messages()[0];
        EXPECT_EQ(q.text,
                  "El archivo de recaudo R1.TXT ya fue aplicado en parte: 1 de 2 pagos.\n"
                  "¿Desea aplicar los pagos que faltan?");
        EXPECT_EQ(q.buttons, desk::Buttons::YesNo);
        EXPECT_EQ(q.defaultButton, desk::Answer::No);
        EXPECT_EQ(confirmations, a == desk::Answer::Yes ? 1 : 0);
    }
    EXPECT_EQ(paidBy("A0001").vouchers.size(), 1u);
    EXPECT_EQ(paidBy("A0002").vouchers.size(), 1u);
    EXPECT_EQ(logRows(), 2u);
}

TEST_F(CollectionRun, PaidLinesSentAgainPostNothingTwiceAndEqualLinesAreTwoPayments) {
    runFile("R1.TXT", answer({line(kCode1, 300), line(kCode1, 300)}));
    ASSERT_EQ(paidBy("A0001").vouchers.size(), 2u) << said();
    auto vouchers = paidBy("A0001").vouchers;

    ui.clear();
    runFile("R2.TXT", answer({line(kCode1, 300), line(kCode2, 500), line(kCode1, 300)}));
    auto got = texts();
    ASSERT_EQ(got.size(), 3u) << said();
    EXPECT_EQ(got[0].rfind("PAGO YA APLICADO " + kCode1 + " comprobante IP", 0), 0u);
    EXPECT_EQ(got[1].rfind("PAGO YA APLICADO " + kCode1 + " comprobante IP", 0), 0u);
    EXPECT_NE(got[0], got[1]);
    EXPECT_EQ(got[2], kFinishedText);
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Information);
    EXPECT_EQ(paidBy("A0001").vouchers, vouchers);
    EXPECT_EQ(paidBy("A0002").vouchers.size(), 1u);
    EXPECT_EQ(logRows(), 3u);
}

TEST_F(CollectionRun, ALineLoggedByAnotherWorkstationMeanwhileIsNotPosted) {
    // Between the liquidation and "Aceptar" another workstation posts the same line.
    runFile("R1.TXT", answer({line(kCode1, 500), line(kCode2, 500)}),
            [&](payments::PostingConfirmation& c) {
                if (confirmations == 1) {
                    auto t = xbase::Table::open(data() / "IPRECBAN.DBF");
                    uint32_t r = t->appendBlank();
                    t->put(r, t->fieldIndex("huella"), Value(std::string("otra")));
                    t->put(r, t->fieldIndex("codpre"), Value(kCode1));
                    t->put(r, t->fieldIndex("valor"), Value(500.0));
                    t->put(r, t->fieldIndex("fecha"), Value(D(2015, 6, 15)));
                    t->put(r, t->fieldIndex("ocurre"), Value(1));
                    t->put(r, t->fieldIndex("comproba"), Value(std::string("IP000099")));
                }
                EXPECT_EQ(c.aceptar(), payments::PostingConfirmation::Next::Close);
            });
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "PAGO YA APLICADO " + kCode1 + " comprobante IP000099", kFinishedText}));
    EXPECT_EQ(paidBy("A0001").vouchers.size(), 0u);
    EXPECT_EQ(paidBy("A0002").vouchers.size(), 1u);
}

TEST_F(CollectionRun, ABadFileRunsNothing) {
    runFile("R1.TXT", answer({line(kCode1, 500), line(kCode2, 0)}));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
    EXPECT_EQ(prompt.asked, 0);
    expectNothingPosted();
}

TEST_F(CollectionRun, ABankFileThroughTheComponentReachesTheLedgerAndTheMonthFile) {
    fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / "MELSAK.EXE",
                  fs::copy_options::overwrite_existing);
    program.g_oapp_com = std::make_unique<suite::NativeBridge>();
    // A line with cents is refused with the whole file, naming it.
    std::ofstream(data() / "BANCO1.TXT", std::ios::binary)
        << bankFile({{kCode1, "50000"}, {kCode2, "50050"}});
    recaudo_bancos(program, data() / "BANCO1.TXT", prompt, [](auto& c) { c.aceptar(); });
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("Línea 2, valor \"500.50\""), std::string::npos) << said();
    expectNothingPosted();

    // The codes' own leading zeros are kept: both properties are found.
    ui.clear();
    std::ofstream(data() / "BANCO2.TXT", std::ios::binary)
        << bankFile({{kCode1, "50000"}, {kCode2, "40000"}});
    recaudo_bancos(program, data() / "BANCO2.TXT", prompt, [](auto& c) { c.aceptar(); });
    EXPECT_EQ(texts(), std::vector<std::string>{kFinishedText});
    EXPECT_EQ(rowsOf("IPTRAIDC", {"TIPO", "APU_DIR", "NUMERO_BAN", "COMPROBA"}),
              (std::vector<std::string>{"TIPO=FC|APU_DIR=A0001|NUMERO_BAN=|COMPROBA=",
                                        "TIPO=FC|APU_DIR=A0001|NUMERO_BAN=|COMPROBA=",
                                        "TIPO=FC|APU_DIR=A0002|NUMERO_BAN=|COMPROBA=",
                                        "TIPO=FC|APU_DIR=A0002|NUMERO_BAN=|COMPROBA=",
                                        // the deposit on each payment's first row
                                        "TIPO=CA|APU_DIR=A0001|NUMERO_BAN=BANCO2|COMPROBA=IP000057",
                                        "TIPO=CA|APU_DIR=A0001|NUMERO_BAN=|COMPROBA=IP000057",
                                        "TIPO=CA|APU_DIR=A0002|NUMERO_BAN=BANCO2|COMPROBA=IP000058",
                                        "TIPO=CA|APU_DIR=A0002|NUMERO_BAN=|COMPROBA=IP000058"}));
    std::vector<std::string> deposits;
    for (const auto& r : rowsOf("TRACON06", {"TIPO", "MONTO", "COMPROBA"}))
        if (r.rfind("TIPO=DP|", 0) == 0) deposits.push_back(r);
    EXPECT_EQ(deposits, (std::vector<std::string>{"TIPO=DP|MONTO=500|COMPROBA=IP000057",
                                                  "TIPO=DP|MONTO=400|COMPROBA=IP000058"}));
    EXPECT_EQ(
        rowsOf("IPRECBAN", {"ARCHIVO", "LINEA", "CODPRE", "VALOR", "COMPROBA"}),
        (std::vector<std::string>{
            "ARCHIVO=BANCO2.TXT|LINEA=1|CODPRE=" + kCode1 + "|VALOR=500.0|COMPROBA=IP000057",
            "ARCHIVO=BANCO2.TXT|LINEA=2|CODPRE=" + kCode2 + "|VALOR=400.0|COMPROBA=IP000058"}));
}

}  // namespace
}  // namespace bank::testing
