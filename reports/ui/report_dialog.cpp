#include "reports/ui/report_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/boxes.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace reports::ui {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

ReportDialog::ReportDialog(const classlib::ui::Services& services, const char* name,
                           const char* caption, bool modal, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      services_(services),
      spreadsheet_(desktopSpreadsheet()),
      caption_(caption) {
    setObjectName(name);
    setWindowTitle(q(caption));
    setModal(modal);
    layout_ = new QVBoxLayout(this);
    form_ = new QGridLayout;
    layout_->addLayout(form_);
}

desk::TextBox* ReportDialog::textBox(const char* name, int length, bool upper) {
    auto* b = new desk::TextBox(this, upper);
    b->setObjectName(name);
    if (length > 0) b->setMaxLength(length);
    return b;
}

desk::DateBox* ReportDialog::dateBox(const char* name, xbase::Date value) {
    auto* b = new desk::DateBox(this);
    b->setObjectName(name);
    b->setDate(value);
    return b;
}

void ReportDialog::line(const char* caption, QWidget* w, QWidget* beside) {
    form_->addWidget(new QLabel(q(caption), this), row_, 0);
    form_->addWidget(w, row_, 1);
    if (beside) form_->addWidget(beside, row_, 2);
    ++row_;
}

QGroupBox* ReportDialog::optionGroup(const char* name, const char* caption,
                                     const std::vector<const char*>& options, QButtonGroup*& group,
                                     bool across) {
    auto* box = new QGroupBox(q(caption), this);
    box->setObjectName(name);
    group = new QButtonGroup(box);
    QBoxLayout* l = across ? static_cast<QBoxLayout*>(new QHBoxLayout(box))
                           : static_cast<QBoxLayout*>(new QVBoxLayout(box));
    for (size_t i = 0; i < options.size(); ++i) {
        auto* o = new QRadioButton(q(options[i]), box);
        o->setObjectName(QString("Option%1").arg(i + 1));
        group->addButton(o, int(i) + 1);
        l->addWidget(o);
    }
    group->button(1)->setChecked(true);
    return box;
}

QPushButton* ReportDialog::buttons(bool cancelar) {
    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Command1");
    aceptar->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(aceptar);
    if (cancelar) {
        auto* c = new QPushButton("Cancelar", this);
        c->setObjectName("Command2");
        c->setAutoDefault(false);
        connect(c, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(c);
    }
    layout_->addLayout(row);
    return aceptar;
}

void ReportDialog::onF4(QLineEdit* box, std::function<void()> lookUp, bool enter) {
    box->installEventFilter(this);
    f4_.push_back({box, std::move(lookUp), enter});
}

void ReportDialog::propertyLookUp(std::string_view purpose,
                                  const std::function<void(classlib::Protocol&)>& prepare) {
    classlib::Protocol protocol = services_.protocol();
    protocol.setF4de(purpose);
    if (prepare) prepare(protocol);
    classlib::ui::showPropertyLookup(services_, this);
    // A modeless screen takes the keyboard back from the window the look-up leaves active.
    raise();
    activateWindow();
}

void ReportDialog::run(const std::function<void()>& work) {
    shell::guarded(services_.program, {caption_, windowTitle().toStdString()}, work);
}

bool ReportDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        for (const auto& f : f4_) {
            if (watched != f.box) continue;
            const bool enter = f.enter && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                               f.box->text().trimmed().isEmpty();
            if (key == Qt::Key_F4 || enter) {
                f.lookUp();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !escapeCloses_) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace reports::ui
