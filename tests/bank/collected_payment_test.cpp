// The posting of a collected payment: every year of the debt paid oldest first, interest then
// capital in priority order, with the amount received as one deposit; the refusals that post
// nothing; the confirmation's outcomes; the books after every posting.
#include <gtest/gtest.h>

#include "bank_support.h"

namespace bank::testing {
namespace {

namespace fs = std::filesystem;

class Collected : public BankFolder {
  protected:
    // One earlier year: IMPRE 1,000 with interest 300, CAS 200 with interest 60.
    void earlierYear() {
        intean("2014", 2, "IMPRE,CAS");
        bill("IP000010", 2014, D(2014, 3, 31), 1000);
        bill("IP000010", 2014, D(2014, 3, 31), 200, "CAS");
    }
    // The current year: IMPRE 1,000 with a discount of 100.
    void currentYear() {
        diaac(6, 10, 0, "IMPRE");
        bill("IP000020", 2015, D(2015, 3, 31), 1000);
    }
};

TEST_F(Collected, AppliesTheAmountReceivedToEveryYear) {
    struct Expect {
        std::string codcon;
        int year;
        double interes, monto, de, neto;
    };
    struct Case {
        const char* name;
        std::function<void()> debt;
        double received;
        std::vector<Expect> rows;  // exactly these, in this order
    };
    const std::vector<Case> cases = {
        {"partial: interest first, then capital in priority order",
         [this] { earlierYear(); },
         1400,
         {{"IMPRE", 2014, 300, -1000, 0, 1300}, {"CAS", 2014, 60, -40, 0, 100}}},
        {"less than the first interest",
         [this] { earlierYear(); },
         250,
         {{"IMPRE", 2014, 250, 0, 0, 250}}},
        {"the current year in full with its discount",
         [this] { currentYear(); },
         900,
         {{"IMPRE", 2015, 0, -1000, 100, 900}}},
        {"the current year in part: no discount",
         [this] { currentYear(); },
         500,
         {{"IMPRE", 2015, 0, -500, 0, 500}}},
        {"an earlier payment of the year and concept: no discount",
         [this] {
             currentYear();
             bill("IP000020", 2015, D(2015, 3, 31), 100);
             pay("IP000020", 2015, D(2015, 3, 31), 100, D(2015, 4, 2));
         },
         1000,
         {{"IMPRE", 2015, 0, -1000, 0, 1000}}},
        {"a concept with neither interest nor discount: one row",
         [this] {
             intean("2014", 2, "IMPRE");
             bill("IP000010", 2014, D(2014, 3, 31), 1000);
             bill("IP000010", 2014, D(2014, 3, 31), 200, "CAS");
         },
         1500,
         {{"IMPRE", 2014, 300, -1000, 0, 1300}, {"CAS", 2014, 0, -200, 0, 200}}},
        // The money left falls by the interest credited even once a discount is met.
        {"an earlier year with interest and a discount, in part",
         [this] {
             intean("2013", 2, "IMPRE");
             descan("2013", 5, "IMPRE");
             bill("IP000005", 2013, D(2014, 3, 31), 1000);
         },
         600,
         {{"IMPRE", 2013, 300, -300, 0, 600}}},
        {"the same year, 800",
         [this] {
             intean("2013", 2, "IMPRE");
             descan("2013", 5, "IMPRE");
             bill("IP000005", 2013, D(2014, 3, 31), 1000);
         },
         800,
         {{"IMPRE", 2013, 300, -500, 0, 800}}},
        {"a concept outside the priority table after the listed ones",
         [this] {
             intean("2014", 2, "IMPRE");
             bill("IP000010", 2014, D(2014, 3, 31), 100, "OTRO");
             bill("IP000010", 2014, D(2014, 3, 31), 1000);
         },
         1400,
         {{"IMPRE", 2014, 300, -1000, 0, 1300}, {"OTRO", 2014, 0, -100, 0, 100}}},
        {"earlier years with interest, the last with a discount, exactly the total",
         [this] {
             earlierYear();
             currentYear();
         },
         1560 + 900,
         {{"IMPRE", 2014, 300, -1000, 0, 1300},
          {"CAS", 2014, 60, -200, 0, 260},
          {"IMPRE", 2015, 0, -1000, 100, 900}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        c.debt();
        ASSERT_EQ(collect(c.received), Step::Posted) << said();
        EXPECT_TRUE(opened);
        std::vector<Paid> rows = paid();
        std::erase_if(rows, [](const Paid& p) { return p.comproba != "IP000057"; });
        ASSERT_EQ(rows.size(), c.rows.size());
        double neto = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const Paid& r = rows[i];
            const Expect& e = c.rows[i];
            EXPECT_EQ(r.codcon, e.codcon);
            EXPECT_EQ(r.prdopago, e.year);
            EXPECT_DOUBLE_EQ(r.interes, e.interes);
            EXPECT_DOUBLE_EQ(r.monto, e.monto);
            EXPECT_DOUBLE_EQ(r.de, e.de);
            EXPECT_DOUBLE_EQ(r.neto, e.neto);
            EXPECT_EQ(r.rferen, "IP000057");
            neto += r.neto;
        }
        EXPECT_DOUBLE_EQ(neto, c.received);
        EXPECT_EQ(numin(), "IP000058");
        expectBooksHold();
    }
}

// Earlier year 2014 (IMPRE with interest, CAS without) and the current year with a discount,
// paid in part: the current year loses its discount.
TEST_F(Collected, BudgetCodesAndTheDepositOnTheFirstRowOnly) {
    intean("2014", 2, "IMPRE");
    bill("IP000010", 2014, D(2014, 3, 31), 1000);
    bill("IP000010", 2014, D(2014, 3, 31), 200, "CAS");
    currentYear();
    codeBills();
    ASSERT_EQ(collect(2000), Step::Posted);
    std::vector<Paid> rows = paid();
    ASSERT_EQ(rows.size(), 3u);
    using liquidation::BudgetCodes;
    // Interest step: the bill's codes for its year (the previous-year codes of an earlier
    // year), the prdo and prco pair crossed; the interest codes from the line.
    EXPECT_EQ(rows[0].codcon, "IMPRE");
    EXPECT_EQ(rows[0].cod, (BudgetCodes{"AN_PRC-IMPRE", "AN_PRD-IMPRE", "AN_PRCO-IMPRE",
                                        "AN_PRDO-IMPRE", "AN_PRDOC-IMPRE", "AN_PRCOC-IMPRE"}));
    EXPECT_EQ(rows[0].in, (BudgetCodes{"INPRC-IMPRE", "INPRD-IMPRE", "INPRDO-IMPRE", "INPRCO-IMPRE",
                                       "INPRDOC-IMPRE", "INPRCOC-IMPRE"}));
    EXPECT_EQ(rows[0].cod_int, "4105IMPRE");
    EXPECT_EQ(rows[0].codigo_org, "5305IMPRE");
    // Only the first row carries the deposit.
    EXPECT_EQ(rows[0].codigo_ban, "11100501");
    EXPECT_EQ(rows[0].tipo_ban, "DP");
    EXPECT_EQ(rows[0].numero_ban, "RECAUDO0615");
    EXPECT_EQ(rows[0].detall_ban, "DEPOSITO");
    EXPECT_DOUBLE_EQ(rows[0].monto_ban, 2000);
    // Capital step: the six codes of the line, straight.
    EXPECT_EQ(rows[1].codcon, "CAS");
    EXPECT_EQ(rows[1].cod, (BudgetCodes{"PRC-CAS", "PRD-CAS", "PRDO-CAS", "PRCO-CAS", "PRDOC-CAS",
                                        "PRCOC-CAS"}));
    EXPECT_EQ(rows[1].in.prc, "INPRC-CAS");
    EXPECT_EQ(rows[1].cod_int, "");
    EXPECT_EQ(rows[1].codigo_org, "");
    // The current year's entry bears a discount: an interest-step row, crossed, no discount.
    EXPECT_EQ(rows[2].prdopago, 2015);
    EXPECT_EQ(rows[2].cod, (BudgetCodes{"COD_PRC-IMPRE", "COD_PRD-IMPRE", "COD_PRCO-IMPRE",
                                        "COD_PRDO-IMPRE", "COD_PRDOC-IMPRE", "COD_PRCOC-IMPRE"}));
    EXPECT_DOUBLE_EQ(rows[2].de, 0);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(rows[i].codigo_ban, "");
        EXPECT_EQ(rows[i].tipo_ban, "");
        EXPECT_EQ(rows[i].numero_ban, "");
        EXPECT_EQ(rows[i].detall_ban, "");
        EXPECT_DOUBLE_EQ(rows[i].monto_ban, 0);
    }

    // The staged lines: the deposit once, receivables, interest, budget by the rows' codes.
    EXPECT_EQ(rowsOf("IPTRACON", {"CODIGO", "MONTO", "TIPO"}),
              (std::vector<std::string>{
                  "CODIGO=1305CAS|MONTO=-200|TIPO=CA", "CODIGO=11100501|MONTO=2000|TIPO=DP",
                  "CODIGO=1305IMPRE|MONTO=-1000|TIPO=CA", "CODIGO=4105IMPRE|MONTO=-300|TIPO=IN",
                  "CODIGO=1305IMPRE|MONTO=-500|TIPO=CA"}));
    EXPECT_EQ(rowsOf("IPTRABAN", {"CODIGO", "MONTO", "TIPO", "NUMERO", "DIA", "MES", "ANO"}),
              (std::vector<std::string>{"CODIGO=11100501|MONTO=2000|TIPO=DP|NUMERO=RECAUDO0615|"
                                        "DIA=15|MES=06|ANO=2015"}));
    EXPECT_EQ(rowsOf("IPTRAPRE", {"CODIGO", "MONTO"}),
              (std::vector<std::string>{
                  "CODIGO=PRD-CAS|MONTO=200", "CODIGO=PRC-CAS|MONTO=-200",
                  "CODIGO=AN_PRD-IMPRE|MONTO=1000", "CODIGO=AN_PRC-IMPRE|MONTO=-1000",
                  "CODIGO=PRE-IN2|MONTO=300", "CODIGO=PRE-IN3|MONTO=-300",
                  "CODIGO=COD_PRD-IMPRE|MONTO=500", "CODIGO=COD_PRC-IMPRE|MONTO=-500"}));
}

// What the confirmation is opened with, and the summaries it shows.
TEST_F(Collected, TheConfirmationIsOpenedWithThePaymentAndItsSummaries) {
    earlierYear();
    currentYear();
    const Date fecha = D(2015, 6, 20);
    std::string temtraidc1, forms;
    ASSERT_EQ(collect(1560 + 900, fecha,
                      [&](payments::PostingConfirmation& c) {
                          EXPECT_EQ(program.date("lafecha"), fecha);
                          EXPECT_EQ(program.date("g_fec_ca"), fecha);
                          EXPECT_FALSE(program.logical("esprescripcion"));
                          temtraidc1 = program.text("temtraidc1");
                          forms = program.text("TEMPREDIAL");
                          EXPECT_EQ(c.factura(), "IP000010");
                          c.aceptar();
                      }),
              Step::Posted);
    EXPECT_EQ(comprobante, "IP000057");
    EXPECT_EQ(program.get("lafecha"), nullptr);  // gone once the confirmation has closed
    ASSERT_FALSE(temtraidc1.empty());
    EXPECT_EQ(rowsOf(temtraidc1, {"CODCON", "PRDOPAGO", "CODIGO_BAN"}),
              (std::vector<std::string>{"CODCON=IMPRE|PRDOPAGO=2014|CODIGO_BAN=11100501",
                                        "CODCON=CAS|PRDOPAGO=2014|CODIGO_BAN=",
                                        "CODCON=IMPRE|PRDOPAGO=2015|CODIGO_BAN="}));
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(rowsOf(forms, {"TIPO", "NUMERO", "DETALLE", "MONTO"}),
              (std::vector<std::string>{"TIPO=DP|NUMERO=DEPOSITO|DETALLE=DEPOSITO|MONTO=2460.0"}));
    // Per description, account and concept; " Vigencia actual " on the working year's rows.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].detalle, "Pago Cobro CAS");
    EXPECT_EQ(shown[1].detalle, "Pago Cobro IMPRE");
    EXPECT_DOUBLE_EQ(shown[1].neto, 1300);
    EXPECT_EQ(shown[2].detalle, "Pago Cobro IMPRE Vigencia actual");
    EXPECT_DOUBLE_EQ(shown[2].monto, 1000);
    EXPECT_DOUBLE_EQ(shown[2].descuentos, 100);
    // Per concept and year, by concept.
    EXPECT_EQ(rowsOf("TmpDetallePredial",
                     {"CODCON", "PRDOPAGO", "MONTO", "INTERESES", "DESCUENTOS", "NETO"}),
              (std::vector<std::string>{
                  "CODCON=CAS|PRDOPAGO=2014|MONTO=200.0|INTERESES=60.0|DESCUENTOS=0.0|NETO=260.0",
                  "CODCON=IMPRE|PRDOPAGO=2014|MONTO=1000.0|INTERESES=300.0|DESCUENTOS=0.0|"
                  "NETO=1300.0",
                  "CODCON=IMPRE|PRDOPAGO=2015|MONTO=1000.0|INTERESES=0.0|DESCUENTOS=100.0|"
                  "NETO=900.0"}));
}

// The working year decides both the " Vigencia actual " rows and the numbering row, even when
// the bank's payment date lies in another year.
TEST_F(Collected, TheWorkingYearGivesTheVoucherAndTheCurrentYearRows) {
    earlierYear();
    currentYear();
    program.set("g_periodo", Value("2014"));
    setConsec("2014", "IP000300", "IP000300");
    ASSERT_EQ(collect(1560 + 900), Step::Posted) << said();
    std::vector<Paid> rows = paid();
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.prdopago);
        EXPECT_EQ(r.comproba, "IP000300");
        const bool suffixed = r.detalle.ends_with(" Vigencia actual");
        EXPECT_EQ(suffixed, r.prdopago == 2014) << r.detalle;
    }
}

