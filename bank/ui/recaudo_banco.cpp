// The dialog "Recaudo Banco": see recaudo_banco.h.
#include "bank/ui/recaudo_banco.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "bank/collection_run.h"
#include "bank/ui/deposit_dialog.h"
#include "payments/ui/frmabonos.h"
#include "shell/program.h"
#include "templates/table_access.h"

namespace bank::ui {

RecaudoBanco::RecaudoBanco(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), services_(services) {
    setObjectName("FRMOPCIONES");
    setWindowTitle("Recaudo Banco");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Nombre del  Archivo", this));
    nomreporte_ = new QLineEdit(this);
    nomreporte_->setObjectName("nomreporte");
    row->addWidget(nomreporte_);
    layout->addLayout(row);
    QPushButton* aceptar = nullptr;
    layout->addLayout(buttonRow(this, aceptar));
    connect(aceptar, &QPushButton::clicked, this, &RecaudoBanco::aceptar);
    resize(420, 110);
}

void RecaudoBanco::aceptar() {
    auto& program = services_.program;
    const std::string name = templates::trimmedRight(nomreporte_->text().toStdString());
    const std::filesystem::path path = program.dataFolder() / name;
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_regular_file(path, ec)) {
        services_.ui.message(
            {"Archivo no existe " + path.string(), std::nullopt, desk::Icon::None});
        return;
    }
    DepositPromptWindow prompt(services_, this);
    recaudo_bancos(program, path, prompt, confirmationOpener(services_, this));
}

OpenConfirmation confirmationOpener(const classlib::ui::Services& services, QWidget* parent) {
    return [services, parent](payments::PostingConfirmation& c) {
        payments::ui::FrmAbonos window(c, parent);
        services.showModal(window);
    };
}

void openRecaudoBanco(const classlib::ui::Services& services, QWidget* parent) {
    RecaudoBanco dialog(services, parent);
    services.showModal(dialog);
}

}  // namespace bank::ui
