#include "bank/ui/pagosbancos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desk/boxes.h"
#include "shell/program.h"
#include "xbase/context.h"

namespace bank::ui {

PagosBancos::PagosBancos(const classlib::ui::Services& services,
                         const receipts::ClientPrograms& programs, CollectionSteps steps,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      services_(services),
      work_(services.program, programs, std::move(steps)) {
    setObjectName("pagosbancos");
    setWindowTitle("Recaudo Bancos");
    setModal(true);
    shell::Program& program = services_.program;
    // Every open table is closed; the liquidation keeps its own values for each property.
    if (program.context) program.context->closeAll();

    nomfactura_ = new desk::TextBox(this, true);
    nomfactura_->setObjectName("nomfactura");
    nomfactura_->setMaxLength(60);
    fecha_ = new desk::DateBox(this);
    fecha_->setObjectName("Text4");
    fecha_->setDate(program.now().date);
    proceso_ = new desk::TextBox(this, true);
    proceso_->setObjectName("proceso_recaudo");
    proceso_->setMaxLength(30);
    proceso_->setText(QString::fromUtf8(collection_text::Merlat.data(),
                                        qsizetype(collection_text::Merlat.size())));

    auto* aceptar = new QPushButton("&Aceptar", this);
    aceptar->setObjectName("BtnAceptar");
    aceptar->setAutoDefault(false);
    auto* cancelar = new QPushButton("&Cancelar", this);
    cancelar->setObjectName("BtnCancelar");
    cancelar->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &PagosBancos::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel("Archivo Banco", this), 0, 0);
    form->addWidget(nomfactura_, 0, 1);
    form->addWidget(new QLabel("Fecha", this), 1, 0);
    form->addWidget(fecha_, 1, 1);
    form->addWidget(new QLabel("Proceso", this), 2, 0);
    form->addWidget(proceso_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 0);
}

CollectionInput PagosBancos::input() const {
    return {nomfactura_->text().toStdString(), fecha_->date(), proceso_->text().toStdString()};
}

void PagosBancos::aceptar() {
    if (work_.aceptar(input()) == CollectionReceipts::Result::Refused) return;
    accept();
}

void openPagosBancos(const classlib::ui::Services& services,
                     const receipts::ClientPrograms& programs, CollectionSteps steps,
                     QWidget* parent) {
    PagosBancos w(services, programs, std::move(steps), parent);
    services.screens.add("pagosbancos", &w);
    services.showModal(w);
    services.screens.remove("pagosbancos");
}

}  // namespace bank::ui
