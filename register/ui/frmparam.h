#pragma once
// The list of general parameters `frmparam` ("Parametrización General"): the rows of
// IPFPARAM.ORG of the program folder, read in place; Enter or a double click opens the screen
// of the row's code (modal ones over the list, the modeless ones beside it); a code the list
// does not know opens nothing; Escape closes. While it is open the main window's toolbar is
// unavailable.

#include <QDialog>
#include <functional>
#include <vector>

#include "classlib/ui/services.h"
#include "register/general_params.h"

class QTableWidget;

namespace reg::ui {

class FrmParam : public QDialog {
    Q_OBJECT
  public:
    explicit FrmParam(const classlib::ui::Services& services, QWidget* parent = nullptr);

    QTableWidget* list() const { return list_; }
    const std::vector<ParamEntry>& entries() const { return entries_; }

    // Opens the screen of row `row` (0-based). A modal screen has closed when this returns; a
    // modeless one is open beside the list (and returned), or null.
    QWidget* abrir(int row);
    QWidget* abrir(ParamScreen screen);

    // The toolbar of the main window: unavailable while the list is open.
    std::function<void(bool available)> setToolbar;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;

  private:
    QWidget* modeless(const char* name, const std::function<QDialog*()>& make);
    classlib::ui::Services services_;
    std::vector<ParamEntry> entries_;
    QTableWidget* list_;
};

}  // namespace reg::ui
