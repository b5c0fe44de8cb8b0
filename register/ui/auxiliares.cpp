/*
 * Edits the auxiliary field settings and applies them to the register window. The dialog loads the
 * stored fields into rows of editors and writes them all back only once every row passes the
 * checks. The register side reads the same settings afresh when its page is activated and when a
 * look-up runs, so the two share the settings file and no memory. A key filter on the boxes turns
 * F4 into a look-up, whose choice goes back into the box.
 */
#include "register/ui/auxiliares.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "classlib/pick_list.h"
#include "classlib/targets.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/list_model.h"
#include "register/ui/frmf4aux.h"
#include "register/ui/frmfichas.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace reg::ui {

namespace {

// The explicit size lets the view lack a terminating null; the text is taken as UTF-8.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Boxes are found by object name, txtaux_1 for n = 1; the cast gives null for anything but a line
// edit, so callers must allow for null.
QLineEdit* auxBox(FrmFichas& fichas, int n) {
    return qobject_cast<QLineEdit*>(fichas.control(QString("txtaux_%1").arg(n)));
}

// The label beside a box of a form layout.
QLabel* labelOf(QLineEdit* box) {
    if (!box || !box->parentWidget()) return nullptr;
    auto* form = qobject_cast<QFormLayout*>(box->parentWidget()->layout());
    return form ? qobject_cast<QLabel*>(form->labelForField(box)) : nullptr;
}

// F4 in the auxiliary boxes of one register window.
class AuxKeys : public QObject {
  public:
    // The window is the parent and deletes this filter with itself, so the reference to it stays
    // valid while keys arrive.
    AuxKeys(const classlib::ui::Services& services, FrmFichas& fichas)
        : QObject(&fichas), services_(services), fichas_(fichas) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_F4)
            return false;
        for (int n = 1; n <= kAuxFields; ++n)
            if (watched == auxBox(fichas_, n)) {
                auxiliaryLookup(services_, fichas_, n);
                // F4 is swallowed even when the look-up offers nothing.
                return true;
            }
        return false;
    }

  private:
    classlib::ui::Services services_;
    FrmFichas& fichas_;
};

}  // namespace