TEST_F(Collected, RefusalsPostNothingAndTheRunGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> debt;
        double received;
        std::string text;
        desk::Icon icon;
    };
    const std::vector<Case> cases = {
        {"no priority list",
         [this] {
             earlierYear();
             close();
             xbase::Table::open(data() / "IPPRRIDA.DBF", xbase::OpenMode::Exclusive)->zap();
         },
         1400, "No se ha parametrizado la tabla de prioridades", desk::Icon::Stop},
        {"a single year below the official-receipt fee",
         [this] {
             diaac(6, 10, 0, "IMPRE,RECOF");
             bill("IP000020", 2015, D(2015, 3, 31), 100);
             bill("IP000020", 2015, D(2015, 3, 31), 500, "RECOF");
         },
         200, "El Abono NO Puede ser MENOR al Valor del Recibo Oficial", desk::Icon::Exclamation},
        {"more than the debt", [this] { earlierYear(); }, 1561,
         "El monto debe ser menor o igual a la Deuda Total: 000100010001000",
         desk::Icon::Exclamation},
        {"a concept without an account",
         [this] {
             earlierYear();
             close();
             auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
             t->put(2, t->fieldIndex("codigo"), Value(std::string()));
         },
         1560,
         "Debe llenar la cuenta de ingresos en la tabla de conceptos a liquidar para el "
         "concepto CAS",
         desk::Icon::Stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        c.debt();
        EXPECT_EQ(collect(c.received), Step::NotPosted);
        EXPECT_FALSE(opened);
        ASSERT_EQ(ui.messages().size(), 1u) << said();
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_EQ(ui.messages()[0].icon, c.icon);
        EXPECT_EQ(ui.messages()[0].title, desk::kTitle);
        expectNothingPosted();
    }
    // The fee's minimum holds for a single year only: with an earlier year the same payment
    // goes through, the fee paid in part.
    startOver();
    cases[1].debt();
    bill("IP000010", 2014, D(2014, 3, 31), 100);
    ASSERT_EQ(collect(300), Step::Posted) << said();
    std::vector<Paid> rows = paid();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].codcon, "RECOF");
    EXPECT_DOUBLE_EQ(rows[2].monto, -100);
}

