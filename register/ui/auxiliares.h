#pragma once
// The auxiliary fields' screens: the settings screen "Campos Auxiliares" (`auxiliares`), where
// each of the ten fields gets a caption, a box width and the suffix of its code table; the
// auxiliary page "CAMPOS AUXILIARES" of the property register window, which shows the configured
// fields each time it becomes the active page; and F4 in a field with a code table while a
// property is being added or edited, which opens the look-up FrmF4Aux (register/ui/frmf4aux.h).
// The rules are in register/auxiliary.h.

#include <QDialog>
#include <array>

#include "classlib/list_source.h"
#include "classlib/ui/services.h"
#include "register/auxiliary.h"

class QLineEdit;
class QSpinBox;

namespace reg::ui {

class FrmFichas;

class Auxiliares : public QDialog {
    Q_OBJECT
  public:
    explicit Auxiliares(const classlib::ui::Services& services, QWidget* parent = nullptr);

    QLineEdit* caption(int i) const { return captions_[size_t(i)]; }  // 0-based
    QSpinBox* width(int i) const { return widths_[size_t(i)]; }
    QLineEdit* suffix(int i) const { return suffixes_[size_t(i)]; }
    AuxFields shown() const;

    void aceptar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    classlib::ui::Services services_;
    std::array<QLineEdit*, kAuxFields> captions_{};
    std::array<QSpinBox*, kAuxFields> widths_{};
    std::array<QLineEdit*, kAuxFields> suffixes_{};
};

// Opens the settings screen modally over `parent`; returns once it has closed.
void showAuxiliares(const classlib::ui::Services& services, QWidget* parent);

// Sets up the register window's auxiliary page: its fields hidden until configured, shown again
// from IPAMPAUX.MEM each time the page becomes active, and F4 in a field's box offering its code
// table while a property is being added or edited.
void installAuxiliaryPage(const classlib::ui::Services& services, FrmFichas& fichas);
// The page as the settings are now (what activating it does).
void refreshAuxiliaryPage(FrmFichas& fichas, const std::filesystem::path& dataFolder);
// F4 in auxiliary field `n` (1..10): false when it offers nothing (browsing, no suffix).
bool auxiliaryLookup(const classlib::ui::Services& services, FrmFichas& fichas, int n);

}  // namespace reg::ui
