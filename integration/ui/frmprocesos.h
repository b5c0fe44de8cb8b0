#pragma once
// The special-process console (`frmprocesos`, Procesos > Otros Procesos > "Procesos especiales"),
// modeless: "Nombre Proceso" (`Nombre`), "MES" (`Mes`, at most two characters) and "Aceptar".
// A thin view over integration::ProcessConsole (integration/process_console.h): opening it
// closes every open table; "Aceptar" hides it, runs the procedure named and closes it when the
// procedure returns. Closing it runs nothing.

#include "integration/process_console.h"
#include "integration/ui/process_screen.h"

class QLineEdit;

namespace integration::ui {

class FrmProcesos : public ProcessScreen {
    Q_OBJECT
  public:
    FrmProcesos(const classlib::ui::Services& services, shell::Dispatcher& dispatcher,
                QWidget* parent = nullptr);
    void aceptar() override;

  private:
    ProcessConsole console_;
    QLineEdit *nombre_, *mes_;
};

}  // namespace integration::ui
