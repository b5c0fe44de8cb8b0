// The special-process console: which typed names run which procedure of `procedimientos` and with
// which month, the unknown-name path, and its window (hidden while the procedure runs, closed
// after it, closing every open table as it opens).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "classlib/ui/services.h"
#include "desk/screen_registry.h"
#include "integration/ui/frmprocesos.h"
#include "maintenance_support.h"
#include "xbase/context.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

class Console : public testing::MaintenanceFolder {
  protected:
    void SetUp() override {
        MaintenanceFolder::SetUp();
        // A recording fake stands for the month re-send; one that needs an argument beside it.
        dispatcher.registerLibraryProcedure(
            "procedimientos", "ReIntegrar",
            {[this](std::span<const Value>, xbase::expr::Environment&) {
                 runs.push_back(program.text("xmes"));
                 if (screen) hiddenWhileRunning.push_back(!screen->isVisible());
                 return Value(true);
             },
             0, 0});
        dispatcher.registerLibraryProcedure(
            "procedimientos", "CONARGUMENTO",
            {[this](std::span<const Value>, xbase::expr::Environment&) {
                 runs.push_back("CONARGUMENTO");
                 return Value(true);
             },
             1, 1});
    }
    std::vector<std::string> runs;
    std::vector<bool> hiddenWhileRunning;
    QWidget* screen = nullptr;
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
};

TEST_F(Console, NamesRunTheirProcedureIgnoringCaseAndNothingElse) {
    const struct {
        const char *name, *month, *xmes;
    } runsOf[] = {{"reintegrar", "", ""}, {"REINTEGRAR", "3", "3"}, {" ReIntegrar ", " 03 ", "03"}};
    for (const auto& c : runsOf) {
        SCOPED_TRACE(c.name);
        runs.clear();
        ui.clear();
        program.set("xmes", std::string("99"));
        dispatcher.setIntegrationCallable(false);
        run(c.name, c.month);
        EXPECT_EQ(runs, std::vector<std::string>{c.xmes});
        EXPECT_TRUE(ui.calls().empty());
        EXPECT_TRUE(dispatcher.libraryCallable("procedimientos"));
    }
    // A switched-on one-off that is not built here is still unknown.
    enable({{"ORBELA", Value(true)}});
    const std::pair<const char*, const char*> refused[] = {{"", ""},
                                                           {"ReIntegrar x", "ReIntegrar x"},
                                                           {"ReIntegrar()", "ReIntegrar()"},
                                                           {"TERMO", "TERMO"},
                                                           {"llenarresto", "llenarresto"},
                                                           {"SIG_DOC", "SIG_DOC"},
                                                           {"CONARGUMENTO", "CONARGUMENTO"},
                                                           {" PAGOSANTERIORES ", "PAGOSANTERIORES"},
                                                           {"MERLAT", "MERLAT"},
                                                           {"ORBELA", "ORBELA"}};
    for (const auto& [typed, name] : refused) {
        SCOPED_TRACE(typed);
        runs.clear();
        ui.clear();
        run(typed, "03");
        EXPECT_TRUE(runs.empty());
        ASSERT_EQ(ui.calls().size(), 1u);
        EXPECT_EQ(ui.lastMessage().text, unknown(name));
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    }
    // Each refusal is logged with the name.
    const std::string log = bytes(data() / shell::kRunLog);
    EXPECT_NE(log.find("No existe el proceso PAGOSANTERIORES"), std::string::npos);
    EXPECT_NE(log.find("No existe el proceso ReIntegrar x"), std::string::npos);
}

TEST_F(Console, TheWindowClosesTablesHidesWhileItRunsAndClosesAfter) {
    xbase::TableContext context(data());
    context.use(data() / "IPTRAIDC.DBF");
    program.context = &context;
    auto* w = new ui::FrmProcesos(services, dispatcher);
    screens.add("frmprocesos", w);
    screen = w;
    EXPECT_TRUE(context.aliases().empty());
    program.context = nullptr;
    w->show();
    EXPECT_EQ(w->windowTitle(), "Procesos");
    EXPECT_FALSE(w->isModal());
    QStringList labels;
    for (auto* l : w->findChildren<QLabel*>()) labels << l->text();
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"MES", "Nombre Proceso"}));
    const auto buttons = w->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "Aceptar");
    auto* nombre = w->findChild<QLineEdit*>("Nombre");
    auto* mes = w->findChild<QLineEdit*>("Mes");
    ASSERT_TRUE(nombre && mes);
    EXPECT_EQ(mes->maxLength(), 2);

    nombre->setText(" reintegrar ");
    mes->setText("05");
    buttons[0]->click();
    EXPECT_EQ(runs, std::vector<std::string>{"05"});
    EXPECT_EQ(hiddenWhileRunning, std::vector<bool>{true});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(screens.find("frmprocesos"), nullptr);
    EXPECT_TRUE(ui.calls().empty());
    delete w;

    // Closing the window runs nothing.
    screen = nullptr;
    auto* other = new ui::FrmProcesos(services, dispatcher);
    screens.add("frmprocesos", other);
    other->show();
    other->findChild<QLineEdit*>("Nombre")->setText("ReIntegrar");
    other->close();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(screens.find("frmprocesos"), nullptr);
    EXPECT_TRUE(ui.calls().empty());
    delete other;

    // Opened as the menu opens it, deleted on close: gone once its procedure has returned.
    QPointer<ui::FrmProcesos> once = new ui::FrmProcesos(services, dispatcher);
    once->setAttribute(Qt::WA_DeleteOnClose);
    screens.add("frmprocesos", once);
    once->show();
    once->findChild<QLineEdit*>("Nombre")->setText("REINTEGRAR");
    once->findChild<QPushButton*>("Aceptar")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(once.isNull());
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(screens.find("frmprocesos"), nullptr);
}

TEST_F(Console, AnErrorOfTheProcedureIsAnUnexpectedErrorAndTheConsoleStillCloses) {
    Table::removeFiles(data() / "IPTRAIDC.DBF");
    auto* w = new ui::FrmProcesos(services, dispatcher);
    screens.add("frmprocesos", w);
    w->show();
    w->findChild<QLineEdit*>("Nombre")->setText("VIRALA");
    w->findChild<QPushButton*>("Aceptar")->click();
    expectUnexpected("VIRALA");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(screens.find("frmprocesos"), nullptr);
    const std::string log = bytes(data() / shell::kRunLog);
    EXPECT_NE(log.find("Proceso VIRALA"), std::string::npos);
    delete w;
}

}  // namespace
}  // namespace integration
