// The dialog "Recaudo Banco" as a user works it: a name that is no file of the data folder is
// told and nothing runs; a bank file runs, the deposit asked in its window, each payment
// confirmed in FrmAbonos; the dialog stays open after the run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <fstream>

#include "bank/collection_run.h"
#include "bank/ui/deposit_dialog.h"
#include "bank/ui/recaudo_banco.h"
#include "bank_support.h"
#include "desk/screen_registry.h"

namespace bank::testing {
namespace {

namespace fs = std::filesystem;

struct OneAnswer : suite::Bridge {
    std::string answer;
    void inicializar(const std::string&, const std::string&) override {}
    std::string Formato(const std::string&, const std::string&) override { return answer; }
};

class RecaudoBancoScreen : public BankFolder {
  protected:
    void SetUp() override {
        BankFolder::SetUp();
        auto b = std::make_unique<OneAnswer>();
        bridge = b.get();
        program.g_oapp_com = std::move(b);
        intean("2014", 2, "IMPRE,CAS");
        bill("IP000010", 2014, D(2014, 3, 31), 1000);
        diaac(6, 0, 0, "IMPRE");
        close();
    }
    template <typename W>
    W* child(QWidget& w, const char* name) {
        auto* c = w.findChild<W*>(QString::fromUtf8(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    OneAnswer* bridge = nullptr;
    desk::ScreenRegistry screens;
};

TEST_F(RecaudoBancoScreen, AMissingFileIsToldAndAFileRunsWithItsWindows) {
    std::ofstream(data() / "RECAUDO0615.TXT") << "01\n";
    bridge->answer = "[[ \"000100010001000\", \"500\", \"20150615\"]]";
    std::vector<std::string> windows;
    int aceptar = 0;
    classlib::ui::Services services{
        program, ui, screens, [&](QDialog& d) {
            windows.push_back(d.objectName().toStdString());
            if (d.objectName() == "FRMOPCIONES") {
                EXPECT_EQ(d.windowTitle(), "Recaudo Banco");
                EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
                auto* box = child<QLineEdit>(d, "nomreporte");
                box->setText("NOHAY.TXT");
                child<QPushButton>(d, "Command1")->click();
                EXPECT_EQ(windows.size(), 1u);
                box->setText("RECAUDO0615.TXT   ");
                child<QPushButton>(d, "Command1")->click();
                EXPECT_TRUE(child<QPushButton>(d, "Command1")->isDefault());
            } else if (d.objectName() == "frmdeposito") {
                auto* n = child<QLineEdit>(d, "Text1");
                EXPECT_EQ(n->text(), "RECAUDO0615");
                EXPECT_FALSE(child<QTableWidget>(d, "Grid1")->isEnabled());
                child<QPushButton>(d, "Command1")->click();
            } else {
                ++aceptar;
                child<QPushButton>(d, "Command1")->click();
            }
        }};
    ui::openRecaudoBanco(services, nullptr);
    EXPECT_EQ(windows.size(), 3u);
    EXPECT_EQ(aceptar, 1);
    auto m = ui.messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].text, "Archivo no existe " + (data() / "NOHAY.TXT").string());
    EXPECT_EQ(m[0].title, std::nullopt);
    EXPECT_EQ(m[0].icon, desk::Icon::None);
    EXPECT_EQ(m.back().text, kFinishedText);
    EXPECT_EQ(payments({"NUMERO_BAN"}).size(), 1u);
    EXPECT_EQ(payments({"NUMERO_BAN"})[0], "NUMERO_BAN=RECAUDO0615");
}

}  // namespace
}  // namespace bank::testing
