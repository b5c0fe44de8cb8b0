#pragma once
// The assessed-value change window "Cambiar Avaluos" (`frmcambiaravaluo`), modeless: the account
// box "Código del Predio :" (`TEXT1`; Enter or F4 in the empty box opens the property look-up
// with the purpose "AVAL", Enter with an account loads its values), the grid "Periodo",
// "Cuentapre", "Avaluo" (every assessed value until an account is loaded, then the account's
// values, whose "Avaluo" cells the user edits), "Guardar" (only while an account is loaded) and
// "Salir".

#include <QDialog>
#include <string>
#include <vector>

#include "classlib/ui/services.h"
#include "register/avaluo_change.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace reg::ui {

class FrmCambiarAvaluo : public QDialog {
    Q_OBJECT
  public:
    explicit FrmCambiarAvaluo(const classlib::ui::Services& services, QWidget* parent = nullptr);

    QLineEdit* accountBox() const { return text1_; }
    QTableWidget* grid() const { return grid_; }
    QPushButton* guardarButton() const { return guardar_; }
    bool loaded() const { return loaded_; }

    // Enter with an account in the box.
    void loadAccount();
    void guardar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showAll();
    void fill(const std::vector<AccountValue>& rows, bool editable);
    std::vector<AccountValue> gridRows() const;

    classlib::ui::Services services_;
    QLineEdit* text1_;
    QTableWidget* grid_;
    QPushButton* guardar_;
    bool loaded_ = false;
};

// Opens the window (modeless) over `parent`, registered as `frmcambiaravaluo`.
void openCambiarAvaluo(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reg::ui
