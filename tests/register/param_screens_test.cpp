// The general-parameter screens offscreen with the scripted Ui: the list opening each screen,
// what each screen leaves in the parameter record, the program-wide values and the settings
// files, the discount check on every way out, the numbering seed, the grids edited in place and
// the look-ups that write into the screens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <functional>

#include "classlib/ui/frmf4con.h"
#include "classlib/ui/frmf4mae.h"
#include "classlib/ui/services.h"
#include "classlib/ui/txtbtns.h"
#include "desk/boxes.h"
#include "desk/screen_registry.h"
#include "param_support.h"
#include "register/ui/frmaudes.h"
#include "register/ui/frmcinmo.h"
#include "register/ui/frmconceptos.h"
#include "register/ui/frmconse.h"
#include "register/ui/frmconsesalvo.h"
#include "register/ui/frmebade.h"
#include "register/ui/frmfacturatexto.h"
#include "register/ui/frmfecven.h"
#include "register/ui/frmparam.h"
#include "register/ui/frmprescri.h"
#include "register/ui/frmpreview.h"
#include "register/ui/frmrecibo.h"
#include "register/ui/frmredondeo.h"
#include "register/ui/frmsanex.h"
#include "register/ui/frmswitch.h"
#include "register/ui/frmtablas.h"
#include "shell/parameters.h"

namespace reg::testing {

namespace fs = std::filesystem;
using desk::Icon;

// Runs the parameter screens without a user. The bundle from services() sends modal windows to the
// handler below, which notes their names and lets the test's script play the user, while modeless
// screens are found in the registry by name. Tests then compare three places that can differ: the
// stored record read by row(), the program-wide values read by global(), and the messages kept by
// the scripted Ui.
class ParamScreens : public ParamFixture {
  protected:
    // Every modal window goes through `script` (or closes at once without one).
    classlib::ui::Services services() {
        // The handler captures the fixture, not the script, so a script assigned after a screen
        // was built is still the one that runs when that screen opens a window.
        return {program, ui, screens, [this](QDialog& d) {
                    // The name is noted before the script runs, so the list keeps the order of
                    // opening even if a script opens a further window.
                    opened.push_back(d.objectName().toStdString());
                    if (script)
                        script(d);
                    else
                        d.reject();
                }};
    }
    // Delivers a key press straight to the widget, with no release and no need for focus.
    // sendEvent returns after the handling is done, so the effects, including a whole modal
    // look-up, can be checked on the next line.
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    // Gives null when no child button has that object name. Callers click the result directly, so
    // the names must match those the screens set.
    static QPushButton* button(QWidget* w, const char* name) {
        return w->findChild<QPushButton*>(name);
    }

