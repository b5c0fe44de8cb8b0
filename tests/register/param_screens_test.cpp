// The general-parameter screens offscreen with the scripted Ui: the list opening each screen,
// what each screen leaves in the parameter record, the program-wide values and the settings
// files, the discount check on every way out, the numbering seed, the grids edited in place and
// the look-ups that write into the screens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <functional>

#include "classlib/ui/frmf4con.h"
#include "classlib/ui/frmf4mae.h"
#include "classlib/ui/services.h"
#include "desk/screen_registry.h"
#include "param_support.h"
#include "register/ui/frmparam.h"
#include "register/ui/frmparam_numbering.h"
#include "register/ui/frmparam_record.h"
#include "register/ui/frmparam_settings.h"

namespace reg::testing {

namespace fs = std::filesystem;
using desk::Icon;

class ParamScreens : public ParamFixture {
  protected:
    // Every modal window goes through `script` (or closes at once without one).
    classlib::ui::Services services() {
        return {program, ui, screens, [this](QDialog& d) {
                    opened.push_back(d.objectName().toStdString());
                    if (script)
                        script(d);
                    else
                        d.reject();
                }};
    }
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    static QPushButton* button(QWidget* w, const char* name) {
        return w->findChild<QPushButton*>(name);
    }

    desk::ScreenRegistry screens;
    std::function<void(QDialog&)> script;
    std::vector<std::string> opened;
};

TEST_F(ParamScreens, TheListOpensTheScreenOfEachCode) {
    makePazsa({{"2015", "2015", "PAZ Y SALVO", 0.0, 12500.0}});
    ui::FrmParam list(services());
    EXPECT_EQ(list.windowTitle(), "Parametrización General");
    ASSERT_EQ(list.list()->rowCount(), 18);
    EXPECT_EQ(list.list()->horizontalHeaderItem(0)->text(), "Seleccione Parámetro");
    EXPECT_EQ(list.list()->item(0, 0)->text(), "Redondeos");
    for (int r = 0; r < list.list()->rowCount(); ++r) {
        list.list()->setCurrentCell(r, 0);
        key(&list, Qt::Key_Return);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"frmredondeo", "frmfecven", "frmconse", "Frmebade",
                                                "frmcinmo", "frmaudes", "frmprescri", "frmprescri",
                                                "frmsanex", "frmconceptos", "auxiliares",
                                                "frmfacturatexto", "frmpreview"}));
    // The modeless ones stand beside the list.
    for (const char* name : {"frmrecibo", "frmvalidar", "frmsobta", "frmconsesalvo"}) {
        QWidget* w = screens.find(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        EXPECT_FALSE(w->isModal()) << name;
    }
    // A second opening brings the open one forward instead of a second copy.
    QWidget* validar = screens.find("frmvalidar");
    EXPECT_EQ(list.abrir(ParamScreen::Validar), validar);
    EXPECT_EQ(list.abrir(ParamScreen::None), nullptr);
}

}  // namespace reg::testing
