#include "shell/ui/command_editor_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell::ui {

CommandEditorScreen::CommandEditorScreen(Program& program, QWidget* parent)
    : QDialog(parent, Qt::Window), core_(program) {
    setObjectName("frmtools");
    setWindowTitle("Editor de comandos");
    setModal(false);
    proceso_ = new QLineEdit(this);
    proceso_->setObjectName("txtProceso");
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName("edtComandos");
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel("Proceso", this));
    name->addWidget(proceso_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto addButton = [&](const char* objectName, const char* caption, auto slot) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(objectName);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    addButton("cmdGuardar", "Guardar", [this] { guardar(); });
    addButton("cmdEjecutar", "Ejecutar", [this] { ejecutar(); });
    addButton("cmdSalir", "Salir", [this] { close(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(name);
    layout->addWidget(editor_);
    layout->addLayout(buttons);
    resize(640, 420);
    proceso_->installEventFilter(this);
}

bool CommandEditorScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == proceso_ && event->type() == QEvent::KeyPress)
        editor_->setPlainText(QString::fromStdString(core_.load(proceso_->text().toStdString())));
    return QDialog::eventFilter(watched, event);
}

void CommandEditorScreen::guardar() {
    core_.save(proceso_->text().toStdString(), editor_->toPlainText().toStdString());
}

void CommandEditorScreen::ejecutar() {
    core_.run(editor_->toPlainText().toStdString());
}

}  // namespace shell::ui