    desk::ScreenRegistry screens;
    // Empty at the start of a test, in which case a modal window is rejected as soon as it opens.
    std::function<void(QDialog&)> script;
    std::vector<std::string> opened;
};

// Walks the whole list with Return. Modal screens must appear in the log in row order, and the
// four modeless ones must be in the registry, since they don't pass through the modal handler.
TEST_F(ParamScreens, TheListOpensTheScreenOfEachCode) {
    // The certificate screen is ready only when the concept has a price, so without this row
    // frmconsesalvo could not be expected among the open screens below.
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
    // frmprescri comes twice in a row because one screen serves two codes, prescription and
    // annulment. The comparison is exact, so the capital in Frmebade counts.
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
    // Comparing the pointers proves that the same window came back, which a check on the name
    // alone would not.
    EXPECT_EQ(list.abrir(ParamScreen::Validar), validar);
    EXPECT_EQ(list.abrir(ParamScreen::None), nullptr);
}

// The modal screen runs inside abrir(0), so the script has to be set first, and the date is
// already in the record when the call returns.
TEST_F(ParamScreens, TheParameterTablesCodeExtemOpensTheExtemporaneityScreen) {
    makeTable(data(), "IPTABLAS", {{"EXTEM", "Sanción por Extemporaneidad", ""}});
    // A failed ASSERT inside this lambda leaves only the lambda. The test body carries on, and the
    // later checks on the record then fail too.
    script = [&](QDialog& d) {
        auto* s = qobject_cast<ui::FrmSanex*>(&d);
        ASSERT_NE(s, nullptr);
        s->fecha()->setText("01/06/2015");
        button(s, "cmdAceptar")->click();
    };
    ui::FrmTablas tablas(services());
    tablas.abrir(0);
    EXPECT_EQ(opened, std::vector<std::string>{"frmsanex"});
    EXPECT_EQ(row().fec_extemp, xbase::Date::fromYmd(2015, 6, 1));
}

// Works on the text of the two boxes and compares the stored row, the two program-wide values and
// the program's copy of the record after Aceptar.
TEST_F(ParamScreens, RoundingStoresAndAppliesBothChoices) {
    {
        ui::FrmRedondeo s(services());
        EXPECT_EQ(s.windowTitle(), "Parametrizar Redondeos");
        EXPECT_EQ(s.general()->currentText(), "Al peso");  // the template's 0
        EXPECT_EQ(s.liquidacion()->currentText(), "Al peso");
        EXPECT_EQ(s.general()->count(), 4);
    }
    // The same text gives the same number in both boxes: "Al peso" 0, "A diez" -1, "A cien" -2. A
    // blank differs: it gives 0 in the general box but -3 in the liquidation box, which the second
    // and third cases pin down.
    struct Case {
        const char *general, *liquidacion;
        double redgnral, redlqdar;
    } cases[] = {{"A cien", "A cien", -2, -2}, {"A diez", "", -1, -3}, {"", "Al peso", 0, 0}};
    for (const Case& c : cases) {
        ui::FrmRedondeo s(services());
        // setEditText changes the text without picking a list entry, so the screen has to work
        // from what is written, as it would for typed input.
        s.general()->setEditText(c.general);
        s.liquidacion()->setEditText(c.liquidacion);
        button(&s, "cmdAceptar")->click();
        EXPECT_EQ(s.result(), QDialog::Accepted) << c.general;
        EXPECT_EQ(row().redgnral, c.redgnral) << c.general;
        EXPECT_EQ(row().redlqdar, c.redlqdar) << c.general;
        EXPECT_EQ(global("g_redondeo"), c.redgnral) << c.general;
        EXPECT_EQ(global("g_liqredondeo"), c.redlqdar) << c.general;
        EXPECT_EQ(program.parameters().redlqdar, c.redlqdar) << c.general;
    }
    // The last case left the general box blank, which was stored as 0, so the reopened screen
    // shows "Al peso" and not an empty box.
    ui::FrmRedondeo reopened(services());
    EXPECT_EQ(reopened.general()->currentText(), "Al peso");
}

// Only the general box is wrong here; "A cien" is a valid choice. Both fields must still be 0 at
// the end, so one refused box keeps the other from being stored as well.
TEST_F(ParamScreens, RoundingRefusesTextThatIsNoChoiceAndCancelWritesNothing) {
    ui::FrmRedondeo s(services());
    s.general()->setEditText("A millon");
    s.liquidacion()->setEditText("A cien");
    button(&s, "cmdAceptar")->click();
    EXPECT_NE(s.result(), QDialog::Accepted);
    EXPECT_NE(ui.lastMessage().text.find("\"Redondeo General\""), std::string::npos);
    EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
    button(&s, "cmdCancelar")->click();
    EXPECT_EQ(row().redgnral, 0);
    EXPECT_EQ(row().redlqdar, 0);
}

// The two option groups act differently on a click. The calculation choice goes to the row and the
// program-wide value together, while the date choice goes to the row alone and reaches g_fechaliq
// only through Aceptar.
TEST_F(ParamScreens, InterestBasisStoresEachClickAndAppliesBothOnAceptar) {
    {
        ui::FrmCinmo s(services());
        EXPECT_EQ(s.windowTitle(), "Cálculos de días ");
        EXPECT_EQ(s.fecha().value(), 2);
        EXPECT_EQ(s.calculo().value(), 1);
        s.calculo().option(2)->click();  // "Meses": row and value at once
        EXPECT_EQ(row().liqinteres, 2);
        EXPECT_EQ(global("g_liqinteres"), 2);
        s.fecha().option(1)->click();  // "Fecha de Emisión": the row only
        EXPECT_EQ(row().fechaliq, 1);
        EXPECT_EQ(global("g_fechaliq"), 2);
        key(&s, Qt::Key_Escape);
    }
    EXPECT_EQ(row().fechaliq, 1);  // the clicks stay
    // A value that neither option has, so finding 2 afterwards proves that Aceptar writes the
    // shown choice again even though nothing was clicked.
    program.set("g_liqinteres", 9.0);
    ui::FrmCinmo s(services());
    button(&s, "cmdAceptar")->click();  // no click: exactly the two choices shown
    EXPECT_EQ(global("g_fechaliq"), 1);
    EXPECT_EQ(global("g_liqinteres"), 2);
    EXPECT_EQ(s.result(), QDialog::Accepted);
}

// The screen opens on the program-wide date, since the stored row is still empty at this point. An
// impossible date such as 31/02/2015 is refused and leaves the row empty, but a blank date is
// accepted and clears both the row and the program-wide value.
TEST_F(ParamScreens, TheExtemporaneityDateIsStoredAndAppliedOrRefused) {
    program.set("g_fec_extemp", xbase::Date::fromYmd(2015, 1, 31));
    ui::FrmSanex s(services());
    EXPECT_EQ(s.fecha()->text().toStdString(), "31/01/2015");
    s.fecha()->setText("31/02/2015");
    button(&s, "cmdAceptar")->click();
    EXPECT_NE(s.result(), QDialog::Accepted);
    EXPECT_NE(ui.lastMessage().text.find("\"Fecha para cobro:\""), std::string::npos);
    EXPECT_TRUE(row().fec_extemp.empty());

    s.fecha()->setText("15/04/2015");
    button(&s, "cmdAceptar")->click();
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(row().fec_extemp, xbase::Date::fromYmd(2015, 4, 15));
    EXPECT_EQ(program.date("g_fec_extemp"), xbase::Date::fromYmd(2015, 4, 15));

    ui::FrmSanex empty(services());
    empty.fecha()->setDate({});
    button(&empty, "cmdAceptar")->click();
    EXPECT_TRUE(row().fec_extemp.empty());
    EXPECT_TRUE(program.date("g_fec_extemp").empty());
}

// One screen edits either of two account fields, and the mode is read while it is built, so
// setF4de must come before the constructor. The mode set through one services() bundle is seen by
// the screen given the next one.
TEST_F(ParamScreens, TheAccountScreenFollowsItsModeAndTakesTheLookupsAccount) {
    storeParameters(
        program,
        [](shell::ParameterRecord& p) {
            p.codprscrp = "130507";
            p.codanulac = "4105";
        },
        true);
    services().protocol().setF4de("PRESCRIPCION");
    {
        ui::FrmPrescri s(services());
        EXPECT_EQ(s.windowTitle(), "Prescripción de Deuda");
        EXPECT_EQ(s.text1()->text(), "130507");
    }
    services().protocol().setF4de("ANULACION");
    ui::FrmPrescri s(services());
    EXPECT_EQ(s.windowTitle(), "Anulación de Deuda");
    EXPECT_EQ(s.text1()->text(), "4105");
    // Plays two attempts in one look-up. Accepting row 0 is refused with a message and the window
    // stays usable, so the same script can move to row 1 and accept again, which writes 130507
    // into the box.
    script = [&](QDialog& d) {
        auto* f = qobject_cast<classlib::ui::FrmF4Mae*>(&d);
        ASSERT_NE(f, nullptr);
        // The fixture's chart has three accounts; 111005 carries the bank mark "B" and is left
        // out, which leaves "1305." and "130507".
        ASSERT_EQ(f->grid()->model()->rowCount(), 2);  // the chart's accounts, no bank
        f->grid()->setCurrentIndex(f->grid()->model()->index(0, 0));
        f->aceptar();  // "1305." is a summary account: refused, the look-up stays
        EXPECT_EQ(ui.lastMessage().text, "¡Ha seleccionado una Cuenta Mayor!");
        f->grid()->setCurrentIndex(f->grid()->model()->index(1, 0));
        f->aceptar();
    };
    key(s.text1(), Qt::Key_F4);
    EXPECT_EQ(opened, std::vector<std::string>{"frmf4mae"});
    EXPECT_EQ(s.text1()->text(), "130507");
    button(&s, "cmdAceptar")->click();
    // The field read from the table can carry trailing blanks, so it is trimmed before comparing.
    // Only codanulac changes, from 4105 to 130507; codprscrp keeps the account stored at the
    // start.
    EXPECT_EQ(classlib::rightTrimmed(row().codanulac), "130507");
    EXPECT_EQ(classlib::rightTrimmed(row().codprscrp), "130507");
    EXPECT_EQ(program.parameters().codanulac, "130507");
}

// Leaving with bad values does not hold the window open: it closes by whichever way was used, one
// message is shown, and the record ends with the values it had before, 20 and 2014. Good values
// are stored even on Escape.
TEST_F(ParamScreens, TheDiscountScreenChecksItsValuesOnEveryWayOut) {
    const auto authorise = [&] {
        storeParameters(
            program,
            [](shell::ParameterRecord& p) {
                p.autodesc = 1;
                p.porcenta = 20;
                p.anodscto = 2014;
            },
            true);
    };
    enum Way { Aceptar, Escape, CloseBox };
    // With a working year of 2015, 150 percent, year 2016 and 0 percent are each refused on a
    // different way out. 15.5 with 2015 passes through Escape, and choosing option 2 stores 2, 0,
    // 0.
    struct Case {
        int choice;
        const char *porcentaje, *anio;
        Way way;
        shell::ParameterRecord expected;
        bool refused;
    };
    auto record = [](double a, double p, double y) {
        shell::ParameterRecord r;
        r.autodesc = a;
        r.porcenta = p;
        r.anodscto = y;
        return r;
    };
    const Case cases[] = {
        {1, "150", "2014", Escape, record(1, 20, 2014), true},
        {1, "10", "2016", Aceptar, record(1, 20, 2014), true},
        {1, "0", "2014", CloseBox, record(1, 20, 2014), true},
        {1, "15.5", "2015", Escape, record(1, 15.5, 2015), false},
        {2, "", "", Aceptar, record(2, 0, 0), false},
    };
    for (const Case& c : cases) {
        // Puts the record back to 1, 20, 2014 before each case, so a case that stores its values
        // cannot colour the next one.
        authorise();
        ui.clear();
        ui::FrmAudes s(services());
        EXPECT_TRUE(s.porcentaje()->isEnabled());
        EXPECT_EQ(program.number("G_AñoDescuento"), 2014);
        s.autoriza().option(c.choice)->click();
        // Option 2 disables the percentage box and sets both texts to "0" at the click, so this
        // case leaves the boxes as they are and Aceptar stores those zeros.
        if (c.choice == 2) {
            EXPECT_FALSE(s.porcentaje()->isEnabled());
            EXPECT_EQ(s.porcentaje()->text(), "0");
            EXPECT_EQ(s.anio()->text(), "0");
        } else {
            s.porcentaje()->setText(c.porcentaje);
            s.anio()->setText(c.anio);
        }
        // A window that was not shown is already invisible, so without this the isVisible check
        // after leaving would prove nothing.
        s.show();
        if (c.way == Aceptar) button(&s, "cmdAceptar")->click();
        if (c.way == Escape) key(&s, Qt::Key_Escape);
        if (c.way == CloseBox) s.close();
        EXPECT_FALSE(s.isVisible());
        const shell::ParameterRecord r = row();
        EXPECT_EQ(r.autodesc, c.expected.autodesc) << c.porcentaje;
        EXPECT_EQ(r.porcenta, c.expected.porcenta) << c.porcentaje;
        EXPECT_EQ(r.anodscto, c.expected.anodscto) << c.porcentaje;
        EXPECT_EQ(program.parameters().porcenta, c.expected.porcenta) << c.porcentaje;
        if (c.refused) {
            // Exactly one message: the check must not report twice when a button or key leads on
            // to closing the window.
            ASSERT_EQ(ui.messages().size(), 1u) << c.porcentaje;
            EXPECT_EQ(ui.lastMessage().text, "El Porcentaje y/o el Año NO es Válido");
            EXPECT_FALSE(ui.lastMessage().title);
            EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
        } else {
            EXPECT_TRUE(ui.messages().empty()) << c.porcentaje;
        }
    }
    ui::FrmAudes off(services());  // "No" stored: both boxes disabled
    EXPECT_FALSE(off.porcentaje()->isEnabled());
    EXPECT_FALSE(off.anio()->isEnabled());
}

// The same steps for both switches: the click writes the row at once, and Cancelar neither undoes
// it nor applies it to the run.
TEST_F(ParamScreens, TheSwitchesApplyTheirChoiceOnlyOnAceptar) {
    struct Case {
        ui::FrmSwitch* (*make)(const classlib::ui::Services&, QWidget*);
        const char* caption;
        // A pointer to member lets one loop read the right field, both from the stored row and
        // from the program's copy of the record.
        double shell::ParameterRecord::*field;
        const char* global;
        int change;
    } cases[] = {
        {ui::makeFrmValidar, "Validar", &shell::ParameterRecord::validar, "g_validar", 2},
        {ui::makeFrmSobta, "Calcula interés sobretasa ambiental", &shell::ParameterRecord::sobta,
         "g_sobta", 2},
    };
    for (const Case& c : cases) {
        // Built directly with a null parent and not through the registry, so the unique_ptr is the
        // sole owner.
        std::unique_ptr<ui::FrmSwitch> s(c.make(services(), nullptr));
        EXPECT_EQ(s->windowTitle(), c.caption);
        EXPECT_FALSE(s->isModal());
        EXPECT_EQ(s->option().value(), 1);
        s->option().option(c.change)->click();
        button(s.get(), "cmdCancelar")->click();
        EXPECT_EQ(row().*c.field, c.change) << c.caption;  // the click stays in the row
        EXPECT_EQ(global(c.global), 1) << c.caption;       // the run keeps its value

        // The new screen starts from the stored row, 2, and not from the running value, still 1.
        // Aceptar without a click is then enough to bring the run into line.
        s.reset(c.make(services(), nullptr));
        EXPECT_EQ(s->option().value(), c.change);
        button(s.get(), "cmdAceptar")->click();
        EXPECT_EQ(global(c.global), c.change) << c.caption;
        EXPECT_EQ(program.parameters().*c.field, c.change) << c.caption;
    }
}

// Of the two years in the table the screen takes 2015, the fixture's g_periodo. Saving is refused
// only while all three boxes are blank; one number is enough, and the 2014 row must come out
// unchanged.
TEST_F(ParamScreens, TheFirstNumbersScreenShowsTheYearAndSavesOrStaysOpen) {
    makeTable(data(), "IPCONSEC",
              {{"2014", "IP000900", "IP000900", "IP000900"},
               {"2015", "IP000010", "IP000020", "IP000030"}});
    ui::FrmConse s(services());
    EXPECT_EQ(s.windowTitle(), "Parametrización de Consecutivos");
    EXPECT_EQ(s.factura()->text(), "IP000010");
    EXPECT_EQ(s.ingreso()->text(), "IP000030");
    EXPECT_EQ(s.factura()->maxLength(), 8);
    s.factura()->clear();
    s.nota()->clear();
    s.ingreso()->clear();
    button(&s, "cmdGuardar")->click();
    EXPECT_NE(s.result(), QDialog::Accepted);
    EXPECT_EQ(ui.lastMessage().text, "No definió los números para consecutivos");
    s.ingreso()->setText("IP000001");
    button(&s, "cmdGuardar")->click();
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(column(data(), "IPCONSEC", "numin"),
              (std::vector<std::string>{"IP000900", "IP000001"}));
    // IPCONSE is a different table from IPCONSEC above, although the names differ by one letter.
    // Saving leaves one live row in it, with state "E".
    EXPECT_EQ(column(data(), "IPCONSE", "estado"), std::vector<std::string>{"E"});
}

// Grid and calendar follow each other: a clicked day goes into the current row, and moving to a
// row selects its date in the calendar.
TEST_F(ParamScreens, ADayPickedInTheCalendarIsTheCurrentInstalmentsDueDate) {
    ui::FrmFecVen s(services());
    EXPECT_EQ(s.windowTitle(), "Fechas de Vencimiento para la Liquidación");
    QAbstractItemModel* m = s.grid()->model();
    ASSERT_EQ(m->rowCount(), 12);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "No. Cuota");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Fecha de Vencimiento");
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(s.calendar()->selectedDate(), QDate(2015, 3, 10));  // the working date
    s.grid()->setCurrentIndex(m->index(2, 1));
    // Emitted by hand because setting the selected date from code does not raise clicked, the
    // signal a user's pick gives.
    emit s.calendar()->clicked(QDate(2015, 4, 30));
    EXPECT_EQ(m->index(2, 1).data().toString(), "30/04/2015");
    s.grid()->setCurrentIndex(m->index(0, 1));
    EXPECT_TRUE(m->setData(m->index(0, 1), "31/01/2015", Qt::EditRole));
    s.grid()->setCurrentIndex(m->index(2, 1));
    EXPECT_EQ(s.calendar()->selectedDate(), QDate(2015, 4, 30));
    auto t = openShared(data(), "IPFCHVEN");
    // Records count from 1 and grid rows from 0, so grid row 2, the third instalment, is record 3.
    EXPECT_EQ(t->get(3, 1).date(), xbase::Date::fromYmd(2015, 4, 30));
    EXPECT_EQ(t->get(1, 1).date(), xbase::Date::fromYmd(2015, 1, 31));
}

