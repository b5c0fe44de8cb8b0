#pragma once
// The twin screens of the written-off debt, one implementation (reports/write_off_report.h):
// the title label (`Label1`), "Codigo del Predio Desde:" (`TEXT1`) with its account (`TEXT3`,
// filled by the look-up, not editable), "Codigo del Predio Hasta:" (`TEXT2`) with `TEXT4`, the
// twin's two year boxes (`TEXT5`, `TEXT6`, four characters), "Aceptar" and "Cancelar" (Esc).
// Enter or F4 in an empty code box opens the property look-up with the twin's purpose. Closing
// deletes the run's working table. The twins are FrmInfPrescrip and FrmInfAnulacion.

#include "reports/ui/report_dialog.h"
#include "reports/write_off_report.h"

namespace reports::ui {

class WriteOffScreen : public ReportDialog {
    Q_OBJECT
  public:
    WriteOffScreen(const classlib::ui::Services& services, WriteOffKind kind, QWidget* parent);

    WriteOffInput input() const;
    void aceptar();
    const WriteOffReport& report() const { return report_; }

  protected:
    void done(int result) override;

  private:
    WriteOffReport report_;
    QLineEdit *desde_, *hasta_, *cuenta1_, *cuenta2_, *ano1_, *ano2_;
};

// Opens the twin modally under its program-wide name.
void openWriteOffScreen(WriteOffScreen& screen, const classlib::ui::Services& services,
                        const char* name);

}  // namespace reports::ui
