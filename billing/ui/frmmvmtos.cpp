/*
 * Bills one property at a time. A code and year go through validateProperty() to billing_.pick(),
 * and showProperty() and showLines() then redraw the labels and the grid from whatever billing_
 * holds. guardar() passes the year, the issue date and a callback that asks for the instalments'
 * due dates. The strings validated_ and refused_ remember the last code and year checked, so
 * moving between boxes does not repeat a check, and escapo_ switches checking off while the screen
 * is being left with Esc.
 */
#include "billing/ui/frmmvmtos.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "classlib/property_lookup.h"
#include "classlib/ui/dialogs.h"
#include "classlib/ui/idcf4.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "shell/program.h"
#include "xbase/number.h"

namespace billing::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString money(double v) {
    return "$" + q(xbase::formatAmount(v, 0));
}

// Esc in any box of the instalments dialog closes it without copying a date.
class EscCancels : public QObject {
  public:
    // Being a child of the dialog, the filter is destroyed along with it.
    explicit EscCancels(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            dialog_->reject();
            // The key stops here, so the box does not handle Esc as well.
            return true;
        }
        return false;
    }

  private:
    QDialog* dialog_;
};

}  // namespace

FrmMvmtos::FrmMvmtos(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services), billing_(services.program) {
    setObjectName("frmmvmtos");
    setWindowTitle("Liquidación Impuesto Predial");
    setModal(false);
    auto* grid = new QGridLayout(this);
    int row = 0;
    // The row is captured by reference, so raising it between calls moves the next pair down.
    // Column 0 or 2 puts two pairs side by side.
    auto label = [&](const char* text, QWidget* w, int col = 0) {
        grid->addWidget(new QLabel(text, this), row, col);
        grid->addWidget(w, row, col + 1);
    };
    year_ = new QLineEdit(this);
    year_->setObjectName("Text1");
    year_->setText(q(services_.program.text("g_periodo")));
    emision_ = new desk::DateBox(this);
    emision_->setObjectName("Text2");
    // The program's g_fecha is preferred, and today's date is used when it is empty.
    emision_->setDate(services_.program.date("g_fecha").empty()
                          ? services_.program.now().date
                          : services_.program.date("g_fecha"));
    idcf4_ = new classlib::ui::Idcf4(services_, this);
    idcf4_->setObjectName("Idcf41");
    idcf4_->onLeave = [this](classlib::ui::Idcf4& box) {
        // Code and year are joined into one key, such as "123|2024", so changing either of them
        // makes the key differ and brings a new check.
        const QString key = box.text().trimmed() + "|" + year_->text();
        // What was accepted, or refused and left as it was (on the way to the year box to
        // correct it), is not checked again; a change of code or year is.
        if (escapo_ || box.text().trimmed().isEmpty() || key == validated_ || key == refused_)
            return true;
        return validateProperty();
    };
    label("Año a  liquidar", year_);
    label("Emision", emision_, 2);
    ++row;
    label("Número del Predio", idcf4_);
    ++row;
    row = addPropertyData(grid, row);
    ++row;
    grid_ = new QTableWidget(0, 3, this);
    grid_->setObjectName("Grid1");
    grid_->setHorizontalHeaderLabels({"Renglón", "Actividad", "Contribuyente"});
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setMinimumSize(640, 220);
    grid->addWidget(grid_, row++, 0, 1, 4);
    salir_ = new QPushButton("Salir", this);
    salir_->setObjectName("Salir");
    salir_->setToolTip("Salir");
    guardar_ = new QPushButton("Guardar", this);
    guardar_->setObjectName("Guardar");
    guardar_->setToolTip("Guardar");
    // showLines() turns this on once billing_ says there is something to save.
    guardar_->setEnabled(false);
    grid->addWidget(guardar_, row, 2);
    grid->addWidget(salir_, row, 3);
    connect(salir_, &QPushButton::clicked, this, &QDialog::close);
    connect(guardar_, &QPushButton::clicked, this, &FrmMvmtos::guardar);
    // The filter catches Esc in all three boxes, and F4 and Enter in the property box.
    for (QWidget* w : {static_cast<QWidget*>(year_), static_cast<QWidget*>(emision_),
                       static_cast<QWidget*>(idcf4_)})
        w->installEventFilter(this);
    services_.protocol().setF4de(std::string(classlib::property_purpose::Liquidacion));
    desk::enterMovesOn(this);
    year_->setFocus();
}

// The property's data, two captions and values a row from `row`; the row after them.
int FrmMvmtos::addPropertyData(QGridLayout* grid, int row) {
    // The order must match the list of values in showProperty(), which are placed by position. A
    // caption added here needs its value there too, or the loop reads past the end of that list.
    const char* captions[] = {"Cuenta",
                              "Codigo de Barras",
                              "Estrato",
                              "Tipo de Predio",
                              "Dirección del Predio",
                              "Zona",
                              "Sector",
                              "Cuotas",
                              "Número de Identifiación",
                              "Nombres del Contribuyente",
                              "Apellidos del Contribuyente",
                              "Clase",
                              "Identificación",
                              "Avaluo Actual"};
    int col = 0;
    for (const char* c : captions) {
        auto* value = new QLabel(this);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(160);
        // The size is read before the pair is added, so the names run from lbl1 to lbl14.
        value->setObjectName(QString("lbl") + QString::number(data_.size() + 1));
        auto* cap = new QLabel(c, this);
        grid->addWidget(cap, row, col);
        grid->addWidget(value, row, col + 1);
        data_.emplace_back(cap, value);
        col += 2;
        // Two pairs fill a row, so the 14 captions take seven rows: starting at row 2, it returns
        // 9. An odd number of captions would return the row still half filled.
        if (col == 4) {
            col = 0;
            ++row;
        }
    }
    return row;
}