TEST_F(Collected, TheNumberingQuestionEndsTheRunOnNo) {
    earlierYear();
    close();
    xbase::Table::open(data() / "IPCONSEC.DBF", xbase::OpenMode::Exclusive)->zap();
    ui.answer(desk::Answer::No);
    EXPECT_EQ(collect(1560), Step::EndRun);
    EXPECT_FALSE(opened);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "No se han definido los numeros iniciales de los consecutivos\n¿Desea que se "
              "inicien automáticamente en IP000001?");
    EXPECT_EQ(visible("IPCONSEC.DBF"), 0u);
    expectNothingPosted("");
    // Yes: the year's row at IP000001, and the payment takes it.
    ui.answer(desk::Answer::Yes);
    ASSERT_EQ(collect(1560), Step::Posted) << said();
    EXPECT_EQ(comprobante, "IP000001");
    EXPECT_EQ(paid()[0].comproba, "IP000001");
    EXPECT_EQ(numin(), "IP000002");
}

// "Cancelar" posts nothing and frees the voucher shown; the next property takes it.
TEST_F(Collected, ACancelledConfirmationLeavesTheVoucherToTheNext) {
    xbase::Table::copyFiles(programDir / "IPCONSE.ORG", data() / "IPCONSE.DBF");
    set("IPCONSE", {{"numerocon", Value("IP000057")}, {"estado", Value("I")}});
    earlierYear();
    addProperty("A0002", "000100010002000");
    bill("IP000011", 2014, D(2014, 3, 31), 700, "IMPRE");
    close();
    {
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        t->put(t->recordCount(), t->fieldIndex("apu_dir"), Value("A0002"));
    }
    EXPECT_EQ(collect(1560, D(2015, 6, 15), [](payments::PostingConfirmation& c) { c.cancelar(); }),
              Step::NotPosted);
    EXPECT_TRUE(opened);
    ASSERT_EQ(debt.years.size(), 1u);  // what the run records as not posted, marked
    EXPECT_TRUE(debt.years[0].marcar);
    EXPECT_EQ(comprobante, "IP000057");
    expectNothingPosted();
    EXPECT_EQ(visible("IPDIR.DBF"), 0u);
    EXPECT_EQ(rowsOf("IPCONSE", {"NUMEROCON", "ESTADO"}),
              std::vector<std::string>{"NUMEROCON=IP000057|ESTADO=E"});

    ASSERT_EQ(collect(910, D(2015, 6, 15), {}, "A0002", "000100010002000"), Step::Posted) << said();
    EXPECT_EQ(comprobante, "IP000057");
    std::vector<Paid> rows = paid();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].comproba, "IP000057");
    EXPECT_DOUBLE_EQ(rows[0].neto, 910);
    EXPECT_TRUE(debt.years.empty());
    EXPECT_EQ(numin(), "IP000058");
}

