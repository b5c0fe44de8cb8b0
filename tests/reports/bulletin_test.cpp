// The bulletin of delinquent debtors: the name split, the debtors grouped by identification,
// the kinds of person and report types, the reduction taken when the screen opens, one run at a
// time, a failed run leaving the earlier bulletin whole, and the tables reconciled with the
// ledger as dbfread reads them; the screen over the run.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <numeric>

#include "payments/payments_support.h"
#include "posting/range_lock.h"
#include "reports/delinquent_bulletin.h"
#include "reports/ui/deudoresmorosos.h"
#include "reports_support.h"
#include "shell/parameters.h"

namespace reports::testing {
namespace {

using payments::testing::D;
using testsupport::dbfRows;

TEST(BulletinNames, SplitAtTheFirstBlankAndCutTo25) {
    const struct {
        std::string text, first, second;
    } cases[] = {
        {"JUAN", "JUAN", ""},
        {"  JUAN CARLOS ANDRES ", "JUAN", "CARLOS ANDRES"},
        {"", "", ""},
        {std::string(30, 'X') + " " + std::string(30, 'Y'), std::string(25, 'X'),
         std::string(25, 'Y')},
    };
    for (const auto& c : cases) {
        const NameParts n = splitName(c.text);
        EXPECT_EQ(n.first, c.first) << c.text;
        EXPECT_EQ(n.second, c.second) << c.text;
    }
}

class Bulletin : public payments::testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        intean("2014", 2, "IMPRE,CAS");
        intean("2013", 2, "IMPRE,CAS");
    }
    // An owner's property with an assessed value for 2013 and 2014.
    uint32_t owner(const std::string& account, double ide, int tipo, const std::string& nombres,
                   const std::string& apellidos = "", int digito = 0, bool assessed = true) {
        const uint32_t r = addProperty(account, "0001" + account);
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        t->put(r, t->fieldIndex("numero_ide"), Value(ide));
        t->put(r, t->fieldIndex("tipo_ident"), Value(tipo));
        t->put(r, t->fieldIndex("digveri"), Value(digito));
        t->put(r, t->fieldIndex("nombres"), Value(nombres));
        t->put(r, t->fieldIndex("apellidos"), Value(apellidos));
        if (assessed)
            for (int y : {2013, 2014}) addAvaluo(account, y, 1000000);
        return r;
    }
    void billOf(const std::string& account, const std::string& numero, int year, double monto,
                const std::string& codcon = "IMPRE") {
        add({"FC", numero, codcon, year, D(year, 1, 1), D(year, 3, 31), monto, {}, "NC", account});
    }
    DelinquentBulletin::Outcome run(BulletinType type) {
        close();
        DelinquentBulletin b(program);
        return b.run(type);
    }
    fs::path table(const std::string& name) const { return data() / (name + ".DBF"); }
    std::vector<std::string> rows(const std::string& name, const std::vector<std::string>& f) {
        auto out = dbfRows(table(name), f);
        return out;
    }
    void expectClosingMessage() {
        EXPECT_EQ(ui.lastMessage().text,
                  "          Reporte Generado Satisfactoriamente       \n"
                  "      Si tiene el Programa de Industia y Comercio...\n"
                  "    Por favor Generar el MISMO Reporte en ese Módulo");
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Information);
        EXPECT_EQ(ui.lastMessage().title, std::optional<std::string>(desk::kTitle));
    }
};