// Takes an account code in three ways: through the cell's editor, through typedCode and through
// the look-up. Typed summary accounts and unknown codes are refused.
TEST_F(ParamScreens, TheCashBoxGridTestsTypedCodesAndTakesBankAccountsFromTheLookup) {
    makeTable(data(), "IPEBADE", {{"FE", "130507", "CAJA PRINCIPAL", "", true}});
    ui::FrmEbade s(services());
    EXPECT_EQ(s.windowTitle(), "Entidades Bancarias para Depósito");
    QAbstractItemModel* m = s.grid()->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "Recibo");
    EXPECT_EQ(m->index(0, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    for (const char* tip :
         {"Primero", "Anterior", "Siguiente", "Ultimo", "Nuevo", "Eliminar", "Guardar\\Salir"})
        EXPECT_NE(s.button(tip), nullptr) << tip;

    s.button("Nuevo")->click();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(s.grid()->currentIndex(), m->index(1, 1));
    // A code typed into the cell and committed as the cell is left.
    QLineEdit* editor = s.grid()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("1305.");
    // Raises the delegate's own commitData signal, so the text takes the route it takes when the
    // user leaves the cell. The refused "1305." must leave the cell empty.
    QMetaObject::invokeMethod(s.grid()->itemDelegateForColumn(1), "commitData",
                              Q_ARG(QWidget*, editor));
    EXPECT_EQ(ui.lastMessage().text, "¡Ha seleccionado una Cuenta Mayor!");
    EXPECT_EQ(m->index(1, 1).data().toString(), "");
    EXPECT_FALSE(s.typedCode(1, "999"));
    EXPECT_EQ(ui.lastMessage().text, "El Código no Existe");
    EXPECT_TRUE(s.typedCode(1, "130507"));
    EXPECT_EQ(m->index(1, 1).data().toString(), "130507");

    script = [&](QDialog& d) {
        auto* f = qobject_cast<classlib::ui::FrmF4Mae*>(&d);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->grid()->model()->rowCount(), 1);  // the bank accounts alone
        f->grid()->setCurrentIndex(f->grid()->model()->index(0, 0));
        f->aceptar();
    };
    // The script is already set, so the look-up runs to its end inside this call. It fills two
    // cells from the chart, the code and the name beside it, replacing the 130507 typed before.
    s.lookup(1);
    EXPECT_EQ(m->index(1, 1).data().toString(), "111005");
    EXPECT_EQ(m->index(1, 2).data().toString(), "BANCO NORTE");

    // A name typed into its cell fits the field.
    std::unique_ptr<QWidget> nameEditor(s.grid()->itemDelegateForColumn(2)->createEditor(
        s.grid()->viewport(), QStyleOptionViewItem(), m->index(1, 2)));
    ASSERT_NE(qobject_cast<QLineEdit*>(nameEditor.get()), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(nameEditor.get())->maxLength(), 60);

    // "Eliminar" acts on the current row, so the first row is made current. The FE row goes and
    // the new one, 111005, remains.
    s.move(0);
    s.button("Eliminar")->click();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(column(data(), "IPEBADE", "codigo"), std::vector<std::string>{"111005"});
}

