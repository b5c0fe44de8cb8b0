// The class library's windows offscreen with the scripted Ui: a look-up opened from a box or a
// grid works its list as a user would (keys, clicks) through the modal seam, and its choice
// lands in the opener's control, reached by the opener's program-wide name.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "classlib/ui/classlib_module.h"
#include "classlib/ui/dialogs.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/frmf4con.h"
#include "classlib/ui/frmf4mae.h"
#include "classlib/ui/screen_targets.h"
#include "classlib/ui/txtf4.h"
#include "classlib_support.h"
#include "desk/table_model.h"
#include "key_support.h"
#include "shell/ui/application.h"

using namespace classlib;
using namespace classlib::ui;
using classlib::testing::DataFixture;
using classlib::testing::pick;
using classlib::testing::press;
using classlib::testing::type;

namespace {

// A screen with an editable grid over a table of its own, as the table editors and the balance
// capture have: registered under `name`, its grid named `gridName`, on row `current`.
struct GridScreen {
    GridScreen(desk::ScreenRegistry& screens, const std::filesystem::path& folder,
               const QString& name, const QString& gridName, int current) {
        table = xbase::Table::create(
            folder / (name.toStdString() + ".DBF"),
            {xbase::makeField("renglon", 'N', 3), xbase::makeField("actividad", 'C', 60),
             xbase::makeField("cxcvac", 'C', 20), xbase::makeField("cxcvan", 'C', 20),
             xbase::makeField("codcon", 'C', 5)},
            {}, true);
        for (int i = 1; i <= 3; ++i)
            table->append({xbase::Value(i), xbase::Value("LINEA " + std::to_string(i)),
                           xbase::Value(""), xbase::Value(""), xbase::Value("")});
        model = std::make_unique<desk::TableModel>(*table);
        model->setEditable(true);
        screen.setObjectName(name);
        grid = new QTableView(&screen);
        grid->setObjectName(gridName);
        grid->setModel(model.get());
        grid->setCurrentIndex(model->index(current, 0));
        screens.add(name, &screen);
    }
    std::string cell(uint32_t recno, int field) {
        return rightTrimmed(table->get(recno, field).str());
    }
    std::unique_ptr<xbase::Table> table;
    std::unique_ptr<desk::TableModel> model;
    QDialog screen;
    QTableView* grid;
};

class Screens : public DataFixture {
  protected:
    Services services() {
        return Services{program, ui, screens, [this](QDialog& d) {
                            ++opened;
                            if (script) script(d);
                        }};
    }
    desk::ScreenRegistry screens;
    std::function<void(QDialog&)> script;
    int opened = 0;
};

}  // namespace

TEST_F(Screens, TargetPathsReachControlsAndGridCellsOfOpenScreensIgnoringCase) {
    GridScreen capture(screens, data(), "FRMCAPTUSALDO", "Grid1", 1);
    QDialog fichas;
    auto* zona = new QLineEdit(&fichas);
    zona->setObjectName("txtZona");
    auto* label = new QLabel(&fichas);
    label->setObjectName("Label5");
    screens.add("frmfichas", &fichas);
    ScreenTargets targets(program, screens);

    EXPECT_TRUE(targets.write("FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value", "IMPRE"));
    EXPECT_EQ(capture.cell(2, 3), "IMPRE");  // the current row, the fourth column
    EXPECT_EQ(capture.cell(1, 3), "");
    // A cell reads as the field holds it, padding included.
    EXPECT_EQ(targets.read("frmcaptusaldo.grid1.column4"),
              std::optional<std::string>("IMPRE" + std::string(15, ' ')));
    EXPECT_TRUE(targets.writeRowField("FRMCAPTUSALDO.Grid1", "codcon", "SOBTA"));
    EXPECT_EQ(capture.cell(2, 4), "SOBTA");

    // A page frame the layout does not have is passed over; the control itself must exist.
    EXPECT_TRUE(targets.write("FRMFICHAS.pageframe1.page1.TXTZONA.Value", "URBANA"));
    EXPECT_EQ(zona->text(), "URBANA");
    EXPECT_EQ(targets.read("frmfichas.txtzona"), std::optional<std::string>("URBANA"));
    EXPECT_TRUE(targets.write("frmfichas.Label5.Caption", " GOMEZ "));
    EXPECT_EQ(label->text(), " GOMEZ ");
    EXPECT_FALSE(targets.write("frmfichas.txtNoHay.Value", "x"));
    EXPECT_FALSE(targets.write("frmcerrada.Text1.Value", "x"));
    EXPECT_FALSE(targets.write("FRMCAPTUSALDO.Grid1.column9", "x"));  // no such column
    EXPECT_FALSE(targets.read("frmcerrada.Text1"));
    {
        QDialog gone;
        screens.add("frmpazsalvo", &gone);
    }
    EXPECT_FALSE(targets.write("frmpazsalvo.Text1", "x"));  // a closed screen leaves the registry
}

