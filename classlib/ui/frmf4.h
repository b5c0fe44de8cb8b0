#pragma once
// The generic pick list, the class `frmf4`: a modal window, always on top, centred, without
// maximise and minimise buttons, holding the list `Grid1`, the search box `buscarf4` and the
// buttons "FILTRAR" and "ACEPTAR". The caller creates it with its configuration and shows it
// (showPickList); the window loads the list every time it becomes the active window. "ACEPTAR",
// Enter in the list or a double-click write the highlighted row's choice back by `F4DE` and
// close; Esc closes without writing.
//
//   auto spec = classlib::txtf4Spec("TARJETAS", "mitextbox1");
//   classlib::ui::showPickList(services, *spec, parentWindow);

#include <QDialog>
#include <memory>

#include "classlib/pick_list.h"
#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;
class QTableView;

namespace classlib::ui {

class ListModel;

class FrmF4 : public QDialog {
    Q_OBJECT
  public:
    FrmF4(const Services& services, PickListSpec spec, QWidget* parent = nullptr);
    ~FrmF4() override;

    // Loads the list; false after saying why it cannot be read (the window is then not shown).
    bool load();

    PickList& list() { return list_; }
    QTableView* grid() const { return grid_; }
    QLineEdit* searchBox() const { return buscarf4_; }
    QPushButton* filtrarButton() const { return filtrar_; }
    QPushButton* aceptarButton() const { return aceptar_; }

    void filtrar();
    // Writes the highlighted row back (nothing on an empty list) and closes.
    void aceptar();

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void shown();
    Services services_;
    PickList list_;
    ListModel* model_;
    QTableView* grid_;
    QLineEdit* buscarf4_;
    QPushButton* filtrar_;
    QPushButton* aceptar_;
    bool justShown_ = false;
};

// Creates the pick list over `parent`, loads it and shows it modally; returns once it has closed.
// False when the list could not be read (after the message).
bool showPickList(const Services& services, PickListSpec spec, QWidget* parent);

// Window flags of the look-up windows: a dialog with a title and a close box, no maximise or
// minimise button; `onTop` keeps it above the other windows.
Qt::WindowFlags lookupFlags(bool onTop);

}  // namespace classlib::ui
