#pragma once
// The bulletin's screen `deudoresmorosos` ("Deudores Morosos del Estado - Impuesto Predial"),
// modal and centred on the screen, a view over reports::DelinquentBulletin
// (reports/delinquent_bulletin.h): "Tipo de Reportes" with the six report types (`optReportes`,
// the first chosen), "Aceptar" (A) runs the bulletin and closes the screen when the run has
// ended, "Cancelar" (C), Esc and the close box close it and write nothing. Opening it takes the
// interest reduction from the parameter row. A run that could not start (another workstation's)
// or that failed leaves the screen open.

#include <QButtonGroup>

#include "reports/delinquent_bulletin.h"
#include "reports/ui/report_dialog.h"

namespace reports::ui {

class DeudoresMorosos : public ReportDialog {
    Q_OBJECT
  public:
    DeudoresMorosos(const classlib::ui::Services& services, QWidget* parent = nullptr);

    BulletinType type() const;
    void aceptar();
    const DelinquentBulletin& bulletin() const { return bulletin_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    DelinquentBulletin bulletin_;
    QButtonGroup* option_;
};

void openDeudoresMorosos(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reports::ui
