// The cash, balance, debtor and cancellation screens: their boxes and defaults, the option
// effects, the look-ups, the variables each layout call is given, the debtor and cancellation
// selections and their spreadsheets, and the layouts laid out over what the screens select.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "classlib/ui/frmf4predios.h"
#include "desk/boxes.h"
#include "receipts/ui/frmpazsalvo.h"
#include "reports/layout_reports.h"
#include "reports/ui/frmcaja.h"
#include "reports/ui/frmcancelado.h"
#include "reports/ui/frmminimo.h"
#include "reports/ui/frmopcreporte.h"
#include "reports/ui/frmreporte.h"
#include "reports_support.h"
#include "shell/parameters.h"

namespace reports::testing {
namespace {

using posting::WriteOff;

class LayoutScreens : public ReportsFolder {
  protected:
    void SetUp() override {
        ReportsFolder::SetUp();
        ui.pdf = root / "preview.pdf";
    }
    template <typename T = QLineEdit>
    T* box(QWidget& w, const char* name) {
        T* b = w.findChild<T*>(name);
        EXPECT_TRUE(b) << name;
        return b;
    }
    void key(QWidget* w, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    std::string pdfText() { return capture("pdftotext -layout '" + ui.pdf.string() + "' - 2>&1"); }
    // The look-up picks the property at `row` of its list (in account order).
    classlib::ui::Services picking(int row) {
        return {program, ui, screens, [row](QDialog& d) {
                    auto* f4 = dynamic_cast<classlib::ui::FrmF4Predios*>(&d);
                    ASSERT_TRUE(f4);
                    f4->grid()->selectRow(row);
                    f4->aceptar();
                }};
    }
    std::string variable(const char* name) {
        const Value* v = program.get(name);
        if (!v) return "?";
        if (v->isDate())
            return v->date().empty()
                       ? "{}"
                       : std::to_string(v->date().day()) + "/" + std::to_string(v->date().month()) +
                             "/" + std::to_string(v->date().year());
        if (v->isNumeric()) return std::to_string(int(v->num()));
        return v->str();
    }
};

TEST_F(LayoutScreens, CashScreenGivesItsBoxesToTheLayout) {
    addProperty("A0001", "010100010000");
    pay("A0001", 2015, "IMPRE", 1000, 50, 10, ymd(2015, 3, 10));
    pay("A0001", 2015, "CAS", 200, 0, 0, ymd(2015, 3, 9));
    ui::FrmCaja w({program, ui, screens, {}});
    EXPECT_EQ(w.windowTitle(), "Cuadre de Caja");
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(box(w, "Text1")->text(), "10/03/2015");
    EXPECT_EQ(box(w, "Text2")->text(), "10/03/2015");
    box<QPlainTextEdit>(w, "Edit1")->setPlainText("SIN NOVEDAD");
    box<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(variable("fec_desde"), "10/3/2015");
    EXPECT_EQ(variable("fec_hasta"), "10/3/2015");
    EXPECT_EQ(variable("observaciones"), "SIN NOVEDAD");
    ASSERT_EQ(ui.previewed.size(), 1u);
    const std::string text = pdfText();
    EXPECT_NE(text.find("SIN NOVEDAD"), std::string::npos) << text;
    EXPECT_NE(text.find("1,040.00"), std::string::npos) << text;  // 1000 + 50 − 10
    EXPECT_EQ(text.find("200.00"), std::string::npos) << text;    // the day before
}

TEST_F(LayoutScreens, BalanceScreenOptionsLookUpsAndTheSavedHeading) {
    addProperty("A0001", "010100010000");
    addProperty("A0002", "010100020000");
    auto w = std::make_unique<ui::FrmOpcReporte>(picking(1));
    screens.add("frmopcreporte", w.get());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(box(*w, "Text5")->text(), "ALCALDIA             ");
    w->show();
    auto* desde = box<desk::DateBox>(*w, "Text1");
    box<QRadioButton>(*w, "Option4")->click();  // "Relación de cobro"
    EXPECT_FALSE(desde->isEnabled());
    EXPECT_TRUE(desde->date().empty());
    box<QRadioButton>(*w, "Option1")->click();
    EXPECT_FALSE(desde->isEnabled());
    box<QRadioButton>(*w, "Option3")->click();
    EXPECT_TRUE(desde->isEnabled());
    EXPECT_EQ(desde->text(), "10/03/2015");

    key(box(*w, "TEXT3"), Qt::Key_F4);
    EXPECT_EQ(program.text("F4DE"), "NUMPREDIO");
    EXPECT_EQ(box(*w, "TEXT3")->text(), "A0002");
    EXPECT_EQ(box(*w, "TEXT4")->text(), "");
    key(box(*w, "TEXT4"), Qt::Key_F4);
    EXPECT_EQ(box(*w, "TEXT4")->text(), "A0002");

    // A heading typed and never used by a run is not saved; one a run took is.
    box(*w, "Text5")->setText("TESORERIA");
    w->close();
    EXPECT_EQ(shell::NomReport::load(data()).REPORTE, "ALCALDIA             ");
    w = std::make_unique<ui::FrmOpcReporte>(picking(0));
    w->show();
    box(*w, "Text5")->setText("TESORERIA MUNICIPAL");
    box<QRadioButton>(*w, "Option7")->click();
    box<QPushButton>(*w, "Command1")->click();
    EXPECT_EQ(variable("REPORTE"), "TESORERIA MUNICIPAL");
    EXPECT_EQ(variable("f_desde"), "10/3/2015");
    EXPECT_EQ(variable("CodigoDeUsuario1"), "");
    w->close();
    EXPECT_EQ(shell::NomReport::load(data()).REPORTE, "TESORERIA MUNICIPAL");
    EXPECT_EQ(savedHeading(data()), "TESORERIA MUNICIPAL");
}

// The balance screen and the certificate screen keep one value in one settings file.
TEST_F(LayoutScreens, TheHeadingIsTheCertificatesLayoutNameAndBack) {
    auto w = std::make_unique<ui::FrmOpcReporte>(picking(0));
    w->show();
    box(*w, "Text5")->setText("CERTIFICADO2");
    box<QPushButton>(*w, "Command1")->click();
    w->close();
    receipts::ui::FrmPazSalvo paz({program, ui, screens, {}});
    EXPECT_EQ(box(paz, "Text2")->text(), "CERTIFICADO2");
    shell::NomReport n;
    n.REPORTE = "MODELO2";
    n.save(data());
    ui::FrmOpcReporte again(picking(0));
    EXPECT_EQ(box(again, "Text5")->text(), "MODELO2");
}

TEST_F(LayoutScreens, TheDistributionScreensGroupingFollowsTheReportType) {
    testsupport::makeTable(data(), "IPDISTRI", {{Value("GENERAL")}, {Value(" ")}});
    ui::FrmReporte w({program, ui, screens, {}});
    EXPECT_EQ(w.windowTitle(), "Reporte");
    auto* names = w.findChild<QComboBox*>("Combo1");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->count(), 2);  // the blank entry, then the names
    auto* grouping = w.findChild<QWidget*>("Optiongroup2");
    EXPECT_FALSE(grouping->isEnabled());
    w.findChild<QWidget*>("Optiongroup1")->findChild<QRadioButton*>("Option2")->click();
    EXPECT_TRUE(grouping->isEnabled());
    names->setCurrentIndex(1);
    EXPECT_EQ(w.input().nombre, "GENERAL");
    EXPECT_EQ(w.input().tipo, DistributionType::Resumido);
    EXPECT_EQ(w.input().desde, ymd(2015, 3, 10));
}

TEST_F(LayoutScreens, EachBalanceOptionRunsItsLayout) {
    const std::vector<std::string> layouts{"saldos",
                                           "saldo neto de facturas",
                                           "estado de cuentas",
                                           "relacion de cobro",
                                           "vigenciaactual",
                                           "vigenciante",
                                           "totalvige"};
    addProperty("A0001", "010100010000");
    bill("A0001", 2015, "IMPRE", 700);
    bill("A0001", 2013, "IMPRE", 300, "IP000013");
    for (int option = 1; option <= 7; ++option) {
        BalanceInput in{ymd(2015, 1, 1), ymd(2015, 12, 31), "", "", "PRUEBA", option};
        const LayoutCall call = balanceCall(in);
        EXPECT_EQ(call.layout, layouts[size_t(option - 1)]);
        showLayout(program, "frmopcreporte", call);
        EXPECT_EQ(ui.previewed.size(), size_t(option)) << call.layout;
        const std::string text = pdfText();
        EXPECT_NE(text.find("PRUEBA"), std::string::npos) << call.layout << text;
    }
}

TEST_F(LayoutScreens, DebtorSelectionAndItsSpreadsheet) {
    const std::pair<const char*, double> balances[] = {
        {"A0001", 0}, {"A0002", 500}, {"A0003", -100}, {"A0004", 1000}};
    int n = 1;
    for (const auto& [account, saldo] : balances) {
        addProperty(account, "01010" + std::to_string(n++) + "0000");
        if (saldo >= 0) bill(account, 2015, "IMPRE", saldo == 0 ? 100 : saldo);
        if (saldo == 0) pay(account, 2015, "IMPRE", 100, 0, 0, ymd(2015, 2, 1));
        if (saldo < 0) pay(account, 2015, "IMPRE", -saldo, 0, 0, ymd(2015, 2, 1));
    }
    addProperty("A0005", "010109000000", "MUNICIPIO DE X");
    bill("A0005", 2015, "IMPRE", 800);
    const ReportRows all = debtorBalances(data());
    auto saldos = [](const ReportRows& r) {
        std::vector<double> out;
        for (const auto& row : r.rows) out.push_back(row[1].num());
        return out;
    };
    EXPECT_EQ(saldos(all), (std::vector<double>{0, 500, -100, 1000, 800}));
    EXPECT_EQ(saldos(debtorExport(all, {true, "500", "", "", ""})),
              (std::vector<double>{500, 1000}));
    EXPECT_EQ(saldos(debtorExport(all, {false, "-200", "600", "", ""})),
              (std::vector<double>{500, -100}));  // in property-code order
    EXPECT_EQ(saldos(debtorExport(all, {true, "", "", "", ""})), (std::vector<double>{500, 1000}));

    ui::FrmMinimo w({program, ui, screens, {}});
    EXPECT_FALSE(box(w, "Text2")->isEnabled());
    // Leaving an amount empty warns and lets the user go on.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(box(w, "Text1"), &out);
    EXPECT_EQ(ui.lastMessage().text, "Debe digitar el un monto");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Information);
    box<QRadioButton>(w, "Option2")->click();
    EXPECT_TRUE(box(w, "Text2")->isEnabled());
    box(w, "Text1")->setText("-200");
    box(w, "Text2")->setText("600");
    box(w, "Text3")->setText("DEUDORES 2015");
    box<QPushButton>(w, "Command3")->click();
    EXPECT_EQ(ui.lastMessage().text, "Debe indicar el nombre del archivo de Excel");
    box(w, "Text4")->setText("morosos");
    box<QPushButton>(w, "Command3")->click();
    EXPECT_EQ(ui.lastMessage().text, "Proceso Finalizado");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::None);
    EXPECT_EQ(xlrdRows(data() / "morosos.XLS"),
              "sheet morosos\nNombreCompleto|Saldo|apu_dir|codpre|direccion|numero_ide\n"
              "PEREZ GOMEZ ANA|500|A0002|0101020000|CALLE A0002|79000000\n"
              "PEREZ GOMEZ ANA|-100|A0003|0101030000|CALLE A0003|79000000\n");
    EXPECT_TRUE(excel.steps.empty());  // the spreadsheet program is not opened

