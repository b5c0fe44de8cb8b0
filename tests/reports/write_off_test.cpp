// The prescriptions and annulments reports: one line per property, year and bill of the
// written-off debt of each twin, the checks in order, the empty result, the totals row, the
// spreadsheet, the working table, and the look-up that fills code and account.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "classlib/ui/frmf4predios.h"
#include "reports/ui/frminfanulacion.h"
#include "reports/ui/frminfprescrip.h"
#include "reports/write_off_report.h"
#include "reports_support.h"

namespace reports::testing {
namespace {

using posting::WriteOff;

class WriteOffs : public ReportsFolder {
  protected:
    void SetUp() override {
        ReportsFolder::SetUp();
        addProperty("A0001", "010100010000");
        addProperty("A0002", "010100020000", "ROJAS");
        writeOff("A0001", 2012, "IMPRE", 300, WriteOff::Prescripcion, "IP000012");
        writeOff("A0001", 2012, "CAS", 50, WriteOff::Prescripcion, "IP000012");
        writeOff("A0002", 2013, "IMPRE", 80, WriteOff::Anulacion, "IP000023");
        pay("A0002", 2012, "IMPRE", 90, 0, 0, ymd(2015, 2, 1), "IP000022");  // "IN": neither
        writeOff("A0099", 2012, "IMPRE", 10, WriteOff::Prescripcion);        // not in the register
    }
};

TEST_F(WriteOffs, EachTwinListsItsOwnRowsOnly) {
    const WriteOffInput all{"010100010000", "010100020000", "2000", "2015"};
    EXPECT_EQ(rowsText(writeOffRows(data(), WriteOffKind::Prescripcion, all)),
              "codpre|nombre|cedula|apu_dir|direcc|factura|vigencia|total\n"
              "010100010000|PEREZ GOMEZ ANA|79000000|A0001|CALLE A0001|IP000012|2012|350\n");
    EXPECT_EQ(rowsText(writeOffRows(data(), WriteOffKind::Anulacion, all)),
              "codpre|nombre|cedula|apu_dir|direcc|factura|vigencia|total\n"
              "010100020000|ROJAS ANA|79000000|A0002|CALLE A0002|IP000023|2013|80\n");
    // Equal codes: that one property; a year typed as text counts as year 0.
    EXPECT_EQ(writeOffRows(data(), WriteOffKind::Prescripcion,
                           {"010100010000", "010100010000", "abc", "2012"})
                  .rows.size(),
              1u);
    EXPECT_TRUE(writeOffRows(data(), WriteOffKind::Prescripcion,
                             {"010100010000", "010100010000", "2013", "abc"})
                    .rows.empty());
}

TEST_F(WriteOffs, ChecksInOrder) {
    struct Case {
        WriteOffInput in;
        std::string text;
    } cases[] = {
        {{"", "", "", ""}, "Falta Llenar el campo Predio Desde"},
        {{"010100010000", " ", "2012", "2012"}, "Falta Llenar el campo Predio Hasta"},
        {{"010100010000", "010100020000", "", "2012"}, "Falta Llenar el campo del Año "},
        {{"010100010000", "010100020000", "2012", ""}, "Falta Llenar el campo del Año "},
        {{"X", "010100020000", "2013", "2012"},
         "El Año de Prescripción 'Desde' debe ser 'MENOR' al Año de Prescripción 'HASTA'"},
        {{"0101", "010100020000", "2012", "2012"},
         "NO Existe el Predio Desde en la tabla de Predios"},
        {{"010100010000", "9", "2012", "2012"}, "NO Existe el Predio Hasta en la tabla Predios"},
    };
    for (const auto& c : cases) {
        WriteOffReport report(program, WriteOffKind::Prescripcion, recorder());
        EXPECT_EQ(report.aceptar(c.in), WriteOffReport::Result::Refused);
        EXPECT_EQ(ui.lastMessage().text, c.text);
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
        EXPECT_FALSE(ui.lastMessage().title.has_value());
    }
    // Reversed codes pass the checks and find nothing.
    WriteOffReport report(program, WriteOffKind::Anulacion, recorder());
    EXPECT_EQ(report.aceptar({"010100020000", "010100010000", "2000", "2015"}),
              WriteOffReport::Result::Empty);
    EXPECT_EQ(ui.lastMessage().text,
              "NO Existen Anulaciones en este Rango de Predios y/o Vigencias");
    EXPECT_EQ(ui.lastMessage().title, std::optional<std::string>(desk::kTitle));
    EXPECT_FALSE(fs::exists(data() / "InformeAnulaciones.XLS"));
}

TEST_F(WriteOffs, TheSpreadsheetTheWorkingTableAndTheClose) {
    fs::path working;
    {
        WriteOffReport report(program, WriteOffKind::Prescripcion, recorder());
        ASSERT_EQ(report.aceptar({"010100010000", "010100020000", "2000", "2015"}),
                  WriteOffReport::Result::Done);
        working = report.workingTable();
        ASSERT_TRUE(fs::exists(working));
        EXPECT_EQ(xlrdRows(data() / "InformePrescripciones.XLS"),
                  "sheet -\ncodpre|nombre|cedula|apu_dir|direcc|factura|vigencia|total\n"
                  "010100010000|PEREZ GOMEZ ANA|79000000|A0001|CALLE A0001|IP000012|2012|350\n"
                  "||0||||0|350\n");
        const std::vector<std::string> headers(excel.steps.begin() + 4, excel.steps.begin() + 12);
        EXPECT_EQ(headers,
                  (std::vector<std::string>{"value A1 Código Predio", "value B1 Nombre Propietario",
                                            "value C1 Número Documento", "value D1 Cuentapre",
                                            "value E1 Direccion", "value F1 Factura",
                                            "value G1 Vigencia", "value H1 Deuda Prescrita"}));
        EXPECT_EQ(excel.steps[12], "color A1:H1 6");
    }
    EXPECT_FALSE(fs::exists(working));
}

// Enter or F4 in an empty code box: the look-up writes the code and the account beside it.
TEST_F(WriteOffs, TheLookUpFillsCodeAndAccount) {
    classlib::ui::Services services{program, ui, screens, [](QDialog& d) {
                                        auto* f4 = dynamic_cast<classlib::ui::FrmF4Predios*>(&d);
                                        ASSERT_TRUE(f4);
                                        f4->grid()->selectRow(1);
                                        f4->aceptar();
                                    }};
    ui::FrmInfAnulacion w(services);
    screens.add("frminfanulacion", &w);
    auto* desde = w.findChild<QLineEdit*>("TEXT1");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(desde, &enter);
    EXPECT_EQ(program.text("F4DE"), "ANUL1");
    EXPECT_EQ(desde->text(), "010100020000");
    EXPECT_EQ(w.findChild<QLineEdit*>("TEXT3")->text(), "A0002");
    auto* hasta = w.findChild<QLineEdit*>("TEXT2");
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(hasta, &f4);
    EXPECT_EQ(program.text("F4DE"), "ANUL2");
    EXPECT_EQ(w.findChild<QLineEdit*>("TEXT4")->text(), "A0002");
    EXPECT_EQ(w.windowTitle(), "Informe Anulaciones");
}

}  // namespace
}  // namespace reports::testing