Auxiliares::Auxiliares(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, classlib::ui::lookupFlags(true)), services_(services) {
    setObjectName("auxiliares");
    setWindowTitle("Campos Auxiliares");
    setModal(true);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Nombre", this), 0, 1);
    grid->addWidget(new QLabel("Tamaño", this), 0, 2);
    grid->addWidget(new QLabel("Concepto para F4", this), 0, 3);
    const AuxFields stored = readAuxFields(services.program.dataFolder());
    // Row 0 holds the headings, so field i sits in grid row i + 1 and carries that 1-based number
    // in its object names.
    for (int i = 0; i < kAuxFields; ++i) {
        grid->addWidget(new QLabel(QString("Auxiliar %1").arg(i + 1), this), i + 1, 0);
        captions_[size_t(i)] = new QLineEdit(q(stored[size_t(i)].caption), this);
        captions_[size_t(i)]->setObjectName(QString("txtNombre%1").arg(i + 1));
        widths_[size_t(i)] = new QSpinBox(this);
        widths_[size_t(i)]->setObjectName(QString("spnTamano%1").arg(i + 1));
        // The range still lets in widths that the rule refuses, such as 10; the message on leaving
        // and the check in aceptar enforce the rule. A stored width above 2000 shows as 2000.
        widths_[size_t(i)]->setRange(0, 2000);
        widths_[size_t(i)]->setValue(stored[size_t(i)].width);
        widths_[size_t(i)]->installEventFilter(this);
        suffixes_[size_t(i)] = new QLineEdit(q(stored[size_t(i)].suffix), this);
        suffixes_[size_t(i)]->setObjectName(QString("txtConcepto%1").arg(i + 1));
        suffixes_[size_t(i)]->setMaxLength(8);
        grid->addWidget(captions_[size_t(i)], i + 1, 1);
        grid->addWidget(widths_[size_t(i)], i + 1, 2);
        grid->addWidget(suffixes_[size_t(i)], i + 1, 3);
    }
    auto* ok = new QPushButton("Aceptar", this);
    ok->setObjectName("cmdAceptar");
    auto* cancel = new QPushButton("Cancelar", this);
    cancel->setObjectName("cmdCancelar");
    connect(ok, &QPushButton::clicked, this, &Auxiliares::aceptar);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

AuxFields Auxiliares::shown() const {
    AuxFields out;
    for (int i = 0; i < kAuxFields; ++i) {
        out[size_t(i)].caption = captions_[size_t(i)]->text().toStdString();
        out[size_t(i)].width = widths_[size_t(i)]->value();
        out[size_t(i)].suffix = suffixes_[size_t(i)]->text().toStdString();
    }
    return out;
}

// During construction later entries of widths_ are still null; comparing with the watched object
// first keeps them from being dereferenced.
bool Auxiliares::eventFilter(QObject* watched, QEvent* event) {
    // Leaving a width of 10 or less is refused; the focus stays on the spinner.
    if (event->type() == QEvent::FocusOut)
        for (QSpinBox* s : widths_)
            if (watched == s && !validAuxWidth(s->value())) {
                services_.ui.inform(std::string(aux_text::MayorA10), desk::kTitle,
                                    desk::Icon::None);
                s->setFocus();
                return false;
            }
    return QDialog::eventFilter(watched, event);
}

void Auxiliares::aceptar() {
    // One snapshot is both checked and written. Every row is checked, even with a blank caption,
    // and the first bad one gets the focus: a width of 10 in row 3 stops the save, rows 1 and 2
    // included.
    const AuxFields fields = shown();
    for (int i = 0; i < kAuxFields; ++i) {
        if (!validAuxWidth(fields[size_t(i)].width)) {
            services_.ui.inform(std::string(aux_text::MayorA10), desk::kTitle, desk::Icon::None);
            widths_[size_t(i)]->setFocus();
            return;
        }
        if (!validAuxSuffix(fields[size_t(i)].suffix)) {
            services_.ui.inform(std::string(aux_text::SufijoInvalido), desk::kTitle,
                                desk::Icon::Stop);
            suffixes_[size_t(i)]->setFocus();
            return;
        }
    }
    // The dialog closes only after a successful write; otherwise it stays open with the entries.
    if (shell::guarded(services_.program, {"Campos Auxiliares", "IPAMPAUX.MEM"},
                       [&] { writeAuxFields(services_.program.dataFolder(), fields); }))
        accept();
}

void showAuxiliares(const classlib::ui::Services& services, QWidget* parent) {
    Auxiliares screen(services, parent);
    services.showModal(screen);
}

void refreshAuxiliaryPage(FrmFichas& fichas, const std::filesystem::path& dataFolder) {
    AuxFields fields;
    try {
        fields = readAuxFields(dataFolder);
    } catch (const std::exception&) {
        // An unreadable settings file shows no field, as a missing one.
    }
    for (int n = 1; n <= kAuxFields; ++n) {
        QLineEdit* box = auxBox(fichas, n);
        QLabel* label = labelOf(box);
        const AuxField& f = fields[size_t(n - 1)];
        // The caption alone decides whether a field shows; its width and suffix do not count.
        const bool on = !f.caption.empty();
        if (label) {
            label->setText(on ? q(f.caption) : QString("Auxiliar %1").arg(n));
            label->setVisible(on);
        }
        if (box) {
            box->setVisible(on);
            if (on) box->setFixedWidth(f.width);
        }
    }
}

bool auxiliaryLookup(const classlib::ui::Services& services, FrmFichas& fichas, int n) {
    QLineEdit* box = auxBox(fichas, n);
    // The look-up writes into the box, so it runs only while the register is in edit mode.
    if (!box || !fichas.bar().editMode()) return false;
    AuxFields fields;
    if (!shell::guarded(services.program, {"Tablas Auxiliares", "IPAMPAUX.MEM"},
                        [&] { fields = readAuxFields(services.program.dataFolder()); }))
        return false;
    const std::string& suffix = fields[size_t(n - 1)].suffix;
    if (suffix.empty()) return false;
    classlib::ListRows rows;
    try {
        rows = auxLookupRows(services.program.dataFolder(), suffix);
    } catch (const classlib::LookupError& e) {
        services.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    FrmF4Aux window(std::move(rows), &fichas);
    services.showModal(window);
    // Cancelling, or accepting with an empty choice, leaves the text as it was.
    if (window.result() == QDialog::Accepted && !window.choice().empty()) {
        box->setText(q(window.choice()));
        // setText clears the modified flag, so it is set again to make the choice count as an edit
        // by hand.
        box->setModified(true);
    }
    box->setFocus();
    // True means the window was shown, even if it was cancelled.
    return true;
}

void installAuxiliaryPage(const classlib::ui::Services& services, FrmFichas& fichas) {
    // One filter serves all the boxes and works out the field number from the watched box.
    auto* keys = new AuxKeys(services, fichas);
    for (int n = 1; n <= kAuxFields; ++n) {
        QLineEdit* box = auxBox(fichas, n);
        if (!box) continue;
        box->installEventFilter(keys);
        box->setVisible(false);
        if (QLabel* label = labelOf(box)) {
            label->setText(QString("Auxiliar %1").arg(n));
            label->setVisible(false);
        }
    }
    QTabWidget* pages = fichas.pageframe();
    QWidget* page = fichas.control("Page3");
    // The folder is captured by value because the handler runs after this function has returned;
    // with fichas as the context object, the connection ends when the window is destroyed.
    const std::filesystem::path folder = services.program.dataFolder();
    QObject::connect(pages, &QTabWidget::currentChanged, &fichas, [&fichas, pages, page, folder] {
        if (pages->currentWidget() == page) refreshAuxiliaryPage(fichas, folder);
    });
}

}  // namespace reg::ui