// Without a price the screen can be built but reports itself not ready, after a message. With one,
// Aceptar writes four fields of the parameter record.
TEST_F(ParamScreens, TheCertificateScreenNeedsAPriceAndStoresItsFourValues) {
    {
        ui::FrmConseSalvo s(services());
        EXPECT_FALSE(s.ready());
        EXPECT_EQ(ui.lastMessage().text,
                  "Debe Crear o Llenar El Concepto de Paz y Salvo (PAZSA) "
                  "Con Su Respectivo Valor");
        EXPECT_FALSE(ui.lastMessage().title);
        EXPECT_EQ(column(data(), "IPCONSEP", "numerocon"), std::vector<std::string>{"PZ000001"});
    }
    makePazsa({{"2015", "2015", "PAZ Y SALVO", 0.0, 12500.0}});
    ui::FrmConseSalvo s(services());
    ASSERT_TRUE(s.ready());
    EXPECT_EQ(s.windowTitle(), "Consecutivo Paz y Salvo");
    EXPECT_EQ(s.inicial()->text(), "PZ000001");
    EXPECT_EQ(s.valor()->text(), "12,500.00");
    EXPECT_EQ(s.presentacion()->text(), "PZ000001");
    EXPECT_EQ(s.imprimir().value(), 1);
    // The price is shown but not edited here; a mouse press on its box only brings a message
    // saying where to change it.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.valor(), &click);
    EXPECT_EQ(ui.lastMessage().text, "Para Editar Este Valor Ir a Devodu/Conceptos");
    EXPECT_EQ(ui.lastMessage().icon, Icon::Information);
    s.imprimir().option(2)->click();
    // One digit short: seven characters where the numbers have eight, so Aceptar refuses it and
    // the screen stays for a second try.
    s.presentacion()->setText("PZ00007");
    button(&s, "cmdAceptar")->click();
    EXPECT_NE(s.result(), QDialog::Accepted);
    s.presentacion()->setText("PZ000007");
    s.actual()->setText("PZ000009");
    button(&s, "cmdAceptar")->click();
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(row().intepaz, 2);
    // The presentation number is stored as a number, so "PZ000007" becomes 7, while the current
    // number keeps its whole text, "PZ000009". The price shown as 12,500.00 is stored as 12500.
    EXPECT_EQ(row().pazsalvo, 7);
    EXPECT_EQ(row().pazval, 12500);
    EXPECT_EQ(classlib::rightTrimmed(row().estapaz), "PZ000009");
}

