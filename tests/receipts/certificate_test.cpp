// The certificate of no debt: which number it carries and what the pool keeps, the charge of
// its concepts as one cash voucher handed over to the accounting, the balance and the
// refusals that number, post and print nothing, the reversal that frees a number, and the
// printed certificate read back.
#include <gtest/gtest.h>

#include "billing/reversal.h"
#include "certificate_support.h"
#include "receipts/certificate_pool.h"

namespace receipts::testing {
namespace {

using desk::Answer;
using desk::CallKind;
using R = Certificate::Result;

// Keeps the message texts in the order they were said and drops icons and previews, so a test can
// compare a whole dialogue with one list.
std::vector<std::string> texts(const desk::ScriptedUi& ui) {
    std::vector<std::string> out;
    for (const auto& m : ui.messages()) out.push_back(m.text);
    return out;
}

// Adds nothing to the folder. Each test starts with PZ000001 and PZ000002 both issued, so the
// first new number is PZ000003 unless the test seeds the pool itself.
class CertificateRuns : public CertificateFolder {};

// One case a row of the pool's table: the number on the certificate and the pool after it.
TEST_F(CertificateRuns, NumberOnTheCertificateAndWhatThePoolKeeps) {
    // The marker and the posting each take a number of their own: with Yes and the marker,
    // PZ000003 goes to the marker and PZ000004 to the voucher, and the certificate carries the
    // later one. A refusal for debt comes after the marker's number, so PZ000003 stays issued
    // although nothing is printed.
    const struct {
        const char* name;
        // The switches change the folder before the run: a fee of 0, the file pazysalvo.no,
        // PZ000002 put back to free, and a debt of 1000 on the property.
        bool priceZero, withMarker, secondFree, owes;
        std::string layout;
        std::vector<Answer> answers;
        R result;
        const char* number;  // "" for the number 0
        // This is the whole pool, so a number that is printed but not kept shows up as well. With
        // No and no free number the certificate says PZ000003 while the pool still ends at
        // PZ000002; with a free one, PZ000002 goes from E to I.
        std::vector<std::string> pool;
        int copies;
        bool posted;
    } cases[] = {
        {"price 0, no marker",
         true,
         false,
         false,
         false,
         "MODELO",
         {},
         R::Printed,
         "",
         {"PZ000001=I", "PZ000002=I"},
         1,
         false},
        {"price 0, marker",
         true,
         true,
         true,
         false,
         "MODELO",
         {},
         R::Printed,
         "PZ000002",
         {"PZ000001=I", "PZ000002=I"},
         2,
         false},
        {"Yes",
         false,
         false,
         false,
         false,
         "MODELO",
         {Answer::Yes},
         R::Printed,
         "PZ000003",
         {"PZ000001=I", "PZ000002=I", "PZ000003=I"},
         1,
         true},
        {"Yes with the marker",
         false,
         true,
         false,
         false,
         "MODELO",
         {Answer::Yes},
         R::Printed,
         "PZ000004",
         {"PZ000001=I", "PZ000002=I", "PZ000003=I", "PZ000004=I"},
         2,
         true},
        {"No, a free number",
         false,
         false,
         true,
         false,
         "MODELO",
         {Answer::No},
         R::Printed,
         "PZ000002",
         {"PZ000001=I", "PZ000002=I"},
         1,
         false},
        {"No, none free",
         false,
         false,
         false,
         false,
         "MODELO",
         {Answer::No},
         R::Printed,
         "PZ000003",
         {"PZ000001=I", "PZ000002=I"},
         1,
         false},
        {"client layout",
         false,
         false,
         false,
         false,
         "quembapz1",
         {},
         R::Printed,
         "PZ000003",
         {"PZ000001=I", "PZ000002=I", "PZ000003=I"},
         2,
         false},
        {"refused with the marker",
         false,
         true,
         false,
         true,
         "MODELO",
         {},
         R::Refused,
         "PZ000003",
         {"PZ000001=I", "PZ000002=I", "PZ000003=I"},
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ui.clear();
        ui.previewed.clear();
        fs::create_directories(data() / "Informes");
        // The layout is stored in upper case and the case asks for it as "quembapz1", so this also
        // covers finding a client layout whatever its case. Such a layout prints two copies and
        // keeps its number without posting.
        fs::copy_file(programDir / "informes" / "frmpazsalvo" / "MODELO.informe",
                      data() / "Informes" / "QUEMBAPZ1.informe");
        if (c.priceZero) rate("PAZSA", {{"2010", "2020", 0, 0}});
        if (c.withMarker) marker();
        if (c.secondFree) seedPool({{"PZ000001", "I"}, {"PZ000002", "E"}});
        if (c.owes) addLedger("A0001", "IMPRE", 1000);
        // Answers are queued before the run, which takes them as it asks. One left over afterwards
        // means the question was never put.
        for (Answer a : c.answers) ui.answer(a);
        EXPECT_EQ(aceptar(c.layout), c.result);
        EXPECT_TRUE(ui.allAnswersUsed());
        const auto& run = certificate.last();
        EXPECT_EQ(run.number.value_or(""), c.number);
        EXPECT_EQ(pool(), c.pool);
        EXPECT_EQ(run.copies, c.copies);
        EXPECT_EQ(int(ui.previewed.size()), c.copies);
        EXPECT_EQ(run.posted, c.posted);
        // Without a number the layout's variable holds a numeric 0, otherwise the number as text.
        // A refused run prints nothing, so the variable is not checked there.
        if (c.result == R::Printed) {
            EXPECT_EQ(program.get("ELCOMPROBAESPZ")->isNumeric(), std::string(c.number).empty());
        }
        expectMoneyHolds();
    }
}

// After No the number is worked out as the highest plus one but not written to the pool. The
// second run therefore starts from PZ000002 again and reaches the same PZ000003.
TEST_F(CertificateRuns, NoTwiceWithoutAFreeNumberPrintsTheSameNumberTwice) {
    for (int i = 0; i < 2; ++i) {
        ui.answer(Answer::No);
        ASSERT_EQ(aceptar(), R::Printed);
        EXPECT_EQ(certificate.last().number.value_or(""), "PZ000003");
    }
    EXPECT_EQ(pool(), (std::vector<std::string>{"PZ000001=I", "PZ000002=I"}));
}

// Yes: one ledger row per concept of non-zero value, the lines of PAZ/EST/CUL rows with one
// cash line of their total, booked into the month file by the transfer stand-in, the staging
// table emptied, the success said before the preview. The rows carry the system's year.
TEST_F(CertificateRuns, YesChargesTheConceptsAsOneCashVoucher) {
    // The working date is put a year behind the system's so that the two can be told apart in the
    // rows: EMISION and VENCE follow the working date, PRDOPAGO the system's year. The month stays
    // March because TRACON03 is the only month file the folder opens.
    setWorkingDate(ymd(2014, 3, 20));
    ui.answer(Answer::Yes);
    ASSERT_EQ(aceptar(), R::Printed);
    EXPECT_EQ(parameter("pazval"), 12345);
    // The rows come in the order of the concept table, and IMPRE gets none because it is not
    // generated with the certificate. ESTAM is 2 percent of the fee: 12345 * 0.02 = 246.9, cut to
    // 246. MONTO is negative while BASE_IMP, NETO and MONTO_BAN keep the positive value, and all
    // three rows share the number PZ000003.
    EXPECT_EQ(
        dbfRows(data() / "IPTRAIDC.DBF",
                {"CODIGO",     "APU_DIR",    "EMISION",   "VENCE",     "TIPO",      "NUMERO",
                 "RFEREN",     "COMPROBA",   "MONTO",     "DETALLE",   "TIPO_COMP", "ORIGEN",
                 "CRUZAR",     "AUTM",       "IMPR",      "BASE_IMP",  "NETO",      "TIPO_OPER",
                 "ORDEN_MOV",  "HORA",       "RECORRE",   "FORMA_PRE", "CTA_NATU",  "CODCON",
                 "COD_PRC",    "COD_PRD",    "COD_PRCOC", "PRDOPAGO",  "TIPO_BAN",  "CODIGO_BAN",
                 "NUMERO_BAN", "DETALL_BAN", "MONTO_BAN", "FEC_FAC"}),
        (std::vector<std::string>{
            "CODIGO=410520|APU_DIR=A0001|EMISION=2014-03-20|VENCE=2014-03-20|TIPO=CA|"
            "NUMERO=PZ000003|RFEREN=PZ000003|COMPROBA=PZ000003|MONTO=-12345.0|"
            "DETALLE=Pago de Paz y Salvo|TIPO_COMP=IN|ORIGEN=Predial|CRUZAR=S|AUTM=S|"
            "IMPR=N|BASE_IMP=12345.0|NETO=12345.0|TIPO_OPER=FC|ORDEN_MOV=2|HORA=10:00:00|"
            "RECORRE=1|FORMA_PRE=D|CTA_NATU=I|CODCON=PAZSA|COD_PRC=PRC-PAZSA|"
            "COD_PRD=PRD-PAZSA|COD_PRCOC=|PRDOPAGO=2015|TIPO_BAN=FE|CODIGO_BAN=110505|"
            "NUMERO_BAN=EFECTIVO|DETALL_BAN=EFECTIVO|MONTO_BAN=12345.0|FEC_FAC=None",
            "CODIGO=410530|APU_DIR=A0001|EMISION=2014-03-20|VENCE=2014-03-20|TIPO=CA|"
            "NUMERO=PZ000003|RFEREN=PZ000003|COMPROBA=PZ000003|MONTO=-246.0|"
            "DETALLE=Pago de Estampilla|TIPO_COMP=IN|ORIGEN=Predial|CRUZAR=S|AUTM=S|"
            "IMPR=N|BASE_IMP=246.0|NETO=246.0|TIPO_OPER=FC|ORDEN_MOV=2|HORA=10:00:00|"
            "RECORRE=1|FORMA_PRE=D|CTA_NATU=I|CODCON=ESTAM|COD_PRC=PRC-ESTAM|"
            "COD_PRD=PRD-ESTAM|COD_PRCOC=|PRDOPAGO=2015|TIPO_BAN=FE|CODIGO_BAN=110505|"
            "NUMERO_BAN=EFECTIVO|DETALL_BAN=EFECTIVO|MONTO_BAN=246.0|FEC_FAC=None",
            "CODIGO=410540|APU_DIR=A0001|EMISION=2014-03-20|VENCE=2014-03-20|TIPO=CA|"
            "NUMERO=PZ000003|RFEREN=PZ000003|COMPROBA=PZ000003|MONTO=-1000.0|"
            "DETALLE=Pago de Formulario|TIPO_COMP=IN|ORIGEN=Predial|CRUZAR=S|AUTM=S|"
            "IMPR=N|BASE_IMP=1000.0|NETO=1000.0|TIPO_OPER=FC|ORDEN_MOV=2|HORA=10:00:00|"
            "RECORRE=1|FORMA_PRE=D|CTA_NATU=I|CODCON=OTROS|COD_PRC=PRC-OTROS|"
            "COD_PRD=PRD-OTROS|COD_PRCOC=|PRDOPAGO=2015|TIPO_BAN=FE|CODIGO_BAN=110505|"
            "NUMERO_BAN=EFECTIVO|DETALL_BAN=EFECTIVO|MONTO_BAN=1000.0|FEC_FAC=None"}));
    EXPECT_EQ(visibleRows(data() / "IPTRACON.DBF"), 0u);
    // The cash line is 12345 + 246 = 12591, which brings the voucher to zero. The 1000 of OTROS is
    // in the ledger but neither has a line here nor counts in the cash. The cash line takes its
    // account from the FE row of IPEBADE and its concept fields from the last staged concept,
    // ESTAM.
    EXPECT_EQ(dbfRows(data() / "TRACON03.DBF",
                      {"CODIGO", "MONTO", "TIPO", "NUMERO", "DETALLE", "TIPO_COMP", "COMPROBA",
                       "CTA_DIR", "FECHA_COM", "COD_PRC", "CODCON"}),
              (std::vector<std::string>{
                  "CODIGO=410520|MONTO=-12345|TIPO=CA|NUMERO=PZ000003|DETALLE=Pago de Paz y "
                  "Salvo|TIPO_COMP=IN|COMPROBA=PZ000003|CTA_DIR=A0001|FECHA_COM=2014-03-20|"
                  "COD_PRC=PRC-PAZSA|CODCON=PAZSA",
                  "CODIGO=410530|MONTO=-246|TIPO=CA|NUMERO=PZ000003|DETALLE=Pago de "
                  "Estampilla|TIPO_COMP=IN|COMPROBA=PZ000003|CTA_DIR=A0001|FECHA_COM=2014-03-20|"
                  "COD_PRC=PRC-ESTAM|CODCON=ESTAM",
                  "CODIGO=110505|MONTO=12591|TIPO=FE|NUMERO=EFECTIVO|DETALLE=EFECTIVO|"
                  "TIPO_COMP=IN|COMPROBA=PZ000003|CTA_DIR=A0001|FECHA_COM=2014-03-20|"
                  "COD_PRC=PRC-ESTAM|CODCON=ESTAM"}));
    // The success is said first; the certificate's preview follows, with no lock held.
    std::vector<CallKind> kinds;
    // The question to integrate is itself recorded as a message, so the success is the second call
    // and not the first.
    for (const auto& c : ui.calls()) kinds.push_back(c.kind);
    ASSERT_EQ(kinds,
              (std::vector<CallKind>{CallKind::Message, CallKind::Message, CallKind::Preview}));
    EXPECT_EQ(ui.calls()[1].message.text, "Movimiento Integrado satisfactoriamente");
    EXPECT_EQ(ui.calls()[1].message.icon, desk::Icon::None);
    expectMoneyHolds();
}

// Which concepts are charged: none generated with the certificate takes a number, writes no
// row and runs the transfer with nothing staged; concepts outside PAZ/EST/CUL get rows and no
// line, not even a cash line of 0.
TEST_F(CertificateRuns, WhatIsChargedAndWhatIsStaged) {
    const struct {
        const char* name;
        // Concepts listed here get T in the last column of IPCONCEP and the others P. They all
        // stay in the table with their rates, so only that mark decides what is charged.
        std::vector<std::string> generated;
        uint32_t rows;
        std::vector<std::string> lines;
    } cases[] = {
        {"no certificate concept", {}, 0, {}},
        {"only other concepts", {"OTROS"}, 1, {}},
        {"the fee alone",
         {"PAZSA"},
         1,
         {"CODIGO=410520|MONTO=-12345", "CODIGO=110505|MONTO=12345"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ui.clear();
        std::vector<std::vector<Value>> rows;
        for (const char* code : {"PAZSA", "ESTAM", "OTROS"}) {
            const bool t =
                std::find(c.generated.begin(), c.generated.end(), code) != c.generated.end();
            rows.push_back({Value(code), Value(code), Value("P"), Value(t ? "T" : "P")});
        }
        testsupport::makeTable(data(), "IPCONCEP", rows);
        ui.answer(Answer::Yes);
        ASSERT_EQ(aceptar(), R::Printed);
        EXPECT_EQ(certificate.last().number.value_or(""), "PZ000003");
        EXPECT_EQ(visibleRows(data() / "IPTRAIDC.DBF"), c.rows);
        EXPECT_EQ(dbfRows(data() / "TRACON03.DBF", {"CODIGO", "MONTO"}), c.lines);
        // The dialogue is the same in every case: the success is said even when there was nothing
        // to charge.
        EXPECT_EQ(texts(ui),
                  (std::vector<std::string>{"Desea Integrar el Paz y Salvo a Contabilidad??",
                                            "Movimiento Integrado satisfactoriamente"}));
        expectMoneyHolds();
    }
}

TEST_F(CertificateRuns, ConceptValuation) {
    // Three rows test the choice by year: 2016-2020 does not hold 2015, the 2 percent row does and
    // wins, and the 3 percent row after it, which would give 370, is not reached.
    rate("ESTAM", {{"2016", "2020", 50, 0}, {"2010", "2020", 2, 0}, {"2010", "2020", 3, 0}});
    rate("OTROS", {{"2000", "2009", 0, 700}});
    // The arguments are the year and the fee that percentages are taken from. A concept worth 0
    // stays in the list, so the indexes below hold even when OTROS has no rate.
    auto c = certificateConcepts(data(), 2015, 12345);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].line.codcon, "PAZSA");
    EXPECT_EQ(c[0].value, 12345);
    EXPECT_EQ(c[1].value, 246);  // the first row holding 2015, 246.9 cut
    EXPECT_TRUE(c[1].byPercentage);
    EXPECT_EQ(c[2].value, 0);  // no row for the year: not charged
    rate("OTROS", {});
    EXPECT_EQ(certificateConcepts(data(), 2015, 12345)[2].value, 0);  // no rate table
}

TEST_F(CertificateRuns, BalanceAndTheRefusalsBeforeAnyNumber) {
    addProperty("B0002");
    // RECIB and PAZSA lines do not count as debt: 17345 is on the account and the balance is still
    // 0.
    addLedger("B0002", "RECIB", 5000);
    addLedger("B0002", "PAZSA", 12345);
    EXPECT_EQ(certificateBalance(data(), "B0002"), 0);
    addLedger("B0002", "IMPRE", 100);  // due at the end of the year: owed all the same
    // An account that is only the beginning of B0002. The balance must match the whole account, or
    // it would come to 200 instead of 100.
    addLedger("B000", "IMPRE", 100);
    EXPECT_EQ(certificateBalance(data(), "B0002"), 100);

    const struct {
        const char* name;
        std::string account, layout;
        std::string text;
        desk::Icon icon;
    } cases[] = {
        {"empty account", " ", "MODELO", "Debe indicar la cuenta", desk::Icon::Stop},
        {"unknown account", "Z9999", "MODELO",
         "La cuenta Z9999 no existe en el registro de predios", desk::Icon::Stop},
        {"misspelt layout", "A0001", "MODLEO", "No existe el informe MODLEO", desk::Icon::Stop},
        {"owes", "B0002", "MODELO", "La cuenta no se encuentra a paz y salvo con el municipio",
         desk::Icon::Information},
    };
    // The marker is set once and the folder is not rebuilt between these cases, so the pool adds
    // up over all four. Had each refusal taken a number it would end at PZ000006.
    marker();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        EXPECT_EQ(aceptar(c.layout, c.account), R::Refused);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.lastMessage().text, c.text);
        EXPECT_EQ(ui.lastMessage().icon, c.icon);
    }
    // Only the balance refusal comes after the marker's number.
    EXPECT_EQ(pool(), (std::vector<std::string>{"PZ000001=I", "PZ000002=I", "PZ000003=I"}));
    // The four rows are the ones added above; no refusal wrote to the ledger.
    EXPECT_EQ(visibleRows(data() / "IPTRAIDC.DBF"), 4u);
    EXPECT_TRUE(ui.previewed.empty());
}

TEST_F(CertificateRuns, MonthClosedNotPrintableNoCashBoxAndAnExhaustedPool) {
    fs::remove(data() / "TRACON03.DBF");
    EXPECT_EQ(aceptar(), R::Refused);
    EXPECT_EQ(ui.lastMessage().text, "Mes 03 inexistente o no está en línea.");
    suite::openMonth(programDir, data(), "03", suite::Flavour::Win);

    // Printing not allowed: the price is updated, then the screen closes without a word.
    ui.clear();
    setParameter("intepaz", 2);
    EXPECT_EQ(aceptar(), R::Closed);
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_EQ(parameter("pazval"), 12345);
    // The new price must reach the parameters already loaded in the program as well as the table.
    EXPECT_EQ(program.parameters().pazval, 12345);
    setParameter("intepaz", 1);

    // Yes without a cash box: refused before the hold, nothing numbered.
    testsupport::makeTable(data(), "IPEBADE", {{Value("DP"), Value("111005")}});
    // The missing cash account is reported only once the user has said Yes, so the answer has to
    // be queued.
    ui.answer(Answer::Yes);
    EXPECT_EQ(aceptar(), R::Refused);
    EXPECT_EQ(ui.lastMessage().text,
              "No se ha definido un código contable para el pago en efectivo\n"
              "en la opción Parametrizar >> Entidades Bancarias para Depósito\ndel menú Devodu");

    // The pool past its last number, or never seeded: nothing posted or printed.
    for (const auto& seed : {std::vector<std::pair<std::string, std::string>>{{"PZ999999", "I"}},
                             std::vector<std::pair<std::string, std::string>>{}}) {
        seedPool(seed);
        // The cash box is put back so that the refusal below can only come from the pool. PZ999999
        // has no successor, and an empty pool has no highest number to count from; No is refused
        // too, since it also needs a number to print.
        testsupport::makeTable(data(), "IPEBADE", {{Value("FE"), Value("110505")}});
        for (Answer a : {Answer::Yes, Answer::No}) {
            ui.clear();
            ui.answer(a);
            EXPECT_EQ(aceptar(), R::Refused);
            EXPECT_EQ(ui.lastMessage().text,
                      "No hay números de paz y salvo disponibles; revise la numeración en "
                      "Parametrizar");
        }
    }
    // Nothing was rebuilt since the start of the test, so these counts cover every refusal and the
    // silent close together.
    EXPECT_EQ(visibleRows(data() / "IPTRAIDC.DBF"), 0u);
    EXPECT_EQ(visibleRows(data() / "IPTRACON.DBF"), 0u);
    EXPECT_TRUE(ui.previewed.empty());
    expectMoneyHolds();
}

TEST(CertificatePool, NextNumber) {
    // The count carries over and keeps its six digits. After 999999 there is no number, as the
    // next would need a ninth character, and a number with another prefix gives none either.
    EXPECT_EQ(nextCertificateNumber("PZ000009").value_or(""), "PZ000010");
    EXPECT_FALSE(nextCertificateNumber("PZ999999"));
    EXPECT_FALSE(nextCertificateNumber("IP000001"));
    // Blanks in front and the case of the letters do not matter, but the bare word without
    // anything after it is not a client layout.
    EXPECT_TRUE(quembaLayout(" QuembaPZ7"));
    EXPECT_FALSE(quembaLayout("QUEMBA"));
}

// The reversal of the certificate's voucher frees its number, which the next certificate takes,
// and takes its lines out of the accounting.
TEST_F(CertificateRuns, ReversingTheChargeFreesTheNumber) {
    ui.answer(Answer::Yes);
    ASSERT_EQ(aceptar(), R::Printed);
    ASSERT_EQ(dbfRows(data() / "TRACON03.DBF", {"COMPROBA"}).size(), 3u);
    billing::Reversal reversal(program);
    // The list is asked for by the property's cadastral code, not by its account A0001.
    const auto list =
        billing::voucherList(program, billing::ReversalKind::Payments, "010100000010000");
    ASSERT_FALSE(list.empty());
    // The voucher's key is its type IN followed by the number PZ000003. Giving it for both bounds
    // reverses this voucher alone.
    reversal.run(billing::ReversalKind::Payments, list, "INPZ000003", "INPZ000003");
    EXPECT_EQ(visibleRows(data() / "IPTRAIDC.DBF"), 0u);
    EXPECT_EQ(dbfRows(data() / "TRACON03.DBF", {"COMPROBA"}), std::vector<std::string>{});
    // The number stays in the pool as E and is not removed. That is why the next Yes takes
    // PZ000003 again and not PZ000004.
    EXPECT_EQ(pool(), (std::vector<std::string>{"PZ000001=I", "PZ000002=I", "PZ000003=E"}));
    ui.answer(Answer::Yes);
    ASSERT_EQ(aceptar(), R::Printed);
    EXPECT_EQ(certificate.last().number.value_or(""), "PZ000003");
    expectMoneyHolds();
}

TEST_F(CertificateRuns, ThePrintedCertificateReadsBack) {
    ui.pdf = root / "paz.pdf";
    ui.answer(Answer::Yes);
    // Called directly because the fixture's helper passes an empty cadastral code, and the code is
    // one of the texts looked for in the print.
    ASSERT_EQ(certificate.aceptar({"A0001", "010100000010000", "MODELO"}), R::Printed);
    // The layout option keeps words of one printed line together, which the searches for whole
    // phrases below rely on.
    const std::string text = testsupport::capture("pdftotext -layout '" + ui.pdf.string() + "' -");
    for (const char* s : {"CERTIFICADO DE PAZ Y SALVO", "Número: PZ000003", "Fecha: 10/03/2015",
                          "la cuenta A0001 se encuentra a paz y salvo",
                          "Código catastral: 010100000010000", "12,345"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

}  // namespace
}  // namespace receipts::testing
