// The payments' screens as the cashier sees them: the posting confirmation (what it shows, no
// close box, "Aceptar" that closes once posted and stays open on a closed month, "Cancelar"
// that frees the voucher shown) and the payment bill's print options (opening values, the year
// spinners, "Aceptar" to the preview and the settings files at the close).
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "payments/ui/frmabonos.h"
#include "payments/ui/frmpagosopciones.h"
#include "payments_support.h"
#include "shell/parameters.h"

namespace payments::testing {
namespace {

namespace fs = std::filesystem;

class Screens : public DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        suite::openMonth(programDir, data(), "06", suite::Flavour::Win);
        setConsec("2015", "IP000001", "IP000001");
        xbase::Table::copyFiles(programDir / "IPCONSE.ORG", data() / "IPCONSE.DBF");
        set("IPCONSE", {{"numerocon", Value("IP000057")}, {"estado", Value("I")}});
        close();
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        t->put(1, t->fieldIndex("numin"), Value("IP000057"));
        t.reset();
        req.account = "A0001";
        req.voucher = "IP000057";
        req.paymentDate = req.lafecha = D(2015, 6, 15);
        req.stamp = ledgerStamp(program, "A0001");
        rows.built = true;
        rows.rows = {paidRow("IMPRE", 100000, 0, 0, "Pago IMPUESTO")};
    }
    std::string estado() {
        auto t = xbase::Table::open(data() / "IPCONSE.DBF");
        return t->get(1, t->fieldIndex("estado")).str();
    }
    template <typename T>
    static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }
    PaymentRequest req;
    PaymentRows rows;
};

TEST_F(Screens, TheConfirmationShowsThePaymentAndPostsItOnce) {
    PostingConfirmation c(program, req, rows);
    ui::FrmAbonos w(c);
    EXPECT_EQ(w.windowTitle(), "Relación pagos / abonos");
    EXPECT_TRUE(w.isModal());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    auto* grid = child<QTableWidget>(w, "Grid1");
    QStringList headers;
    for (int i = 0; i < grid->columnCount(); ++i) headers << grid->horizontalHeaderItem(i)->text();
    EXPECT_EQ(headers, (QStringList{"Descripción", "Monto", "Interéses", "Descuentos", "Neto"}));
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "Pago IMPUESTO");
    EXPECT_EQ(grid->item(0, 1)->text(), "100,000.00");
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), "Factura número:  IP000010");
    EXPECT_EQ(child<QLabel>(w, "Label2")->text(), "Comprobante número:  IP000057");

    child<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(c.posted());
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 1u);
    // A second "Aceptar" posts nothing more.
    EXPECT_EQ(c.aceptar(), PostingConfirmation::Next::Close);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 1u);
    EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
}

TEST_F(Screens, AClosedMonthKeepsItOpenAndCancelarFreesTheVoucher) {
    req.lafecha = D(2015, 7, 1);
    PostingConfirmation c(program, req, rows);
    ui::FrmAbonos w(c);
    w.show();
    child<QPushButton>(w, "Command1")->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ui.messages().back().text, "Mes 07 inexistente o no está en línea.");
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    child<QPushButton>(w, "Command2")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(estado(), "E");
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    EXPECT_EQ(visible("IPDIR.DBF"), 1u);  // the refused attempt's payer row stays staged
}

TEST_F(Screens, ThePrintOptionsOpenChooseAndKeepTheirTexts) {
    bill("IP000010", 2014, D(2014, 3, 31), 100);
    bill("IP000020", 2015, D(2015, 3, 31), 200);
    for (int y : {2014, 2015})
        set("IPAVALUO",
            {{"cuentapre", Value("A0001")}, {"periodo", Value(y)}, {"avaluo", Value(1e6)}});
    close();
    fs::create_directories(data() / "Informes");
    std::ofstream(data() / "Informes" / "MODELO.informe") << "informe \"Factura\"\n";
    program.clock = [] { return xbase::expr::ClockReading{D(2015, 6, 15), 0}; };
    Debt d = run();
    {
        ui::FrmPagosOpciones w(program, {"A0001", "000100010001000", &d, {1}});
        EXPECT_EQ(w.windowTitle(), "Opciones de impresión");
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(child<QRadioButton>(w, "Option2")->isChecked());
        EXPECT_EQ(child<QRadioButton>(w, "Option2")->text(), "Vigencia actual");
        EXPECT_FALSE(child<QSpinBox>(w, "Spinner1")->isEnabled());
        EXPECT_EQ(child<QSpinBox>(w, "Spinner1")->value(), 2015);
        EXPECT_EQ(child<QSpinBox>(w, "Spinner2")->maximum(), 2050);
        EXPECT_EQ(child<QLineEdit>(w, "Text1")->text().toStdString(),
                  "MODELO" + std::string(13, ' '));
        EXPECT_EQ(child<QLineEdit>(w, "Text3")->text(), "15/06/2015");
        child<QRadioButton>(w, "Option5")->setChecked(true);
        EXPECT_TRUE(child<QSpinBox>(w, "Spinner1")->isEnabled());
        child<QRadioButton>(w, "Option4")->setChecked(true);
        child<QLineEdit>(w, "Text2")->setText("BANCO AGRARIO");
        child<QPushButton>(w, "Command1")->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(ui.previewed, (std::vector<std::string>{"Factura"}));
        ASSERT_EQ(w.options().factura().rows.size(), 1u);  // the marked year
    }
    EXPECT_EQ(shell::PagaEn::load(data()).G_PAGAEN, "BANCO AGRARIO");
    ui::FrmPagosOpciones again(program, {"A0001", "000100010001000", &d, {1}});
    EXPECT_EQ(child<QLineEdit>(again, "Text2")->text(), "BANCO AGRARIO");
}

}  // namespace
}  // namespace payments::testing