TEST_F(Screens, TheLookupBoxesOfAChequeDialogFillEachTheirBox) {
    MiForma1 form(services());
    form.setWindowTitle("Pago con Cheque");
    form.setGestion("PAGOS3");
    form.registerAs("laforma");
    auto* entidad = qobject_cast<TxtF4*>(form.addObject("mitextbox1", "txtf4"));
    auto* banco = qobject_cast<TxtF4*>(form.addObject("mitextbox2", "txtf4"));
    ASSERT_TRUE(entidad && banco);
    protocol.setF4de("BANCOS");

    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Tabla de Bancos");
        EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(f->grid()->model()->headerData(1, Qt::Horizontal).toString(), "No. de Banco");
        ASSERT_EQ(f->grid()->model()->rowCount(), 2);
        EXPECT_TRUE(banco->f4());
        pick(f->grid(), 1);
        press(f->grid(), Qt::Key_Return);
        EXPECT_EQ(f->result(), QDialog::Accepted);
    };
    entidad->setText("01");
    press(banco, Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(banco->text(), "BANCO SUR");
    EXPECT_EQ(entidad->text(), "01");  // the entity box untouched
    EXPECT_FALSE(banco->f4());

    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4*>(&d);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->grid()->model()->rowCount(), 2);  // only the cash boxes "FE"
        EXPECT_EQ(f->grid()->model()->index(1, 2).data().toString(), "CAJA BANCO NORTE");
        pick(f->grid(), 1);
        f->aceptarButton()->click();
    };
    press(entidad, Qt::Key_F4);
    EXPECT_EQ(entidad->text(), "02");
    EXPECT_EQ(banco->text(), "BANCO SUR");
}