TEST_F(Bulletin, DebtorsByIdentification) {
    billOf("A0001", "IP0001", 2014, 900);  // never in the bulletin
    owner("A0002", 80012345, 1, "JUAN CARLOS", "PEREZ");
    billOf("A0002", "IP0002", 2014, 100);
    owner("A0003", 80012345, 1, "JUAN CARLOS", "PEREZ");  // a second property of the same owner
    billOf("A0003", "IP0009", 2013, 200);
    owner("A0004", 80012345, 1, "JUAN C", "PEREZ");  // the same id under other names
    billOf("A0004", "IP0004", 2014, 50);
    owner("A0005", 7, 3, "OTRO");  // neither natural nor legal
    billOf("A0005", "IP0005", 2014, 10);
    owner("A0006", 8, 1, "FUTURO");  // owes only after the working year
    billOf("A0006", "IP0006", 2016, 10);
    ASSERT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Done);
    expectClosingMessage();

    // 2014 IMPRE: 15 months at 2 %; 2013: 27 months.
    EXPECT_EQ(rows("deudasPredial",
                   {"CUENTA", "NUMERO", "ANO", "VLRLIQ", "IMPRE", "INTERES", "NETO", "INIMPRE"}),
              (std::vector<std::string>{
                  "CUENTA=A0002|NUMERO=IP0002|ANO=2014|VLRLIQ=100|IMPRE=100|INTERES=30|NETO=130|"
                  "INIMPRE=30",
                  "CUENTA=A0003|NUMERO=IP0009|ANO=2013|VLRLIQ=200|IMPRE=200|INTERES=108|NETO=308|"
                  "INIMPRE=108",
                  "CUENTA=A0004|NUMERO=IP0004|ANO=2014|VLRLIQ=50|IMPRE=50|INTERES=15|NETO=65|"
                  "INIMPRE=15",
                  "CUENTA=A0005|NUMERO=IP0005|ANO=2014|VLRLIQ=10|IMPRE=10|INTERES=3|NETO=13|"
                  "INIMPRE=3"}));
    EXPECT_EQ(rows("BoletinMorososPredial",
                   {"NUMIDE", "NOMOBL", "CODIDE", "PRINOM", "SEGNOM", "PRIAPE", "VALOBL"}),
              (std::vector<std::string>{
                  "NUMIDE=7|NOMOBL=IP0005|CODIDE=3|PRINOM=OTRO|SEGNOM=|PRIAPE=|VALOBL=13",
                  "NUMIDE=80012345|NOMOBL=IP0009|CODIDE=1|PRINOM=JUAN|SEGNOM=C|PRIAPE=PEREZ|"
                  "VALOBL=65",
                  "NUMIDE=80012345|NOMOBL=IP0009|CODIDE=1|PRINOM=JUAN|SEGNOM=CARLOS|PRIAPE=PEREZ|"
                  "VALOBL=438"}));
    EXPECT_EQ(
        rows("boletinP", {"NUMIDE", "VALOBL"}),
        (std::vector<std::string>{"NUMIDE=80012345|VALOBL=65", "NUMIDE=80012345|VALOBL=438"}));
    EXPECT_FALSE(fs::exists(table("boletijP")));
}

TEST_F(Bulletin, LegalPersonsAndTheOtherTypes) {
    owner("A0002", 900123456, 2, "EMPRESA SAS", "DE LA COSTA", 7);
    billOf("A0002", "IP0002", 2014, 100);
    owner("A0003", 1234, 1, "ANA");
    billOf("A0003", "IP0003", 2014, 100);
    ASSERT_EQ(run(BulletinType::PersonasJuridicas), DelinquentBulletin::Outcome::Done);
    EXPECT_EQ(rows("boletijP", {"NUMIDE", "NUMVERIF", "NOMOBL", "CODIDE", "NOMBRE_PJ", "VALOBL"}),
              (std::vector<std::string>{"NUMIDE=900123456|NUMVERIF=7|NOMOBL=IP0002|CODIDE=2|"
                                        "NOMBRE_PJ=EMPRESA SAS|VALOBL=130"}));
    EXPECT_EQ(rows("BoletinMorososPredial", {"NUMIDE", "PRINOM", "NOMBRE_PJ"}),
              (std::vector<std::string>{"NUMIDE=1234|PRINOM=|NOMBRE_PJ=ANA",
                                        "NUMIDE=900123456|PRINOM=|NOMBRE_PJ=EMPRESA SAS"}));
    const auto legal = rows("boletijP", {"NUMIDE"});

    // Type 1 leaves the legal persons' table as it was.
    ASSERT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Done);
    EXPECT_EQ(rows("boletijP", {"NUMIDE"}), legal);
    EXPECT_EQ(rows("boletinP", {"NUMIDE"}), (std::vector<std::string>{"NUMIDE=1234"}));

    // Types 3 to 6: the detail, an empty bulletin, no output table written, the message.
    fs::remove(table("boletinP"));
    fs::remove(table("boletijP"));
    for (auto t : {BulletinType::RetirosNatural, BulletinType::RetirosJuridicas,
                   BulletinType::IncumplimientosNatural, BulletinType::IncumplimientosJuridica}) {
        ASSERT_EQ(run(t), DelinquentBulletin::Outcome::Done);
        expectClosingMessage();
        EXPECT_EQ(testsupport::visibleRows(table("deudasPredial")), 2u);
        EXPECT_EQ(testsupport::visibleRows(table("BoletinMorososPredial")), 0u);
        EXPECT_FALSE(fs::exists(table("boletinP")));
        EXPECT_FALSE(fs::exists(table("boletijP")));
    }
}