    box<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(variable("vlruno"), "-200");
    EXPECT_EQ(variable("vlrdos"), "600");
    EXPECT_EQ(variable("titulo"), "DEUDORES 2015");
    EXPECT_EQ(variable("opcion1"), "0");
    const std::string text = pdfText();
    EXPECT_NE(text.find("DEUDORES 2015"), std::string::npos) << text;
    EXPECT_NE(text.find("400.00"), std::string::npos) << text;  // 500 − 100
    EXPECT_EQ(text.find("1,000.00"), std::string::npos) << text;
}

TEST_F(LayoutScreens, CancellationSelection) {
    addProperty("A0001", "010100010000");
    addProperty("A0002", "010100020000");
    pay("A0002", 2015, "IMPRE", 300, 30, 15, ymd(2015, 2, 1));
    writeOff("A0001", 2012, "IMPRE", 80, WriteOff::Anulacion, "IP000012", ymd(2015, 2, 3));
    pay("A0001", 2015, "CAS", 50, 0, 0, ymd(2015, 2, 10));
    bill("A0001", 2015, "IMPRE", 999);                       // not a cancellation
    pay("A0099", 2015, "IMPRE", 70, 0, 0, ymd(2015, 2, 1));  // not in the register
    auto accounts = [&](const CancellationInput& in) {
        std::string out;
        for (const auto& r : cancellationRows(data(), in).rows)
            out += r[2].str() + ":" + std::to_string(int(r[7].num())) + " ";
        return out;
    };
    struct Case {
        CancellationInput in;
        std::string expected;
    } cases[] = {
        {{{}, ymd(2015, 12, 31), "", ""}, "IP000012:80 IP000001:50 IP000001:300 "},
        {{ymd(2015, 2, 2), ymd(2015, 12, 31), "", ""}, "IP000012:80 IP000001:50 "},
        {{{}, {}, "", ""}, ""},
        {{{}, ymd(2015, 12, 31), "A0002", ""}, "IP000001:300 "},
        {{{}, ymd(2015, 12, 31), "", "A0001"}, "IP000012:80 IP000001:50 "},
    };
    for (const auto& c : cases) EXPECT_EQ(accounts(c.in), c.expected);
    const ReportRows rows = cancellationRows(data(), {{}, ymd(2015, 2, 1), "A0002", "A0002"});
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][5], Value(-15.0));  // DSCTO: `de` with its sign turned
    EXPECT_EQ(rows.rows[0][6], Value(30.0));
    EXPECT_EQ(rows.rows[0][7], Value(300.0));

    // F4 twice fills the from account, then the to account, whatever box has the focus.
    ui::FrmCancelado w(picking(1));
    screens.add("frmcancelado", &w);
    key(box(w, "TEXT4"), Qt::Key_F4);
    EXPECT_EQ(program.text("F4DE"), "CANCELADO");
    EXPECT_EQ(box(w, "TEXT3")->text(), "A0002");
    key(box(w, "TEXT3"), Qt::Key_F4);
    EXPECT_EQ(box(w, "TEXT4")->text(), "A0002");
    EXPECT_EQ(w.findChild<QPushButton*>("Command2"), nullptr);
    box(w, "Text2")->setText("28/02/2015");
    box<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(variable("CUENTA1"), "A0002");
    EXPECT_EQ(variable("FECHA1"), "{}");
    EXPECT_EQ(ui.lastMessage().text,
              "Se Generó un Archivo de Excel cancelaciones.xls en " + data().string());
    EXPECT_FALSE(ui.lastMessage().title.has_value());
    EXPECT_EQ(xlrdRows(data() / "CANCELACIONES.XLS").substr(0, 21), "sheet CANCELACIONES\nC");
    EXPECT_NE(pdfText().find("300.00"), std::string::npos);
}

}  // namespace
}  // namespace reports::testing
