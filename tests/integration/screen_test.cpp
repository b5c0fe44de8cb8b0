// The closing screen: its caption and label from the data folder's year, its hot keys, and
// "Aceptar" leaving it open or closing it as the closing ends.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "closing_support.h"
#include "desk/screen_registry.h"
#include "integration/ui/frmejercicio.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

class ClosingScreen : public testing::ClosingFolder {
  protected:
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
};

TEST_F(ClosingScreen, CaptionLabelAndWhenItCloses) {
    ui::FrmEjercicio w(services);
    w.stepDelay = std::chrono::milliseconds(0);
    screens.add("frmejercicio", &w);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Cierre del Ejercicio Año 2015");
    EXPECT_FALSE(w.isModal());
    auto* label = w.findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
              "Está Seguro que Desea Realizar el Cierre \n   del Impuesto Predial del Año 2015");
    auto* aceptar = w.findChild<QPushButton*>("Command1");
    auto* cancelar = w.findChild<QPushButton*>("Command2");
    ASSERT_TRUE(aceptar && cancelar);
    EXPECT_EQ(aceptar->text(), "&Aceptar");
    EXPECT_EQ(cancelar->text(), "&Cancelar");

    // No: nothing happens, the screen stays open; a missing folder too.
    ui.answer(desk::Answer::No);
    aceptar->click();
    EXPECT_TRUE(w.isVisible());
    fs::rename(next(), programDir / "GUARDADO");
    ui.answer(desk::Answer::Yes);
    aceptar->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);

    // A closing done closes it.
    fs::rename(programDir / "GUARDADO", next());
    ui.answer(desk::Answer::Yes);
    aceptar->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ui.lastMessage().text, "Proceso de Cierre Finalizado con Exito");
    EXPECT_EQ(screens.find("frmejercicio"), nullptr);
}

}  // namespace
}  // namespace integration