TEST_F(Bulletin, NothingOwedGivesEmptyTablesAndTheMessage) {
    owner("A0002", 1, 1, "ANA");
    billOf("A0002", "IP0002", 2014, 100);
    add({"CA", "IP0002", "IMPRE", 2014, D(2014, 4, 1), D(2014, 3, 31), -100, {}, "IN", "A0002"});
    owner("A0003", 2, 1, "SIN AVALUO", "", 0, false);
    billOf("A0003", "IP0003", 2014, 100);
    addAvaluo("A0003", 2016, 1000000);  // after the working year only
    owner("A0004", 3, 1, "SOLO NOTA");  // a debit note alone: no amounts per concept
    add({"ND", "ND0001", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 80, {}, "NC", "A0004"});
    ASSERT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Done);
    expectClosingMessage();
    for (const char* t : {"deudasPredial", "BoletinMorososPredial", "boletinP"})
        EXPECT_EQ(testsupport::visibleRows(table(t)), 0u) << t;
}

TEST_F(Bulletin, ReductionTakenWhenTheScreenOpens) {
    xbase::Table::copyFiles(programDir / "IPPARAME.ORG", data() / "IPPARAME.DBF");
    {
        DelinquentBulletin none(program);  // no parameter row: not authorised
        EXPECT_EQ(none.reduction().autodesc, 2);
        EXPECT_EQ(program.number("g_autodesc"), 2);
    }
    shell::ParameterRecord::update(data(), [](shell::ParameterRecord& p) {
        p.autodesc = 1;
        p.porcenta = 50;
        p.anodscto = 2013;
    });
    owner("A0002", 1, 1, "ANA");
    billOf("A0002", "IP0013", 2013, 100);
    billOf("A0002", "IP0014", 2014, 100);
    billOf("A0002", "IP0014", 2014, 100, "CAS");
    close();
    DelinquentBulletin b(program);
    EXPECT_EQ(b.reduction().porcenta, 50);
    EXPECT_EQ(program.number("G_AñoDescuento"), 2013);
    ASSERT_EQ(b.run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Done);
    // 2013 IMPRE 54 halved; 2014 IMPRE 30 whole, CAS 30 halved.
    EXPECT_EQ(rows("deudasPredial", {"ANO", "INTERES", "INIMPRE", "INCON2", "CAS"}),
              (std::vector<std::string>{"ANO=2013|INTERES=27|INIMPRE=27|INCON2=0|CAS=0",
                                        "ANO=2014|INTERES=45|INIMPRE=30|INCON2=15|CAS=100"}));
    EXPECT_EQ(program.date("g_fec_ca"), program.date("g_fecha"));
}

