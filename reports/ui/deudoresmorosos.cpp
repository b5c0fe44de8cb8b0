#include "reports/ui/deudoresmorosos.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace reports::ui {

DeudoresMorosos::DeudoresMorosos(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "deudoresmorosos", "Deudores Morosos del Estado - Impuesto Predial",
                   true, parent),
      bulletin_(services.program) {
    layout_->addWidget(new QLabel("Tipo de Reportes", this));
    layout_->addWidget(
        optionGroup("optReportes", "",
                    {"Morosos Personas Naturales", "Morosos Personas Jurídicas",
                     "Retiros Persona Natural", "Retiros Personas Jurídicas",
                     "Incumplimientos Persona Natural", "Incumplimientos Persona Jurídica"},
                    option_));
    QPushButton* ok = buttons();
    ok->setText("&Aceptar");
    findChild<QPushButton*>("Command2")->setText("&Cancelar");
    connect(ok, &QPushButton::clicked, this, &DeudoresMorosos::aceptar);
    resize(480, 0);
}

BulletinType DeudoresMorosos::type() const {
    return static_cast<BulletinType>(option_->checkedId());
}

void DeudoresMorosos::aceptar() {
    const BulletinType chosen = type();
    auto outcome = DelinquentBulletin::Outcome::Failed;
    run([&] { outcome = bulletin_.run(chosen); });
    if (outcome == DelinquentBulletin::Outcome::Done) accept();
}

void DeudoresMorosos::showEvent(QShowEvent* event) {
    ReportDialog::showEvent(event);
    QScreen* s = screen();
    if (!s) return;
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
}

void openDeudoresMorosos(const classlib::ui::Services& services, QWidget* parent) {
    DeudoresMorosos w(services, parent);
    services.screens.add("deudoresmorosos", &w);
    services.showModal(w);
    services.screens.remove("deudoresmorosos");
}

}  // namespace reports::ui
