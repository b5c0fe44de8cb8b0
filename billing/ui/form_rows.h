#pragma once
// The layout the small billing dialogs share: a caption and its box per row, then "Aceptar"
// (Command1) and "Cancelar" (Command2) at the right; "Cancelar" rejects the dialog.

#include <initializer_list>
#include <utility>

class QDialog;
class QGridLayout;
class QPushButton;
class QWidget;

namespace billing::ui {

// The rows from `row` on; returns the row after the last.
int addCaptioned(QGridLayout* grid, std::initializer_list<std::pair<const char*, QWidget*>> rows,
                 int row = 0);
// The two buttons on `row`: {Aceptar, Cancelar}.
std::pair<QPushButton*, QPushButton*> addAceptarCancelar(QGridLayout* grid, QDialog* dialog,
                                                         int row);

}  // namespace billing::ui
