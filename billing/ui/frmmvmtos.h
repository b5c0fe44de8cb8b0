#pragma once
// "Liquidación Impuesto Predial" (FRMMVMTOS): the year, the emission date and the property box
// `idcf4`, the property's data, the grid of billing lines, "Salir" and "Guardar". A thin view
// over billing::IndividualBilling (billing/individual.h); the due dates are asked in the run-time
// dialog `vencimientos`.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "billing/individual.h"
#include "classlib/ui/services.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace classlib::ui {
class Idcf4;
}

namespace desk {
class DateBox;
}

namespace billing::ui {

class FrmMvmtos : public QDialog {
    Q_OBJECT
  public:
    FrmMvmtos(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmMvmtos() override;

    IndividualBilling& billing() { return billing_; }
    // The property box's validation (Enter, or leaving the box).
    // False when the code is refused and the box keeps the focus.
    bool validateProperty();
    void guardar();
    // The due-date dialog; tests replace it.
    std::function<std::optional<std::vector<std::string>>(const DueDateRequest&)> dueDates;
    std::optional<std::vector<std::string>> vencimientos(const DueDateRequest& r);

    std::function<void(bool)> setToolbar;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

  private:
    int addPropertyData(QGridLayout* grid, int row);
    void showLines();
    void showProperty();
    void lookUp();

    classlib::ui::Services services_;
    IndividualBilling billing_;
    QLineEdit* year_;
    desk::DateBox* emision_;
    classlib::ui::Idcf4* idcf4_;
    std::vector<std::pair<QLabel*, QLabel*>> data_;
    QTableWidget* grid_;
    QPushButton* salir_;
    QPushButton* guardar_;
    bool escapo_ = false;
    QString validated_;
    QString refused_;  // the code and year of the last refusal that let the focus go
};

}  // namespace billing::ui