TEST_F(Screens, EnterOpensTheListOnlyFromAnEmptyBoxAndOnlyUnderAPurposeItServes) {
    MiForma1 form(services());
    form.registerAs("laforma");
    auto* box = qobject_cast<TxtF4*>(form.addObject("mitextbox1", "txtf4"));
    script = [&](QDialog& d) { d.reject(); };
    protocol.setF4de("TARJETAS");
    press(box, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    box->setText("T1");
    press(box, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    press(box, Qt::Key_F4);
    EXPECT_EQ(opened, 2);
    for (const char* other : {"", "PAGOS", "CONCEPTOS"}) {
        protocol.setF4de(other);
        press(box, Qt::Key_F4);
    }
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(box->text(), "T1");
}

TEST_F(Screens, EscInEachLookupWritesNothing) {
    GridScreen capture(screens, data(), "FRMCAPTUSALDO", "Grid1", 0);
    QDialog tabla;
    auto* grid = new QTableView(&tabla);
    grid->setObjectName("Gridtabla1");
    grid->setModel(capture.model.get());
    grid->setCurrentIndex(capture.model->index(0, 0));
    screens.add("Frmtabla", &tabla);
    MiForma1 form(services());
    form.registerAs("laforma");
    auto* box = qobject_cast<TxtF4*>(form.addObject("mitextbox1", "txtf4"));
    int rejected = 0;
    script = [&](QDialog& d) {
        QTableView* list = d.findChild<QTableView*>("Grid1");
        ASSERT_NE(list, nullptr) << d.objectName().toStdString();
        ASSERT_GT(list->model()->rowCount(), 0);
        pick(list, 0);
        press(list, Qt::Key_Escape);
        if (d.result() == QDialog::Rejected) ++rejected;
    };

    protocol.setF4de("TARJETAS");
    press(box, Qt::Key_F4);
    EXPECT_EQ(box->text(), "");

    protocol.setF4concepto(true);
    protocol.setNomformulario("FRMCAPTUSALDO");
    protocol.setLoquelleva("FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value");
    showConceptLookup(services(), nullptr);
    EXPECT_EQ(capture.cell(1, 3), "");

    protocol.setF4de("");
    protocol.setGridcolumna("Frmtabla.Gridtabla1.column4.text1.value");
    protocol.setF4(true);
    showAccountLookup(services(), nullptr);
    EXPECT_EQ(capture.cell(1, 3), "");
    EXPECT_FALSE(protocol.f4());  // every close lowers it

    EXPECT_EQ(opened, 3);
    EXPECT_EQ(rejected, 3);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(Screens, ThePickListFiltersFromItsSearchBoxAndReloadsWhenActivated) {
    MiForma1 form(services());
    form.registerAs("laforma");
    auto* box = qobject_cast<TxtF4*>(form.addObject("mitextbox1", "txtf4"));
    protocol.setF4de("TARJETAS");
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4*>(&d);
        ASSERT_NE(f, nullptr);
        QAbstractItemModel* m = f->grid()->model();
        EXPECT_EQ(m->rowCount(), 2);
        type(f->searchBox(), "SUR");
        EXPECT_EQ(m->rowCount(), 2);  // typing alone filters nothing
        press(f->searchBox(), Qt::Key_Return);
        EXPECT_EQ(m->rowCount(), 2);
        EXPECT_EQ(f->result(), 0);  // nor does Enter in the box press a button
        f->filtrarButton()->click();
        ASSERT_EQ(m->rowCount(), 1);
        EXPECT_EQ(m->index(0, 1).data().toString(), "T2");

        // A row added meanwhile appears when the window becomes active again, the filter gone.
        {
            auto t = xbase::Table::open(data() / "IPEBADE.DBF");
            t->append({xbase::Value("TJ"), xbase::Value("T3"), xbase::Value("TARJETA NUEVA"),
                       xbase::Value(""), xbase::Value(false)});
        }
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(f, &activate);
        EXPECT_EQ(m->rowCount(), 3);

        f->searchBox()->setText("TARJETA+NUEVA");
        f->filtrarButton()->click();
        ASSERT_EQ(m->rowCount(), 1);
        f->aceptarButton()->click();
    };
    press(box, Qt::Key_F4);
    EXPECT_EQ(box->text(), "T3");
}

TEST_F(Screens, AcceptingFromAnEmptyListWritesNothingAndCloses) {
    MiForma1 form(services());
    form.registerAs("laforma");
    auto* box = qobject_cast<TxtF4*>(form.addObject("mitextbox1", "txtf4"));
    box->setText("previo");
    protocol.setF4de("TARJETAS");
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4*>(&d);
        f->searchBox()->setText("NADA");
        f->filtrarButton()->click();
        EXPECT_EQ(f->grid()->model()->rowCount(), 0);
        f->aceptarButton()->click();
        EXPECT_EQ(f->result(), QDialog::Accepted);
    };
    box->openLookup();
    EXPECT_EQ(box->text(), "previo");
}

TEST_F(Screens, AMissingListTableIsSaidAndNoWindowOpens) {
    std::filesystem::remove(data() / "KVBANCO.DBF");
    MiForma1 form(services());
    form.registerAs("laforma");
    auto* box = qobject_cast<TxtF4*>(form.addObject("mitextbox2", "txtf4"));
    protocol.setF4de("EFECTIVO");
    press(box, Qt::Key_F4);
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().text, "No se encuentra la tabla KVBANCO");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
}

TEST_F(Screens, TheConceptLookupPutsTheConceptIntoTheBalanceCaptureGrid) {
    GridScreen capture(screens, data(), "frmcaptusaldo", "Grid1", 2);
    capture.table->put(3, 3, xbase::Value("IMPRE,"));
    protocol.setF4concepto(true);
    protocol.setNomformulario("FRMCAPTUSALDO");
    protocol.setLoquelleva("FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value");
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4Con*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Conceptos Definidos");
        QAbstractItemModel* m = f->grid()->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Código");
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Descripción");
        ASSERT_EQ(m->rowCount(), 3);
        EXPECT_EQ(m->index(2, 1).data().toString(), "SOBRETASA BOMBERIL");
        EXPECT_EQ(f->findChild<QLineEdit*>(), nullptr);  // no search box, no buttons
        EXPECT_EQ(f->findChild<QPushButton*>(), nullptr);
        pick(f->grid(), 2);
        press(f->grid(), Qt::Key_Return);
    };
    EXPECT_TRUE(showConceptLookup(services(), nullptr));
    EXPECT_EQ(capture.cell(3, 3), "IMPRE,BOMB");
}

