#pragma once
// The command editor `frmtools` ("Editor de comandos"), a modeless window: the script name
// "Proceso", the script's text, and "Guardar", "Ejecutar", "Salir". Every key pressed in
// "Proceso" loads the script its text names at that moment, before the key's character lands.

#include <QDialog>

#include "shell/command_editor.h"

class QLineEdit;
class QPlainTextEdit;

namespace shell {
class Program;
}

namespace shell::ui {

class CommandEditorScreen : public QDialog {
    Q_OBJECT
  public:
    explicit CommandEditorScreen(Program& program, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return proceso_; }
    QPlainTextEdit* editor() const { return editor_; }

    void guardar();
    void ejecutar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CommandEditor core_;
    QLineEdit* proceso_;
    QPlainTextEdit* editor_;
};

}  // namespace shell::ui
