// Opening balances: the import "Traer Saldos" from IPSALDOS (accounts filled, assessed values
// stored, every active property's pairs billed in year order, its stops, and a second run that
// charges nothing), and the capture (number proposals, a save that is whole or nothing,
// "Procesar" over the stored rows only).

#include <gtest/gtest.h>

#include <QApplication>

#include <QLineEdit>

#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

#include "billing/opening.h"
#include "billing/ui/frmcaptusaldo.h"
#include "billing_support.h"
#include "classlib/concept_lookup.h"
#include "classlib/key_support.h"
#include "classlib/property_lookup.h"
#include "classlib/ui/screen_targets.h"
#include "desk/screen_registry.h"
#include "xbase/field.h"

namespace billing::testing {
namespace {

// The confirmation with the property-years the import will bill.
std::string confirmation(int billable) {
    return "Esta seguro de ejecutar el proceso Traer Saldos\nPredios y años que se facturarán: " +
           std::to_string(billable) +
           " (cada avalúo sin facturar de cada predio activo, con los de IPSALDOS)";
}

class Opening : public BillingFolder {
  protected:
    void SetUp() override {
        BillingFolder::SetUp();
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.set("g_periodo", std::string("2015"));
        for (const char* t : {"IPTRASAL"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        setRounding(0, 0);
        setRates("IMPRE", {{"2005", "2020", 0.01, 0}});
        setRates("BOMBE", {{"2011", "2020", 0, 5000}});
        // Published for the import: the pair's year and assessed value.
        setRates("ALUMB", {{"2000", "2020", 0, 700, "XPERIODO = 2011 .AND. XAVALUO > 1500000"}});
        setLines({{1, "Impuesto Predial", "IMPRE"},
                  {2, "Mas Bomberil", "BOMBE"},
                  {3, "Alumbrado", "ALUMB"},
                  {4, "Total = IMPRE + BOMBE", ""}});
        addProperty("A0001", "010100010001000", "01", "", 1);
        addProperty("A0002", "010100020002000", "01", "", 3);  // instalments: one row all the same
        addProperty("A0003", "010100030003000", "01", "", 1, false);
        auto c = xbase::Table::open(data() / "IPCONCEP.DBF");
        for (auto [code, desc] :
             {std::pair{"IMPRE", "IMPUESTO PREDIAL"}, std::pair{"BOMBE", "SOBRETASA BOMBERIL"}}) {
            uint32_t r = c->appendBlank();
            c->put(r, c->fieldIndex("codcon"), xbase::Value(std::string(code)));
            c->put(r, c->fieldIndex("descripcio"), xbase::Value(std::string(desc)));
        }
    }
    struct Saldo {
        std::string predio, ano;
        double avaluo;
    };
    void setSaldos(const std::vector<Saldo>& rows) {
        auto t =
            xbase::Table::create(data() / "IPSALDOS.DBF", {xbase::makeField("predio", 'C', 15),
                                                           xbase::makeField("ano", 'C', 4),
                                                           xbase::makeField("avaluo", 'N', 15)});
        for (const auto& s : rows)
            t->append({xbase::Value(s.predio), xbase::Value(s.ano), xbase::Value(s.avaluo)});
    }
    std::vector<std::string> ledger() {
        return dbfRows(data() / "IPTRAIDC.DBF",
                       {"APU_DIR", "PRDOPAGO", "NUMERO", "COMPROBA", "CODCON", "MONTO", "EMISION",
                        "VENCE", "CODIGO", "CONTA_CONT", "DETALLE", "COD_PRC", "TIPO", "TIPO_COMP",
                        "ORIGEN", "RFEREN"});
    }
};

TEST_F(Opening, ImportBillsEveryActivePairInYearOrderAndTwiceChargesNothing) {
    setSaldos({{"010100010001000", "2011", 2000000},
               {"010100010001000", "2010", 1000000},
               {"999999999999999", "2010", 500},     // not in the register
               {"010100030003000", "2010", 700000},  // inactive
               {"010100020002000", "2011", 1000000},
               {"010100010001000", "2011", 2000000}});  // the same account and year again
    ui.answer(shell::Answer::Yes);                      // the confirmation
    ui.answer(shell::Answer::Yes);                      // start the numbers at IP000001
    auto s = traerSaldos(program);
    EXPECT_EQ(s.end, ImportSummary::End::Done);
    ASSERT_TRUE(ui.allAnswersUsed());
    // Two years of A0001 and one of A0002; A0003 is inactive, the unknown code has no account.
    EXPECT_EQ(ui.calls()[0].message.text, confirmation(3));
    EXPECT_EQ(ui.calls()[0].message.icon, shell::Icon::Question);
    EXPECT_EQ(*ui.calls()[0].message.title, "Impuesto Predial");

    EXPECT_EQ(
        dbfRows(data() / "IPSALDOS.DBF", {"PREDIO", "CUENTAPRE"}),
        (std::vector<std::string>{
            "PREDIO=010100010001000|CUENTAPRE=A0001", "PREDIO=010100010001000|CUENTAPRE=A0001",
            "PREDIO=999999999999999|CUENTAPRE=", "PREDIO=010100030003000|CUENTAPRE=A0003",
            "PREDIO=010100020002000|CUENTAPRE=A0002", "PREDIO=010100010001000|CUENTAPRE=A0001"}));
    EXPECT_EQ(dbfRows(data() / "IPAVALUO.DBF", {"CUENTAPRE", "PERIODO", "AVALUO"}),
              (std::vector<std::string>{"CUENTAPRE=A0001|PERIODO=2011|AVALUO=2000000",
                                        "CUENTAPRE=A0001|PERIODO=2010|AVALUO=1000000",
                                        "CUENTAPRE=|PERIODO=2010|AVALUO=500",
                                        "CUENTAPRE=A0003|PERIODO=2010|AVALUO=700000",
                                        "CUENTAPRE=A0002|PERIODO=2011|AVALUO=1000000"}));
    // 2010 before 2011; one bill number per pair; the label line writes nothing.
    const std::string tail =
        "|CODIGO=13050501|CONTA_CONT=41050501|DETALLE=%s|COD_PRC=PRC-%s|TIPO=FC|TIPO_COMP=NC|"
        "ORIGEN=Predial|RFEREN=";
    auto row = [&](const char* head, const char* dates, const char* detalle, const char* code) {
        char buf[512];
        std::snprintf(buf, sizeof buf, tail.c_str(), detalle, code);
        return std::string(head) + "|" + dates + buf;
    };
    const char* d10 = "EMISION=2010-01-01|VENCE=2010-01-01";
    const char* d11 = "EMISION=2011-01-01|VENCE=2011-01-01";
    const std::vector<std::string> expect = {
        row("APU_DIR=A0001|PRDOPAGO=2010|NUMERO=IP000001|COMPROBA=IP000001|CODCON=IMPRE|"
            "MONTO=10000.0",
            d10, "Impuesto Predial", "IMPRE"),
        row("APU_DIR=A0001|PRDOPAGO=2011|NUMERO=IP000002|COMPROBA=IP000002|CODCON=IMPRE|"
            "MONTO=20000.0",
            d11, "Impuesto Predial", "IMPRE"),
        row("APU_DIR=A0001|PRDOPAGO=2011|NUMERO=IP000002|COMPROBA=IP000002|CODCON=BOMBE|"
            "MONTO=5000.0",
            d11, "Mas Bomberil", "BOMBE"),
        row("APU_DIR=A0001|PRDOPAGO=2011|NUMERO=IP000002|COMPROBA=IP000002|CODCON=ALUMB|"
            "MONTO=700.0",
            d11, "Alumbrado", "ALUMB"),
        row("APU_DIR=A0002|PRDOPAGO=2011|NUMERO=IP000003|COMPROBA=IP000003|CODCON=IMPRE|"
            "MONTO=10000.0",
            d11, "Impuesto Predial", "IMPRE"),
        row("APU_DIR=A0002|PRDOPAGO=2011|NUMERO=IP000003|COMPROBA=IP000003|CODCON=BOMBE|"
            "MONTO=5000.0",
            d11, "Mas Bomberil", "BOMBE"),
    };
    EXPECT_EQ(ledger(), expect);
    EXPECT_EQ(s.pairs, 3u);
    EXPECT_EQ(s.rows, 6u);
    EXPECT_TRUE(std::any_of(ui.calls().begin(), ui.calls().end(),
                            [](const auto& c) { return c.kind == desk::CallKind::Progress; }));
    EXPECT_EQ(ui.lastMessage().text,
              "Traer Saldos terminó.\nFacturas: 3 (IP000001 a IP000003)\nFilas del libro: 6\n"
              "Años: 2010, 2011");
    EXPECT_EQ(ui.lastMessage().icon, shell::Icon::Information);

    // Again: nothing is charged or stored twice, and no number is asked.
    ui.clear();
    ui.answer(shell::Answer::Yes);
    s = traerSaldos(program);
    EXPECT_EQ(s.end, ImportSummary::End::Done);
    EXPECT_TRUE(ui.allAnswersUsed());
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, confirmation(0));
    EXPECT_EQ(ui.messages()[1].text,
              "Traer Saldos terminó.\nFacturas: 0\nFilas del libro: 0\nAños: ninguno");
    EXPECT_EQ(s.pairsSkipped, 3u);
    EXPECT_EQ(ledger(), expect);
    EXPECT_EQ(visible("IPAVALUO.DBF"), 5u);
}

TEST_F(Opening, ImportLeavesOutAYearAlreadyInTheLedger) {
    // A0001 was billed for 2011 by hand before; its 2010 balance still comes in, numbered on
    // from the highest number of the whole ledger.
    addLedger("A0001", "FC", "IP000041", "IP000107", xbase::Date::fromYmd(2015, 2, 1), 2011);
    addAvaluo("A0001", 2011, 2000000);
    setSaldos({{"010100010001000", "2010", 1000000}, {"010100010001000", "2011", 2000000}});
    ui.answer(shell::Answer::Yes);
    auto s = traerSaldos(program);
    EXPECT_EQ(ui.calls()[0].message.text, confirmation(1));  // 2011 is billed already
    EXPECT_EQ(s.end, ImportSummary::End::Done);
    EXPECT_EQ(s.avaluosSkipped, 1u);
    EXPECT_EQ(s.pairsSkipped, 1u);
    auto rows = ledger();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].rfind(
                  "APU_DIR=A0001|PRDOPAGO=2010|NUMERO=IP000042|COMPROBA=IP000108|CODCON=IMPRE|", 0),
              0u)
        << rows[1];
}

TEST_F(Opening, ImportStopsBeforeWriting) {
    struct Case {
        const char* name;
        std::vector<shell::Answer> answers;
        bool lines = true, file = true;
        std::string message;  // the stop message, title "Impuesto predial"; empty for none
        bool accountsFilled;
    } cases[] = {
        {"No to the confirmation", {shell::Answer::No}, true, true, "", false},
        {"no liquidation lines",
         {shell::Answer::Yes},
         false,
         true,
         "No se ha parametrizado la tabla de liquidación privada \nantes de correr este proceso "
         "deben estar definidos \nlos conceptos a liquidar",
         false},
        {"no IPSALDOS", {shell::Answer::Yes}, true, false, "El archivo IPSALDOS no existe", false},
        {"No to the numbering question",
         {shell::Answer::Yes, shell::Answer::No},
         true,
         true,
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (fs::exists(data() / "IPSALDOS.DBF")) xbase::Table::removeFiles(data() / "IPSALDOS.DBF");
        if (c.file) setSaldos({{"010100010001000", "2010", 1000000}});
        if (!c.lines) setLines({});
        ui.clear();
        for (auto a : c.answers) ui.answer(a);
        auto s = traerSaldos(program);
        EXPECT_NE(s.end, ImportSummary::End::Done);
        EXPECT_TRUE(ui.allAnswersUsed());
        if (!c.message.empty()) {
            EXPECT_EQ(ui.lastMessage().text, c.message);
            EXPECT_EQ(*ui.lastMessage().title, "Impuesto predial");
            EXPECT_EQ(ui.lastMessage().icon, shell::Icon::Stop);
        }
        EXPECT_EQ(visible("IPAVALUO.DBF"), 0u);
        EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
        if (c.file) {
            EXPECT_EQ(xbase::Table::open(data() / "IPSALDOS.DBF")->hasField("cuentapre"),
                      c.accountsFilled);
        }
        setLines({{1, "Impuesto Predial", "IMPRE"}});
    }
}

// -- the capture ----------------------------------------------------------------------------

TEST_F(Opening, CaptureNumberProposals) {
    using R = CapturedBalance;
    struct Case {
        const char* name;
        std::vector<R> grid;  // the last row is the one entering "Número"
        std::string expect;
        bool stored;  // the proposal is stored in the row at once
    } cases[] = {
        {"no number yet", {{2012, "X", 0, "IMPRE", "", 0}}, "IP000001", true},
        {"the same year and code continue the bill",
         {{2012, "X", 0, "IMPRE", "IP000005", 1},
          {2012, "X", 0, "BOMBE", "IP000005", 1},
          {2012, "X", 0, "ALUMB", "", 0}},
         "IP000005",
         false},
        {"a new code takes the next number",
         {{2012, "X", 0, "IMPRE", "IP000005", 1},
          {2012, "X", 0, "BOMBE", "IP000005", 1},
          {2012, "Y", 0, "IMPRE", "", 0}},
         "IP000006",
         false},
        {"the highest year and code decide",
         {{2013, "X", 0, "IMPRE", "IP000007", 1},
          {2011, "Z", 0, "IMPRE", "IP000003", 1},
          {2011, "Z", 0, "BOMBE", "", 0}},
         "IP000008",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BalanceCapture cap(program);
        cap.rows() = c.grid;
        size_t last = c.grid.size() - 1;
        EXPECT_EQ(cap.proposeNumber(last), c.expect);
        EXPECT_EQ(cap.rows()[last].numero, c.stored ? c.expect : "");
    }
}

TEST_F(Opening, CaptureSaveIsWholeOrNothing) {
    BalanceCapture cap(program);
    cap.load();
    EXPECT_TRUE(cap.rows().empty());
    cap.rows() = {{2012, "010100010001000", 1000000, "IMPRE", "IP000001", 50000},
                  {2012, "010100010001000", 1000000, "BOMBE", "IP000001", 3000},
                  {2013, "010100020002000", 900000, "IMPRE", "IP000002", 40000}};
    ASSERT_TRUE(cap.guardar());
    cap.remove(1);
    cap.rows()[1].monto = 41000;
    ASSERT_TRUE(cap.guardar());
    const std::vector<std::string> saved = {
        "PRDOPAGO=2012|CODPRE=010100010001000|CODCON=IMPRE|NUMERO=IP000001|MONTO=50000.0",
        "PRDOPAGO=2013|CODPRE=010100020002000|CODCON=IMPRE|NUMERO=IP000002|MONTO=41000.0"};
    auto stored = [&] {
        return dbfRows(data() / "IPTRASAL.DBF",
                       {"PRDOPAGO", "CODPRE", "CODCON", "NUMERO", "MONTO"});
    };
    EXPECT_EQ(stored(), saved);
    BalanceCapture again(program);
    again.load();
    EXPECT_EQ(again.rows(), cap.rows());

    // A row that cannot be written (a concept code wider than its field) fails the whole save.
    cap.append();
    cap.rows()[0].monto = 1;
    cap.rows()[2] = {2014, "010100010001000", 1, "DEMASIADO", "IP000003", 7};
    ui.clear();
    EXPECT_FALSE(cap.guardar());
    EXPECT_EQ(stored(), saved);
    auto msgs = ui.messages();
    ASSERT_EQ(msgs.size(), 1u);
    const auto& m = msgs[0];
    EXPECT_EQ(*m.title, "Error");
    EXPECT_EQ(m.icon, shell::Icon::Information);
    EXPECT_EQ(m.text.rfind("Error Nº: ", 0), 0u);
    EXPECT_NE(m.text.find(" Linea: 3 Mensage: "), std::string::npos) << m.text;
    EXPECT_EQ(m.text.substr(m.text.size() - 20), "\nNo se pudo guardar ");
}

TEST_F(Opening, ProcesarWritesTheStoredRowsOnceAndListsWhatItLeftOut) {
    BalanceCapture cap(program);
    cap.rows() = {{2012, "010100010001000", 1000000, "IMPRE", "IP000001", 50000},
                  {2012, "010100010001000", 1000000, "BOMBE", "IP000001", 3000},
                  {2013, "010100020002000", 900000, "IMPRE", "IP000002", 40000},
                  {2012, "999999999999999", 1, "IMPRE", "IP000003", 10},
                  {2012, "010100010001000", 1, "ALUMB", "IP000004", 10},  // not in IPCONCEP
                  {2012, "010100010001000", 1, "OTROS", "IP000005", 10},  // no line
                  {0, "010100010001000", 1, "IMPRE", "IP000006", 10}};    // no year
    ASSERT_TRUE(cap.guardar());
    cap.append();  // typed, not saved: not processed
    cap.rows().back() = {2014, "010100010001000", 5, "IMPRE", "IP000009", 99};
    ui.clear();
    auto s = cap.procesar();
    EXPECT_TRUE(s.done);
    EXPECT_EQ(s.written, 3u);
    EXPECT_EQ(s.skipped.size(), 4u);
    const std::string six(1, '\x06');
    const std::vector<std::string> expect = {
        "APU_DIR=A0001|PRDOPAGO=2012|NUMERO=IP000001|COMPROBA=IP000001|CODCON=IMPRE|"
        "MONTO=50000.0|EMISION=2012-01-01|VENCE=2012-01-01|CODIGO=13050502|CONTA_CONT=|"
        "DETALLE=IMPUESTO PREDIAL|COD_PRC=|TIPO=FC|TIPO_COMP=NC|ORIGEN=" +
            six + "|RFEREN=IP000001",
        "APU_DIR=A0001|PRDOPAGO=2012|NUMERO=IP000001|COMPROBA=IP000001|CODCON=BOMBE|"
        "MONTO=3000.0|EMISION=2012-01-01|VENCE=2012-01-01|CODIGO=13050502|CONTA_CONT=|"
        "DETALLE=SOBRETASA BOMBERIL|COD_PRC=|TIPO=FC|TIPO_COMP=NC|ORIGEN=" +
            six + "|RFEREN=IP000001",
        "APU_DIR=A0002|PRDOPAGO=2013|NUMERO=IP000002|COMPROBA=IP000002|CODCON=IMPRE|"
        "MONTO=40000.0|EMISION=2013-01-01|VENCE=2013-01-01|CODIGO=13050502|CONTA_CONT=|"
        "DETALLE=IMPUESTO PREDIAL|COD_PRC=|TIPO=FC|TIPO_COMP=NC|ORIGEN=" +
            six + "|RFEREN=IP000002"};
    EXPECT_EQ(ledger(), expect);
    EXPECT_EQ(dbfRows(data() / "IPAVALUO.DBF", {"CUENTAPRE", "PERIODO", "AVALUO"}),
              (std::vector<std::string>{"CUENTAPRE=A0001|PERIODO=2012|AVALUO=1000000",
                                        "CUENTAPRE=A0002|PERIODO=2013|AVALUO=900000"}));
    auto msgs = ui.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_NE(msgs[0].text.find("Año 2012, predio 999999999999999, concepto IMPRE"),
              std::string::npos);
    EXPECT_NE(msgs[0].text.find("concepto ALUMB"), std::string::npos);
    EXPECT_NE(msgs[0].text.find("concepto OTROS"), std::string::npos);
    EXPECT_NE(
        msgs[0].text.find("Año 0, predio 010100010001000, concepto IMPRE, número IP000006: el "
                          "año no es válido"),
        std::string::npos);
    EXPECT_EQ(msgs[1].text, "Proceso de Subir los Saldos Realizado con Exito");
    EXPECT_EQ(msgs[1].icon, shell::Icon::Exclamation);

    // Again: nothing more.
    s = cap.procesar();
    EXPECT_EQ(s.written, 0u);
    EXPECT_EQ(s.already, 3u);
    EXPECT_EQ(ledger(), expect);
    EXPECT_EQ(visible("IPAVALUO.DBF"), 2u);
}

TEST_F(Opening, ProcesarAddsAnAssessedValuePerChangeOfAccountOrYear) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> rows;  // code, year
        uint32_t expect;
    } cases[] = {
        {"three rows of one account and year",
         {{"010100010001000", 2012}, {"010100010001000", 2012}, {"010100010001000", 2012}},
         1},
        {"alternating accounts",
         {{"010100010001000", 2012},
          {"010100020002000", 2012},
          {"010100010001000", 2012},
          {"010100020002000", 2012}},
         4},
        {"a new year", {{"010100010001000", 2012}, {"010100010001000", 2013}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : {"IPTRAIDC", "IPAVALUO"}) {
            xbase::Table::removeFiles(data() / (std::string(t) + ".DBF"));
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        }
        BalanceCapture cap(program);
        int n = 0;
        for (const auto& [code, year] : c.rows)
            cap.rows().push_back({year, code, 1000, "IMPRE", "IP00000" + std::to_string(++n), 10});
        ASSERT_TRUE(cap.guardar());
        ui.clear();
        cap.procesar();
        EXPECT_EQ(visible("IPAVALUO.DBF"), c.expect);
        EXPECT_EQ(visible("IPTRAIDC.DBF"), c.rows.size());
    }
}

// The screen: "Nuevo", the look-ups writing into the current row's cells, the number proposed,
// "Guardar" and the navigation buttons, "Procesar" closing the screen.
TEST_F(Opening, CaptureScreen) {
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    billing::ui::FrmCaptuSaldo w(services);
    screens.add("frmcaptusaldo", &w);
    w.show();
    auto* grid = w.findChild<QTableWidget*>("Grid1");
    auto* guardar = w.findChild<QToolButton*>("cmdGuardar");
    auto* primero = w.findChild<QToolButton*>("cmdPrimero");
    ASSERT_TRUE(grid && guardar && primero);
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_FALSE(guardar->isEnabled());
    w.findChild<QToolButton*>("cmdNuevo")->click();
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_TRUE(guardar->isEnabled());
    EXPECT_FALSE(primero->isEnabled());

    using C = billing::ui::FrmCaptuSaldo;
    grid->item(0, C::Ano)->setText("2012");
    classlib::ui::ScreenTargets targets(program, screens);
    grid->setCurrentCell(0, C::Predio);
    classlib::PropertyRow p;
    p.codpre = "010100010001000";
    services.protocol().setF4de("CAPTUSALDO");
    EXPECT_EQ(classlib::acceptProperty(p, services.protocol(), "", targets), 1);
    grid->setCurrentCell(0, C::Concepto);
    services.protocol().setF4concepto(true);
    services.protocol().setNomformulario("FRMCAPTUSALDO");
    services.protocol().setLoquelleva("FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value");
    classlib::acceptConcept({"IMPRE", "IMPUESTO PREDIAL"}, services.protocol(), targets);
    EXPECT_EQ(w.numberFor(0), "IP000001");
    grid->item(0, C::Numero)->setText("IP000001");
    grid->item(0, C::Monto)->setText("50,000");
    grid->item(0, C::Avaluo)->setText("1000000");
    EXPECT_EQ(w.capture().rows()[0],
              (CapturedBalance{2012, "010100010001000", 1000000, "IMPRE", "IP000001", 50000}));
    guardar->click();
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_TRUE(primero->isEnabled());
    EXPECT_EQ(visible("IPTRASAL.DBF"), 1u);

    w.findChild<QPushButton*>("cmdProcesar")->click();
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 1u);
    EXPECT_EQ(ui.lastMessage().text, "Proceso de Subir los Saldos Realizado con Exito");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(screens.find("frmcaptusaldo"), nullptr);
}

// Esc while a cell is being edited puts the cell back and keeps the row and the screen; Esc
// at rest closes the screen.
TEST_F(Opening, EscInAnOpenCellCancelsThatCellOnly) {
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    billing::ui::FrmCaptuSaldo w(services);
    screens.add("frmcaptusaldo", &w);
    w.show();
    using C = billing::ui::FrmCaptuSaldo;
    auto* grid = w.grid();
    w.findChild<QToolButton*>("cmdNuevo")->click();
    grid->item(0, C::Ano)->setText("2012");
    grid->setCurrentCell(0, C::Ano);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("1999");
    classlib::testing::press(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, C::Ano)->text(), "2012");
    // The year and amount cells refuse at the keyboard what they cannot hold.
    struct Typed {
        int column;
        const char* keys;
        const char* kept;
    };
    for (const Typed& t : {Typed{C::Ano, "20ab13", "2013"}, Typed{C::Monto, "1x2.5", "12.5"},
                           Typed{C::Avaluo, "abc9,000", "9,000"}}) {
        grid->setCurrentCell(0, t.column);
        if (grid->currentColumn() == C::Ano) grid->editItem(grid->item(0, t.column));
        auto* cell = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(cell, nullptr);
        cell->clear();
        classlib::testing::type(cell, t.keys);
        EXPECT_EQ(cell->text(), t.kept) << t.keys;
        classlib::testing::press(cell, Qt::Key_Escape);
        QApplication::processEvents();
    }
    classlib::testing::press(grid, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace billing::testing