TEST_F(Bulletin, OneRunAtATimeAndAFailedRunLeavesTheEarlierBulletin) {
    owner("A0002", 1, 1, "ANA");
    billOf("A0002", "IP0002", 2014, 100);
    ASSERT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Done);
    const auto before = rows("deudasPredial", {"NUMERO", "NETO"});
    const auto debtors = rows("boletinP", {"NUMIDE", "VALOBL"});
    billOf("A0002", "IP0003", 2013, 100);
    {
        posting::RunLock other(data(), DelinquentBulletin::kLockFile, "el usuario OTRO");
        ASSERT_TRUE(other.held());
        EXPECT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Busy);
        EXPECT_NE(ui.lastMessage().text.find("el usuario OTRO"), std::string::npos);
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
        EXPECT_EQ(rows("deudasPredial", {"NUMERO", "NETO"}), before);
    }
    // A run that cannot finish its tables: the detail written so far is dropped.
    fs::create_directory(data() / "BoletinMorososPredial.NEW");
    fs::create_directory(data() / "BoletinMorososPredial.NEW" / "x");
    EXPECT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Failed);
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    EXPECT_EQ(rows("deudasPredial", {"NUMERO", "NETO"}), before);
    EXPECT_EQ(rows("boletinP", {"NUMIDE", "VALOBL"}), debtors);
    EXPECT_FALSE(fs::exists(data() / "deudasPredial.NEW"));
    fs::remove_all(data() / "BoletinMorososPredial.NEW");
    ASSERT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Done);
    EXPECT_EQ(testsupport::visibleRows(table("deudasPredial")), 2u);
}

// Two instalments of a year, a payment, a note, two owners: the tables as dbfread reads them
// against the ledger.
TEST_F(Bulletin, TablesReconcileWithTheLedger) {
    owner("A0002", 11, 1, "ANA");
    add({"FC", "IP0021", "IMPRE", 2013, D(2013, 1, 1), D(2013, 3, 31), 100, {}, "NC", "A0002"});
    add({"FC", "IP0022", "IMPRE", 2013, D(2013, 1, 1), D(2013, 6, 30), 100, {}, "NC", "A0002"});
    add({"CA", "IP0022", "IMPRE", 2013, D(2013, 7, 1), D(2013, 6, 30), -40, {}, "IN", "A0002"});
    owner("A0003", 12, 2, "EMPRESA");
    billOf("A0003", "IP0031", 2013, 300);
    billOf("A0003", "IP0031", 2013, 30, "BOMBE");
    ASSERT_EQ(run(BulletinType::PersonasNaturales), DelinquentBulletin::Outcome::Done);

    const std::string script =
        "import sys, dbfread\n"
        "d = sys.argv[1]\n"
        "def t(n): return dbfread.DBF(d + '/' + n + '.DBF')\n"
        "for n in ['deudasPredial', 'BoletinMorososPredial', 'boletinP']:\n"
        "  print(n, ' '.join('%s:%s%d' % (f.name, f.type, f.length) for f in t(n).fields\n"
        "                    if f.name in ('VLRLIQ','NUMERO','DIAS','ANO','CUENTA','NUMIDE',\n"
        "                                  'NUMVERIF','NOMBRE_PJ','PRINOM','VALOBL','CODIDE')))\n"
        "deudas = list(t('deudasPredial'))\n"
        "ledger = [r for r in t('IPTRAIDC')]\n"
        "for r in deudas:\n"
        "  owed = sum(l['MONTO'] for l in ledger if l['NUMERO'].strip() == r['NUMERO'].strip()\n"
        "             and l['APU_DIR'].strip() == r['CUENTA'].strip())\n"
        "  print('bill', r['NUMERO'].strip(), r['VLRLIQ'] == owed)\n"
        "print('valobl', sum(r['VALOBL'] for r in t('BoletinMorososPredial')) ==\n"
        "      sum(r['NETO'] for r in deudas))\n"
        "for c in ['A0002', 'A0003']:\n"
        "  years = set(r['ANO'] for r in deudas if r['CUENTA'] == c)\n"
        "  impre = sum(r['IMPRE'] for r in deudas if r['CUENTA'] == c and r['ANO'] == 2013)\n"
        "  led = sum(l['MONTO'] for l in ledger if l['APU_DIR'] == c and\n"
        "            l['CODCON'].strip() == 'IMPRE' and l['PRDOPAGO'] == 2013)\n"
        "  print(c, sorted(years), impre / len([r for r in deudas if r['CUENTA'] == c]) == led)\n";
    EXPECT_EQ(python(root, script, {data().string()}),
              "deudasPredial VLRLIQ:N20 NUMERO:C8 DIAS:N6 ANO:N4 CUENTA:C5\n"
              "BoletinMorososPredial NUMIDE:C20 NUMVERIF:C1 CODIDE:C1 NOMBRE_PJ:C100 PRINOM:C25 "
              "VALOBL:N15\n"
              "boletinP NUMIDE:C20 CODIDE:C1 PRINOM:C25 VALOBL:N15\n"
              "bill IP0021 True\n"
              "bill IP0022 True\n"
              "bill IP0031 True\n"
              "valobl True\n"
              "A0002 [2013] True\n"
              "A0003 [2013] True\n");
}