// A trailing comma decides what the look-up does: "IMPRE," becomes "IMPRE,BOMBE", while "IMPRE"
// without a comma is replaced by "BOMBE".
TEST_F(ParamScreens, TheConceptsScreenAppendsAfterACommaAndStoresItsFile) {
    const auto pick = [&](int r) {
        // The row is captured by value because the script runs after pick has returned, when its
        // parameter no longer exists.
        script = [&, r](QDialog& d) {
            auto* f = qobject_cast<classlib::ui::FrmF4Con*>(&d);
            ASSERT_NE(f, nullptr);
            f->grid()->setCurrentIndex(f->grid()->model()->index(r, 0));
            f->choose();
        };
    };
    {
        ui::FrmConceptos s(services());
        EXPECT_EQ(s.text1()->text(), "");  // no file yet
        s.text1()->setText("IMPRE,");
        pick(2);
        key(s.text1(), Qt::Key_F4);
        EXPECT_EQ(s.text1()->text(), "IMPRE,BOMBE");
        s.text1()->setText("IMPRE");
        key(s.text1(), Qt::Key_F4);
        EXPECT_EQ(s.text1()->text(), "BOMBE");
        // Cancelar creates no file. The screen object outlives its closing, so the test goes on to
        // fill it again and accept.
        button(&s, "cmdCancelar")->click();
        EXPECT_FALSE(shell::AuxiConcepto::exists(data()));
        s.text1()->setText("IMPRE,SOBTA");
        button(&s, "cmdAceptar")->click();
    }
    EXPECT_FALSE(services().protocol().f4concepto());
    EXPECT_EQ(shell::AuxiConcepto::load(data()).AUXCONCEP, "IMPRE,SOBTA");
    ui::FrmConceptos again(services());
    EXPECT_EQ(again.text1()->text(), "IMPRE,SOBTA");
}