// Accepted, with the suite's transfer: the payment in the ledger and in the month file, the
// staging tables emptied, and nothing owed any more.
TEST_F(Collected, AnAcceptedPaymentReachesTheMonthFile) {
    std::filesystem::copy_file(std::filesystem::path(IP_PROGRAM_DIR) / "MELSAK.EXE",
                               programDir / "MELSAK.EXE",
                               std::filesystem::copy_options::overwrite_existing);
    set("KVINTPRE", {{"conta_part", Value("4105CAS")},
                     {"conta_co2", Value("PRE-IN2")},
                     {"conta_co3", Value("PRE-IN3")}});
    earlierYear();
    ASSERT_EQ(collect(1560), Step::Posted) << said();
    EXPECT_EQ(ui.messages().back().text, "Movimiento Integrado satisfactoriamente");
    EXPECT_EQ(payments({"CODCON", "MONTO", "INTERES", "NETO", "COMPROBA", "TIPO_COMP", "EMISION"}),
              (std::vector<std::string>{"CODCON=IMPRE|MONTO=-1000.0|INTERES=300.0|NETO=1300.0|"
                                        "COMPROBA=IP000057|TIPO_COMP=IN|EMISION=2015-06-15",
                                        "CODCON=CAS|MONTO=-200.0|INTERES=60.0|NETO=260.0|"
                                        "COMPROBA=IP000057|TIPO_COMP=IN|EMISION=2015-06-15"}));
    EXPECT_EQ(rowsOf("TRACON06", {"CODIGO", "MONTO", "TIPO", "COMPROBA"}),
              (std::vector<std::string>{"CODIGO=1305CAS|MONTO=-200|TIPO=CA|COMPROBA=IP000057",
                                        "CODIGO=4105CAS|MONTO=-60|TIPO=IN|COMPROBA=IP000057",
                                        "CODIGO=11100501|MONTO=1560|TIPO=DP|COMPROBA=IP000057",
                                        "CODIGO=1305IMPRE|MONTO=-1000|TIPO=CA|COMPROBA=IP000057",
                                        "CODIGO=4105IMPRE|MONTO=-300|TIPO=IN|COMPROBA=IP000057"}));
    for (const char* t : {"IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR"})
        EXPECT_EQ(visible(std::string(t) + ".DBF"), 0u) << t;
    EXPECT_EQ(numin(), "IP000058");
    payments::DebtSettings s;
    s.asOf = D(2015, 6, 15);
    EXPECT_TRUE(run(s).years.empty());
}

}  // namespace
}  // namespace bank::testing
