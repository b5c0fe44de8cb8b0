/*
 * Holds the pieces the parameter dialogs share: foot buttons, radio option groups, field limits,
 * and the reading and storing of the record. A dialog loads with currentRecord and saves with
 * storeRecord; both run their work under shell::guarded, labelled with the screen's title and the
 * table's name.
 */
#include "register/ui/param_widgets.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "desk/forms.h"
#include "platform/folders.h"
#include "register/general_params.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "xbase/table.h"

namespace reg::ui {

// The stretch comes first, so buttons added later gather at the right edge.
QHBoxLayout* footRow(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

OptionGroup::OptionGroup(QWidget* parent, const QString& title, const char* name,
                         const std::vector<std::pair<QString, int>>& options) {
    box = new QGroupBox(title, parent);
    box->setObjectName(name);
    buttons = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    int i = 1;
    for (const auto& [caption, value] : options) {
        auto* b = new QRadioButton(caption, box);
        // The name counts positions from 1, while the button's id in the group is the value to
        // store.
        b->setObjectName(QString("Option%1").arg(i++));
        buttons->addButton(b, value);
        layout->addWidget(b);
    }
}

void OptionGroup::setValue(double stored) {
    // The second test refuses fractions: with an option 1, a stored 1.5 finds button 1, but 1.0 is
    // not 1.5, so nothing ends up checked.
    if (QAbstractButton* b = buttons->button(int(stored)); b && double(int(stored)) == stored) {
        b->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // for the loop.
    buttons->setExclusive(false);
    for (QAbstractButton* b : buttons->buttons()) b->setChecked(false);
    buttons->setExclusive(true);
}

QRadioButton* OptionGroup::option(int value) const {
    return qobject_cast<QRadioButton*>(buttons->button(value));
}

QPushButton* footButton(QHBoxLayout* row, QWidget* parent, const QString& caption,
                        const char* name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

void limitToParameter(QLineEdit* box, const std::filesystem::path& dataFolder,
                      std::string_view field) {
    try {
        auto t = xbase::Table::open(platform::resolveInFolder(dataFolder, "IPPARAME.DBF"),
                                    xbase::OpenMode::ReadOnly);
        // A field the table does not have leaves the box unlimited.
        if (t->fieldIndex(field) >= 0) desk::limitToField(box, *t, field);
    } catch (const std::exception&) {
        // Without the table the store says what is wrong; the box stays as it is.
    }
}

bool isF4(QEvent* event) {
    // The type test comes first because the cast is valid only for a key event.
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4;
}

// Gives back what shell::guarded reports; the dialogs' "Aceptar" closes on true and stays open on
// false.
bool storeRecord(const classlib::ui::Services& s, const QString& screen,
                 const std::function<void(ParameterRecord&)>& change, bool apply) {
    return shell::guarded(s.program, {screen.toStdString(), "IPPARAME"},
                          [&] { storeParameters(s.program, change, apply); });
}

ParameterRecord currentRecord(const classlib::ui::Services& s, const QString& screen) {
    // Starts from the parameters the program holds, so a failed read still gives the dialog a
    // record to show.
    ParameterRecord p = s.program.parameters();
    shell::guarded(s.program, {screen.toStdString(), "IPPARAME"},
                   [&] { p = ParameterRecord::read(s.program.dataFolder()); });
    return p;
}

}  // namespace reg::ui