TEST_F(Screens, TheAccountLookupOpensOnTheCellsCodeSearchesAndRefusesSummaryAccounts) {
    GridScreen tabla(screens, data(), "Frmtabla", "Gridtabla1", 0);
    tabla.table->put(1, 3, xbase::Value("13051"));
    protocol.setGridcolumna("Frmtabla.Gridtabla1.column4.text1.value");
    protocol.setF4(true);
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4Mae*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Directorio de Cuentas");
        EXPECT_EQ(f->grid()->currentIndex().row(), 2);  // "130510", the first beginning so
        pick(f->grid(), 0);
        press(f->grid(), Qt::Key_Return);  // "1305." is a summary account
        EXPECT_EQ(f->result(), 0);
        EXPECT_EQ(ui.lastMessage().text, "¡Ha seleccionado una Cuenta Mayor!");

        f->grid()->horizontalHeader()->sectionClicked(1);  // search names
        type(f->searchBox(), "INGRESOS");
        EXPECT_EQ(f->grid()->currentIndex().row(), 3);
        f->grid()->horizontalHeader()->sectionClicked(0);  // search codes
        f->searchBox()->setText("13050");
        EXPECT_EQ(f->grid()->currentIndex().row(), 1);

        f->searchBox()->setText("vigencia+anterior");
        f->filtrarButton()->click();
        ASSERT_EQ(f->grid()->model()->rowCount(), 1);
        EXPECT_TRUE(f->grid()->hasFocus() || !f->isVisible());
        f->aceptarButton()->click();
        EXPECT_EQ(f->result(), QDialog::Accepted);
    };
    EXPECT_TRUE(showAccountLookup(services(), nullptr));
    EXPECT_EQ(tabla.cell(1, 3), "130510");
    EXPECT_EQ(tabla.cell(2, 3), "");
    EXPECT_FALSE(protocol.f4());
}

TEST_F(Screens, TheInstalmentDialogIsBuiltByNameAndItsDatesReadBack) {
    protocol.setCuotas(12);
    protocol.setArrfecuotas(1, "??");
    auto build = [&](MiForma1& form) {
        form.setObjectName("vencimientos");
        form.setWindowTitle("010000000000001");
        for (int i = 1; i <= 12; ++i) {
            const QString n = QString::number(i);
            form.addObject("ellabela" + n, "milabel")
                ->setProperty("text", (i < 10 ? "  " : "") + n + "a. Cuota : ");
            form.addObject("cajaa" + n, "mitextbox")->setProperty("text", "100,000");
            form.addObject("ellabelb" + n, "milabel")->setProperty("text", " Vence :");
            auto* fecha = qobject_cast<QLineEdit*>(form.addObject("cajab" + n, "mitextbox"));
            fecha->setInputMask("99/99/9999");
            fecha->setText(QString("%1/01/2027").arg(i, 2, 10, QChar('0')));
        }
        form.addObject("boton1", "boton1")->setProperty("text", "Aceptar");
        form.addObject("boton2", "boton2")->setProperty("text", "Cancelar");
    };

    MiForma1 form(services());
    build(form);
    EXPECT_EQ(form.value("ELLABELA9"), "  9a. Cuota : ");
    EXPECT_EQ(form.value("ellabela10"), "10a. Cuota : ");
    EXPECT_NE(qobject_cast<MiTextBox*>(form.control("CAJAB12")), nullptr);
    EXPECT_NE(qobject_cast<Boton1*>(form.control("boton1")), nullptr);
    auto* third = qobject_cast<QLineEdit*>(form.control("cajab3"));
    third->selectAll();
    type(third, "15032027");
    EXPECT_EQ(form.value("cajab3"), "15/03/2027");
    qobject_cast<QPushButton*>(form.control("boton1"))->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(protocol.arrfecuotas(1), "01/01/2027");
    EXPECT_EQ(protocol.arrfecuotas(3), "15/03/2027");
    EXPECT_EQ(protocol.arrfecuotas(12), "12/01/2027");

    // "Cancelar" copies nothing.
    protocol.setArrfecuotas(1, "??");
    MiForma1 again(services());
    build(again);
    qobject_cast<QPushButton*>(again.control("boton2"))->click();
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_EQ(protocol.arrfecuotas(1), "??");

    // The accept button of a window with another name only closes it.
    MiForma1 other(services());
    build(other);
    other.setObjectName("otra");
    qobject_cast<QPushButton*>(other.control("boton1"))->click();
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_EQ(protocol.arrfecuotas(1), "??");
}