FrmMvmtos::~FrmMvmtos() = default;

void FrmMvmtos::done(int r) {
    // Removes the screen's entry however it closes, since close(), accept() and reject() all
    // arrive here.
    services_.screens.remove("frmmvmtos");
    QDialog::done(r);
}

void FrmMvmtos::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool FrmMvmtos::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            // Set before close(), because closing takes the focus from the box and its onLeave
            // would otherwise check the code on the way out.
            if (o == idcf4_) escapo_ = true;
            close();
            return true;
        }
        // F4 opens the look-up at any time, Enter only while the box is empty.
        if (o == idcf4_ &&
            (k->key() == Qt::Key_F4 || ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                                        idcf4_->text().trimmed().isEmpty()))) {
            lookUp();
            return true;
        }
        if (o == idcf4_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // The focus moves here only if the check allows it, and the key is consumed either way
            // so that it is not acted on twice.
            if (validateProperty()) focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void FrmMvmtos::lookUp() {
    // The purpose is set again before each look-up, because other screens set one of their own.
    services_.protocol().setF4de(std::string(classlib::property_purpose::Liquidacion));
    idcf4_->openLookup();
    if (!idcf4_->text().trimmed().isEmpty()) validateProperty();
}

// Runs the check and redraws the screen. The result says whether the focus may leave the box, not
// whether the property was accepted: a refusal that the year could cure also returns true.
bool FrmMvmtos::validateProperty() {
    if (idcf4_->f4() || escapo_) return true;
    QString code = idcf4_->text().trimmed();
    // The property shown before is not the one being checked: nothing of it stays on screen
    // while a refusal is up.
    validated_.clear();
    refused_.clear();
    billing_.clearShown();
    showProperty();
    showLines();
    auto r = billing_.pick(code.toStdString(), year_->text().toStdString());
    bool keep = true;
    switch (r) {
        case IndividualBilling::Pick::Unknown:
        case IndividualBilling::Pick::Inactive:
            // Neither key is stored for these two, so leaving the box with the same code checks it
            // again.
            idcf4_->setFocus();
            idcf4_->selectAll();
            keep = false;
            break;
        case IndividualBilling::Pick::Billed:
            // The emptied box is ready for another code, and onLeave lets an empty box go
            // unchecked.
            idcf4_->clear();
            break;
        case IndividualBilling::Pick::Liquidated:
            // Only what was accepted counts as checked; a refused text is checked again once
            // its code or year has changed.
            validated_ = code + "|" + year_->text();
            break;
        default:
            // Remembering the refused key lets the user walk to the year box without meeting the
            // same refusal again. Since the result stays true, the focus is free to go.
            refused_ = code + "|" + year_->text();
            break;
    }
    // The earlier redraw blanked the screen; this one shows what pick() has loaded, if anything.
    showProperty();
    showLines();
    return keep;
}

void FrmMvmtos::showProperty() {
    const auto& p = billing_.property();
    // One empty text per label, so without a property all the labels are blanked.
    std::vector<QString> v(data_.size());
    if (p) {
        // The values follow the order of the captions in addPropertyData(). For the class and the
        // identity type, 2 selects "Rural" and "Nit", and any other number gives "Urbano" and "C.
        // C.".
        v = {q(p->cuentapre),
             q(p->cod_barras),
             q(p->estrato),
             q(p->tipo_pre),
             q(p->direccion),
             q(p->zona),
             q(p->sector),
             QString::number(p->cuotas),
             q(xbase::formatFixed(p->numero_ide, 0)),
             q(p->nombres),
             q(p->apellidos),
             p->clase_pre == 2 ? "Rural" : "Urbano",
             p->tipo_ident == 2 ? "Nit" : "C. C.",
             money(p->avaluo)};
    }
    for (size_t i = 0; i < data_.size(); ++i) data_[i].second->setText(v[i]);
}

void FrmMvmtos::showLines() {
    const auto& lines = billing_.lines();
    grid_->setRowCount(static_cast<int>(lines.size()));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const auto& l = lines[static_cast<size_t>(i)];
        QString cells[] = {QString::number(l.renglon), q(l.actividad), money(l.contribuye)};
        for (int c = 0; c < 3; ++c) {
            // The table owns the item once it is set and deletes the one it replaces, so redrawing
            // builds new items each time.
            auto* item = new QTableWidgetItem(cells[c]);
            if (c != 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Marked lines stand out in red on a grey background.
            item->setForeground(l.marcar ? QColor(255, 0, 0) : QColor(0, 0, 0));
            item->setBackground(l.marcar ? QColor(236, 233, 216) : QColor(255, 255, 255));
            grid_->setItem(i, c, item);
        }
    }
    // Each redraw also brings the button in line with billing_, so clearing, picking and saving
    // need no code of their own for it.
    guardar_->setEnabled(billing_.canGuardar());
}

// Shows a modal window with one due date per instalment. It returns the dates as typed, in
// instalment order, or nullopt when the window closes without a valid Aceptar.
std::optional<std::vector<std::string>> FrmMvmtos::vencimientos(const DueDateRequest& r) {
    classlib::ui::MiForma1 form(services_, this);
    form.setObjectName("vencimientos");
    form.setWindowTitle(q(r.caption));
    QString today = q(desk::formatDate(services_.program.now().date));
    // One row per instalment: its label, its amount, " Vence :" and its due-date box.
    int y = 10;
    // The running y places everything. With three instalments the rows sit at 10, 38 and 66, the
    // two framed lines at 94 and 122, the buttons at 154, and the window is 190 high.
    for (int i = 1; i <= r.cuotas; ++i, y += 28) {
        QString n = QString::number(i);
        auto* label = form.add<classlib::ui::MiLabel>("label" + n);
        label->setText((i < 10 ? "  " : "") + n + "a. Cuota : ");
        label->setGeometry(10, y, 90, 22);
        auto* amount = form.add<classlib::ui::MiTextBox>("caja" + n);
        amount->setText(q(xbase::formatAmount(r.cuota, 0)));
        amount->setReadOnly(true);
        amount->setGeometry(100, y, 110, 22);
        auto* vence = form.add<classlib::ui::MiLabel>("vence" + n);
        vence->setText(" Vence :");
        vence->setGeometry(215, y, 60, 22);
        auto* box = form.add<classlib::ui::MiTextBox>("cajab" + n);
        // The mask accepts digits only but knows no calendar, so 45/13/2024 can be typed; the
        // Aceptar handler tests each date.
        box->setInputMask("99/99/9999");
        box->setText(today);
        box->setGeometry(275, y, 100, 22);
    }
    auto framed = [&](const QString& name, const QString& text) {
        auto* l = form.add<classlib::ui::MiLabel>(name);
        l->setText(text);
        l->setFrameShape(QFrame::Box);
        l->setAutoFillBackground(true);
        l->setStyleSheet("background: white");
        l->setGeometry(10, y, 365, 22);
        y += 28;
    };
    framed("lblfactura", "Factura No.                 : " + q(r.numero));
    framed("lblcompro", "Comprobante No.     : " + q(r.comproba));
    auto* ok = form.add<classlib::ui::Boton1>("boton1");
    ok->setText("Aceptar");
    ok->setGeometry(90, y + 4, 100, 26);
    auto* cancel = form.add<classlib::ui::Boton2>("boton2");
    cancel->setText("Cancelar");
    cancel->setGeometry(200, y + 4, 100, 26);
    form.setFixedSize(390, y + 40);
    auto* esc = new EscCancels(&form);
    // A key goes first to the box that has the focus, so the filter is put on each line edit of
    // the form, read-only amounts included.
    for (QLineEdit* box : form.findChildren<QLineEdit*>()) box->installEventFilter(esc);
    // "Aceptar" keeps the window open on a due date that is not a date.
    bool accepted = false;
    std::vector<std::string> dates;
    // Drops whatever the button was already connected to, leaving the handler below to decide when
    // the form closes.
    ok->disconnect();
    QObject::connect(ok, &QPushButton::clicked, &form, [&] {
        std::vector<std::string> typed;
        for (int i = 1; i <= r.cuotas; ++i) {
            std::string t = form.value("cajab" + QString::number(i)).toStdString();
            // The first bad date names its instalment, takes the focus and ends the attempt. Since
            // the list is built in a local, dates receives it only when it is complete.
            if (!parseDueDate(t)) {
                services_.ui.message({"La fecha de vencimiento de la cuota " + std::to_string(i) +
                                          " no es una fecha válida",
                                      shell::kTitle, shell::Icon::Stop});
                form.control("cajab" + QString::number(i))->setFocus();
                return;
            }
            typed.push_back(t);
        }
        dates = typed;
        accepted = true;
        form.close();
    });
    form.showModal();
    // Cancelar, Esc and the window's close button all leave accepted false.
    if (!accepted) return std::nullopt;
    return dates;
}

void FrmMvmtos::guardar() {
    // When dueDates is set it answers in place of the window; otherwise the callback opens
    // vencimientos().
    auto dialog =
        dueDates ? dueDates
                 : std::function<std::optional<std::vector<std::string>>(const DueDateRequest&)>(
                       [this](const DueDateRequest& r) { return vencimientos(r); });
    // Off while saving, so a second click cannot save twice; showLines() then sets it from
    // canGuardar().
    guardar_->setEnabled(false);
    billing_.guardar(year_->text().toStdString(), emision_->date(), dialog);
    showLines();
}

}  // namespace billing::ui
