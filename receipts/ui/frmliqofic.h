#pragma once
// The official liquidation's screen "Liquidación Oficial" (`frmliqofic`), modal, on top, a view
// over receipts::OfficialLiquidation (receipts/official_liquidation.h). The page frame `Recibo`
// holds the page `Reporte`: "Predio Desde" (`text1`, its account in the disabled `text3`) and
// "Predio Hasta" (`Text2`, its account in `text5`), each with the property look-up on F4 or Enter
// while empty; "Nombre del reporte" (`Text4`); "Fecha del Recibo:" (`Text6`); "Consecutivo del
// Recibo:" (`Text7`); "Valor del Recibo:" (`Text8`); "Año Desde" (`Text9`) and "Año Hasta"
// (`Text10`); and the page `Configuracion` with its five texts (upper case, at most 100
// characters) and "Grabar". "Aceptar" hides the screen for the run and closes it after the
// preview; "Salir" closes it. The working table `factura` goes with the screen.

#include <QDialog>
#include <array>

#include "classlib/ui/services.h"
#include "receipts/official_liquidation.h"

class QLineEdit;

namespace desk {
class DateBox;
}

namespace receipts::ui {

class FrmLiqOfic : public QDialog {
    Q_OBJECT
  public:
    FrmLiqOfic(const classlib::ui::Services& services, QWidget* parent = nullptr);

    OfficialInput input() const;
    void aceptar();
    void grabar();
    const OfficialLiquidation& run() const { return run_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    classlib::ui::Services services_;
    OfficialLiquidation run_;
    QLineEdit *desde_, *cuentaDesde_, *hasta_, *cuentaHasta_, *reporte_, *consecutivo_, *valor_,
        *anoDesde_, *anoHasta_;
    desk::DateBox* fecha_;
    std::array<QLineEdit*, 5> config_{};
};

// Opens the screen modally under `parent`, registered as `frmliqofic` while it is open.
void openFrmLiqOfic(const classlib::ui::Services& services, QWidget* parent);

}  // namespace receipts::ui