// The screen: its types, "Cancelar" and Esc writing nothing, a busy run keeping it open, a run
// that ended closing it, with the progress shown over the owing properties.
TEST_F(Bulletin, TheScreenRunsTheChosenTypeAndCloses) {
    owner("A0002", 900123456, 2, "EMPRESA SAS", "", 7);
    billOf("A0002", "IP0002", 2014, 100);
    owner("A0003", 1234, 1, "ANA");
    billOf("A0003", "IP0003", 2014, 100);
    close();
    desk::ScreenRegistry screens;
    const classlib::ui::Services services{program, ui, screens, {}};
    auto screen = [&] {
        auto w = std::make_unique<ui::DeudoresMorosos>(services);
        w->show();
        return w;
    };
    auto button = [](QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(name);
        EXPECT_TRUE(b) << name;
        return b;
    };
    {
        auto w = screen();
        EXPECT_EQ(w->windowTitle(), "Deudores Morosos del Estado - Impuesto Predial");
        EXPECT_TRUE(w->isModal());
        auto* group = w->findChild<QWidget*>("optReportes");
        ASSERT_TRUE(group);
        QStringList captions;
        for (auto* o : group->findChildren<QRadioButton*>()) captions << o->text();
        EXPECT_EQ(captions, (QStringList{"Morosos Personas Naturales", "Morosos Personas Jurídicas",
                                         "Retiros Persona Natural", "Retiros Personas Jurídicas",
                                         "Incumplimientos Persona Natural",
                                         "Incumplimientos Persona Jurídica"}));
        EXPECT_EQ(w->type(), BulletinType::PersonasNaturales);
        EXPECT_EQ(button(*w, "Command1")->text(), "&Aceptar");
        EXPECT_EQ(button(*w, "Command2")->text(), "&Cancelar");
        button(*w, "Command2")->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Rejected);
    }
    {
        auto w = screen();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &esc);
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_FALSE(fs::exists(table("deudasPredial")));

    auto w = screen();
    w->findChild<QWidget*>("optReportes")->findChild<QRadioButton*>("Option2")->click();
    EXPECT_EQ(w->type(), BulletinType::PersonasJuridicas);
    {
        posting::RunLock other(data(), DelinquentBulletin::kLockFile, "el usuario OTRO");
        button(*w, "Command1")->click();
        EXPECT_NE(ui.lastMessage().text.find("el usuario OTRO"), std::string::npos);
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(fs::exists(table("deudasPredial")));
    }
    button(*w, "Command1")->click();
    expectClosingMessage();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(rows("boletijP", {"NUMIDE", "VALOBL"}),
              (std::vector<std::string>{"NUMIDE=900123456|VALOBL=130"}));
    EXPECT_FALSE(fs::exists(table("boletinP")));
    std::vector<std::string> steps;
    for (const auto& c : ui.calls())
        if (c.kind == desk::CallKind::ProgressStep) steps.push_back(c.message.text);
    EXPECT_EQ(steps, (std::vector<std::string>{"Liquidando 1 / 2", "Liquidando 2 / 2"}));
}

}  // namespace
}  // namespace reports::testing