// Each way out tried here leaves a file, but only Aceptar takes the typed name. After Cancelar the
// file holds the single blank read at opening, and after Escape it still holds RECIBOTARMEL1, not
// OTRO.
TEST_F(ParamScreens, TheReceiptProgramIsSavedOnEveryClose) {
    {
        ui::FrmFacturaTexto s(services());
        EXPECT_EQ(s.windowTitle(), "Parametrizar Factura de Pago y/o Impresion");
        EXPECT_EQ(s.text1()->text(), "");
        s.text1()->setText("RECIBOVIRALA");
        button(&s, "cmdCancelar")->click();
    }
    ASSERT_TRUE(shell::NomFact::exists(data()));  // created with the blank name read
    EXPECT_EQ(shell::NomFact::load(data()).g_nomfact, " ");
    {
        ui::FrmFacturaTexto s(services());
        s.text1()->setText("RECIBOTARMEL1");
        button(&s, "cmdAceptar")->click();
    }
    EXPECT_EQ(program.text("g_nomfact"), "RECIBOTARMEL1");
    EXPECT_EQ(shell::NomFact::load(data()).g_nomfact, "RECIBOTARMEL1");
    ui::FrmFacturaTexto s(services());
    EXPECT_EQ(s.text1()->text(), "RECIBOTARMEL1");
    s.text1()->setText("OTRO");
    key(&s, Qt::Key_Escape);
    EXPECT_EQ(shell::NomFact::load(data()).g_nomfact, "RECIBOTARMEL1");
}

