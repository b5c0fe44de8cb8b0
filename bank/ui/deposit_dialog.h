#pragma once
// The deposit a bank collection run asks for once (bank::askDeposit, bank/deposit.h), as a
// window: the look-up "Entidades Bancarias para Depósito" over the "DP" rows of IPEBADE (`Grid1`,
// fixed when there is only one) and the deposit number (`Text1`), proposed from the bank file's
// name; "Aceptar" (default) and "Cancelar".

#include <QDialog>

#include "bank/deposit.h"
#include "classlib/ui/services.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace bank::ui {

// The row "Aceptar" (default, `Command1`) and "Cancelar" (`Command2`, rejects) of the bank's
// dialogs; the caller connects "Aceptar".
QHBoxLayout* buttonRow(QDialog* dialog, QPushButton*& aceptar);

class DepositDialog : public QDialog {
    Q_OBJECT
  public:
    DepositDialog(const classlib::PickList& entities, bool entityChosen,
                  const DepositAnswer& proposed, QWidget* parent = nullptr);
    DepositAnswer answer() const;

  private:
    QTableWidget* grid_;
    QLineEdit* number_;
};

// The prompt of a run with a screen: the dialog shown through the services' modal runner.
class DepositPromptWindow : public DepositPrompt {
  public:
    DepositPromptWindow(const classlib::ui::Services& services, QWidget* parent)
        : services_(services), parent_(parent) {}
    std::optional<DepositAnswer> ask(const classlib::PickList& entities, bool entityChosen,
                                     const DepositAnswer& proposed) override;

  private:
    const classlib::ui::Services& services_;
    QWidget* parent_;
};

}  // namespace bank::ui
