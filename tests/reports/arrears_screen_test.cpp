// The arrears by year's screen: a refusal empties and focuses the box it names, the look-up
// fills code and account, a run that wrote its file closes the screen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "classlib/ui/frmf4predios.h"
#include "desk/screen_registry.h"
#include "payments/payments_support.h"
#include "reports/ui/frmcartera.h"
#include "reports_support.h"

namespace reports::testing {
namespace {

using payments::testing::D;

class ArrearsScreen : public payments::testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        program.clock = [] { return xbase::expr::ClockReading{D(2015, 6, 15), 10 * 3600000}; };
        close();
    }
    QLineEdit* box(QWidget& w, const char* name) {
        auto* b = w.findChild<QLineEdit*>(QString::fromUtf8(name));
        EXPECT_TRUE(b) << name;
        return b;
    }
    desk::ScreenRegistry screens;
    platform::RecordingSpreadsheet excel;
};

TEST_F(ArrearsScreen, RefusalsLookUpAndTheRun) {
    classlib::ui::Services services{program, ui, screens, [](QDialog& d) {
                                        auto* f4 = dynamic_cast<classlib::ui::FrmF4Predios*>(&d);
                                        ASSERT_TRUE(f4);
                                        f4->grid()->selectRow(0);
                                        f4->aceptar();
                                    }};
    ui::FrmCartera w(services);
    w.setSpreadsheet([this] { return std::make_unique<Forward>(excel); });
    screens.add("frmcartera", &w);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Informe Cartera Vencida Anual");
    EXPECT_FALSE(w.isModal());
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(box(w, "txtPredioDesde"), &f4);
    EXPECT_EQ(program.text("F4DE"), "CARTERA1");
    EXPECT_EQ(box(w, "txtPredioDesde")->text(), "000100010001000");
    EXPECT_EQ(box(w, "txtCuentaDesde")->text(), "A0001");

    box(w, "txtAñoDesde")->setText("1899");
    box(w, "txtAñoHasta")->setText("2015");
    box(w, "txtPredioHasta")->setText("X");
    w.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(ui.lastMessage().text, "El 'AÑO DESDE' NO es Válido");
    EXPECT_EQ(box(w, "txtAñoDesde")->text(), "");
    EXPECT_TRUE(w.isVisible());
    box(w, "txtAñoDesde")->setText("2014");
    w.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(ui.lastMessage().text, "Este Código de Predio NO Existe");
    EXPECT_EQ(box(w, "txtPredioHasta")->text(), "");
    EXPECT_EQ(box(w, "txtPredioDesde")->text(), "000100010001000");

    box(w, "txtPredioHasta")->setText("000100010001000");
    w.findChild<QPushButton*>("Command1")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(fs::exists(data() / "CarteraResumida.XLS"));
}

}  // namespace
}  // namespace reports::testing