TEST_F(Screens, TheDialogClassesKeepTheirDefaultsAndEscapeRules) {
    MiForma1 form(services());
    EXPECT_EQ(form.windowTitle(), "Form");
    EXPECT_EQ(form.gestion(), "");
    EXPECT_EQ(form.addObject("x", "mioptiongroup"), nullptr);
    EXPECT_EQ(form.addObject("milabel1", "milabel")->property("text").toString(), "Label1");
    EXPECT_EQ(form.addObject("b1", "boton1")->property("text").toString(), "Command1");
    EXPECT_EQ(form.addObject("b2", "boton2")->property("text").toString(), "Aceptar");
    auto* monto = qobject_cast<MiTextBox*>(form.addObject("mitextbox2", "mitextbox"));
    EXPECT_FALSE(monto->ultimo());
    EXPECT_TRUE(monto->inputMask().isEmpty());
    int finished = 0;
    QObject::connect(&form, &QDialog::finished, [&] { ++finished; });

    protocol.setTtalrecibido(5000);
    press(monto, Qt::Key_Escape);  // in the box: zero, the window stays open
    EXPECT_EQ(protocol.ttalrecibido(), 0);
    EXPECT_EQ(finished, 0);

    // The completing box's check runs when that box is left, not from any other box.
    int checks = 0;
    form.onComplete = [&](MiForma1& f, MiTextBox& b) {
        ++checks;
        EXPECT_EQ(&f, &form);
        EXPECT_EQ(b.objectName(), "mitextbox2");
    };
    auto* numero = qobject_cast<MiTextBox*>(form.addObject("mitextbox1", "mitextbox"));
    press(numero, Qt::Key_Return);
    press(monto, Qt::Key_Return);
    EXPECT_EQ(checks, 0);
    monto->setUltimo(true);
    press(monto, Qt::Key_Return);
    EXPECT_EQ(checks, 1);

    protocol.setTtalrecibido(5000);
    press(&form, Qt::Key_Escape);  // to the window: zero, and it closes
    EXPECT_EQ(protocol.ttalrecibido(), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(Screens, AModalLookupRunsItsOwnEventLoopUntilTheUserChooses) {
    // No script: the real modal loop, worked by a timer as a user would.
    Services real{program, ui, screens, {}};
    MiForma1 form(real);
    form.registerAs("laforma");
    auto* box = qobject_cast<TxtF4*>(form.addObject("mitextbox1", "txtf4"));
    protocol.setF4de("EBADE");
    bool sawWindow = false;
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<FrmF4*>(QApplication::activeModalWidget());
        sawWindow = f != nullptr;
        if (!f) return;
        EXPECT_EQ(f->windowTitle(), "Entidades Bancarias para Depósito");
        press(f->grid(), Qt::Key_Return);
    });
    // Should the window not have opened as expected, the test ends instead of waiting.
    QTimer::singleShot(5000, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    press(box, Qt::Key_F4);
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(box->text(), "D1");
}

TEST_F(Screens, TheClassLibraryDeclaresTheProtocolValuesAndHandsItsServicesToScreens) {
    shell::ui::Application app(program, ui, classlib::testing::templateDefs());
    EXPECT_FALSE(program.get("F4DE"));
    classlib::ui::registerModule(app);
    for (const char* name : {"F4DE", "gridcolumna", "F4", "F4CONCEPTO", "NOMFORMULARIO",
                             "LOQUELLEVA", "LAPOSICION", "ELCODIGO", "ttalrecibido", "cuotas"})
        EXPECT_TRUE(program.get(name)) << name;
    EXPECT_EQ(program.text("F4DE"), "");
    Services s = servicesOf(app);
    EXPECT_EQ(&s.screens, &app.screens());
    EXPECT_EQ(&s.program, &program);
}

TEST_F(Screens, ACellTooNarrowForTheChoiceIsReportedAndLeftAsItWas) {
    GridScreen tabla(screens, data(), "Frmtabla", "Gridtabla1", 0);
    tabla.table->put(1, 2, xbase::Value("AAAAA,BBBBB,CCCCC,DD"));  // the field's 20 characters
    protocol.setF4de("CONCEPTOS");
    protocol.setElcodigo("INAAN");
    PickListSpec spec;
    spec.caption = "Conceptos";
    spec.tabla = "ipconcep";
    spec.campos = "codcon,descripcio";
    spec.elcampo = "codcon";
    int result = -1;
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4*>(&d);
        f->aceptarButton()->click();
        result = f->result();
    };
    EXPECT_TRUE(showPickList(services(), spec, nullptr));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(tabla.cell(1, 2), "AAAAA,BBBBB,CCCCC,DD");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().title, "Error");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    EXPECT_NE(ui.lastMessage().text.find("Conceptos"), std::string::npos);
}
