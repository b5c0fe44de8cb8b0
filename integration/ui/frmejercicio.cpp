#include "integration/ui/frmejercicio.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/program.h"

namespace integration::ui {

namespace {

// The fiscal year the data folder holds: its last two characters.
QString yearDigits(const shell::Program& program) {
    std::string camino = program.g_camino();
    while (!camino.empty() &&
           (camino.back() == '/' || camino.back() == '\\' || camino.back() == ' '))
        camino.pop_back();
    return QString::fromStdString(camino.size() >= 2 ? camino.substr(camino.size() - 2) : camino);
}

}  // namespace

FrmEjercicio::FrmEjercicio(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName("frmejercicio");
    const QString yy = yearDigits(services_.program);
    setWindowTitle("Cierre del Ejercicio Año 20" + yy);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        "Está Seguro que Desea Realizar el Cierre \n"
        "   del Impuesto Predial del Año 20" +
            yy,
        this);
    label->setObjectName("Label1");
    layout->addWidget(label);
    auto* buttons = new QHBoxLayout;
    aceptar_ = new QPushButton("&Aceptar", this);
    aceptar_->setObjectName("Command1");
    cancelar_ = new QPushButton("&Cancelar", this);
    cancelar_->setObjectName("Command2");
    buttons->addWidget(aceptar_);
    buttons->addWidget(cancelar_);
    layout->addLayout(buttons);
    connect(aceptar_, &QPushButton::clicked, this, [this] { aceptar(); });
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
}

YearClosing::Outcome FrmEjercicio::aceptar() {
    YearClosing closing(services_.program);
    closing.stepDelay = stepDelay;
    aceptar_->setEnabled(false);
    const YearClosing::Outcome outcome = closing.aceptar();
    aceptar_->setEnabled(true);
    if (outcome == YearClosing::Outcome::Closed) accept();
    return outcome;
}

void FrmEjercicio::done(int r) {
    services_.screens.remove("frmejercicio");
    QDialog::done(r);
}

}  // namespace integration::ui
