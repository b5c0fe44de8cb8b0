/*
 * Edits the first numbers of three kinds of document for the period held in g_periodo. The
 * constructor reads them into three boxes, and guardar passes the boxes' text to saveFirstNumbers,
 * which reports whether it saved. Both steps run inside shell::guarded and take the period from
 * the program at that moment.
 */
#include "register/ui/frmconse.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "classlib/account_lookup.h"
#include "classlib/protocol.h"
#include "classlib/ui/frmf4mae.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "desk/table_model.h"
#include "platform/folders.h"
#include "register/table_rows.h"
#include "register/ui/param_widgets.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/tables.h"
#include "xbase/number.h"

namespace reg::ui {

FrmConse::FrmConse(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmconse");
    setWindowTitle("Parametrización de Consecutivos");
    setModal(true);
    // Stays empty if the read does not finish, and the boxes are then left blank.
    std::optional<FirstNumbers> stored;
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPCONSEC"}, [&] {
        stored =
            readFirstNumbers(services_.program.dataFolder(), services_.program.text("g_periodo"));
    });
    const char* captions[] = {"Primer Número de Factura", "Primer Número Nota de Contabilidad",
                              "Primer Número de Comprobante de Ingreso"};
    auto* form = new QFormLayout;
    // Captions, boxes and stored fields are matched by position: 0 is numfc, 1 is numnc and 2 is
    // numin, in boxes named Text1 to Text3. A change of order has to be made in all of them.
    for (int i = 0; i < 3; ++i) {
        boxes_[i] = new desk::TextBox(this);
        boxes_[i]->setObjectName(QString("Text%1").arg(i + 1));
        boxes_[i]->setMaxLength(kFirstNumberWidth);
        form->addRow(captions[i], boxes_[i]);
    }
    if (stored) {
        boxes_[0]->setText(qs(stored->numfc));
        boxes_[1]->setText(qs(stored->numnc));
        boxes_[2]->setText(qs(stored->numin));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Guardar", "cmdGuardar"), &QPushButton::clicked, this,
            &FrmConse::guardar);
    desk::enterMovesOn(this);
}

void FrmConse::guardar() {
    // Starts as false so that an error inside the guarded step and a refusal by saveFirstNumbers
    // end alike: the dialog stays open with the typed numbers.
    bool saved = false;
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPCONSEC"}, [&] {
        saved =
            saveFirstNumbers(services_.program.dataFolder(), services_.program.text("g_periodo"),
                             {factura()->text().toStdString(), nota()->text().toStdString(),
                              ingreso()->text().toStdString()},
                             services_.ui);
    });
    if (saved) accept();
}

}  // namespace reg::ui