// Follows one layout through browsing, editing, adding and closing. F4 works only while editing
// and writes into the column that asked for it.
TEST_F(ParamScreens, TheDistributionLayoutsAreEditedThroughTheRecordBar) {
    makeTable(data(), "IPDISTRI", {{"DISTRIBUCION", "IMPRE", "", "", "SOBTA,"}});
    int lookups = 0;
    int choice = 2;  // BOMBE
    script = [&](QDialog& d) {
        auto* f = qobject_cast<classlib::ui::FrmF4Con*>(&d);
        ASSERT_NE(f, nullptr);
        ++lookups;
        f->grid()->setCurrentIndex(f->grid()->model()->index(choice, 0));
        f->choose();
    };
    // Held by a plain pointer because the screen deletes itself on closing at the end of the test.
    auto* s = new ui::FrmRecibo(services());
    EXPECT_EQ(s->windowTitle(), "Parametrizar recibo");
    EXPECT_EQ(s->nombre()->text(), "DISTRIBUCION");
    EXPECT_EQ(s->column(4)->text(), "SOBTA,");
    EXPECT_TRUE(s->column(4)->isReadOnly());
    key(s->column(4), Qt::Key_F4);  // browsing: nothing
    EXPECT_EQ(lookups, 0);

    s->txtbtns()->button("cmdEdit")->click();
    EXPECT_FALSE(s->column(4)->isReadOnly());
    key(s->column(1), Qt::Key_F4);  // "IMPRE" holds no comma: replaced
    EXPECT_EQ(s->column(1)->text(), "BOMBE");
    // Row 0 of the look-up is IMPRE. Column 4 ends in a comma, so it grows to "SOBTA,IMPRE", and
    // column 1 must keep its BOMBE although it used the look-up just before.
    choice = 0;
    key(s->column(4), Qt::Key_F4);  // right after another column's look-up
    EXPECT_EQ(s->column(4)->text(), "SOBTA,IMPRE");
    EXPECT_EQ(s->column(1)->text(), "BOMBE");
    // The same cmdAdd button saves while a record is being edited or added and starts a new one
    // while browsing.
    s->txtbtns()->button("cmdAdd")->click();  // "Grabar"
    EXPECT_FALSE(s->bar().editMode());
    EXPECT_EQ(column(data(), "IPDISTRI", "col1"), std::vector<std::string>{"BOMBE"});
    EXPECT_EQ(column(data(), "IPDISTRI", "col4"), std::vector<std::string>{"SOBTA,IMPRE"});

    // Escape while editing abandons the edit; while browsing it closes the screen.
    s->txtbtns()->button("cmdEdit")->click();
    s->nombre()->setText("OTRO");
    key(s, Qt::Key_Escape);
    EXPECT_FALSE(s->bar().editMode());
    EXPECT_EQ(s->nombre()->text(), "DISTRIBUCION");

    s->txtbtns()->button("cmdAdd")->click();  // "Nuevo"
    EXPECT_TRUE(s->bar().addMode());
    s->nombre()->setText("SEGUNDO");
    s->column(9)->setText("INIMPRE");
    s->txtbtns()->button("cmdAdd")->click();
    EXPECT_EQ(column(data(), "IPDISTRI", "nombre"),
              (std::vector<std::string>{"DISTRIBUCION", "SEGUNDO"}));
    EXPECT_EQ(column(data(), "IPDISTRI", "col9"), (std::vector<std::string>{"", "INIMPRE"}));

    s->setAttribute(Qt::WA_DeleteOnClose);
    s->show();
    QPointer<QWidget> alive(s);
    key(s, Qt::Key_Escape);
    // Deletion on close is deferred to the event loop, which is not running in a test, so the
    // pending delete is delivered by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

}  // namespace reg::testing
