#include "integration/ui/frmactualiza.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "integration/budget_update.h"
#include "shell/program.h"

namespace integration::ui {

FrmActualiza::FrmActualiza(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName("frmactualiza");
    setWindowTitle("Actualizar Códigos Presupuestales");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        "Desea Actualizar los Códigos Presupuestales de la Vigencia Actual,  Anterior y los "
        "Intereses de acuerdo a los Códigos que se encuentran en la Tabla de Conceptos ",
        this);
    label->setObjectName("Label1");
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QHBoxLayout;
    actualizar_ = new QPushButton("&Actualizar", this);
    actualizar_->setObjectName("Command1");
    cancelar_ = new QPushButton("&Cancelar", this);
    cancelar_->setObjectName("Command2");
    buttons->addWidget(actualizar_);
    buttons->addWidget(cancelar_);
    layout->addLayout(buttons);
    connect(actualizar_, &QPushButton::clicked, this, [this] { actualizar(); });
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
}

bool FrmActualiza::actualizar() {
    desk::Message question{"Está Seguro que Desea hacer el Cambio de los Códigos Presupuestales",
                           desk::kTitle, desk::Icon::None, desk::Buttons::YesNo, desk::Answer::No};
    if (services_.ui.message(question) != desk::Answer::Yes) return false;
    actualizar_->setEnabled(false);
    const bool done = ACTUALIZAR_PRESUPUESTO(services_.program, stepDelay);
    actualizar_->setEnabled(true);
    return done;
}

void FrmActualiza::done(int r) {
    services_.screens.remove("frmactualiza");
    QDialog::done(r);
}

}  // namespace integration::ui
