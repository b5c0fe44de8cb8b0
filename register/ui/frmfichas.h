#pragma once
// The property register window "Predios" (`frmfichas`): pages through the properties of IPMAE
// in a table context of its own with the record bar, adds, edits and deletes them, and shows
// and stores each property's assessed values. Modal, on top; registered under `frmfichas` so
// look-ups write their choice into its boxes.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/record_bar.h"
#include "classlib/ui/services.h"
#include "register/property.h"
#include "xbase/context.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace classlib::ui {
class TxtBtns;
}

namespace reg::ui {

class FrmFichas : public QDialog, public classlib::RecordBarHost {
    Q_OBJECT
  public:
    FrmFichas(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmFichas() override;

    classlib::RecordBar& bar() { return *bar_; }
    PropertyRegister& propertyRegister() { return *register_; }
    classlib::ui::TxtBtns* txtbtns() const { return txtbtns_; }
    QTabWidget* pageframe() const { return pages_; }
    QTableWidget* valuationGrid() const { return grid_; }
    QTableWidget* coOwnerGrid() const { return coOwners_; }
    // A box or control of the window by its name (txtCodpre, optClase_pre, command5, …).
    QWidget* control(const QString& name) const;

    // The record bar's buttons as this window handles them.
    void nuevo();
    void grabar();
    void editar();
    void deshacer();
    void borrar();
    void buscar();
    void imprimir();
    // Positions the window on the property with this cadastral code; false when none has it.
    bool findCode(const std::string& codpre);
    // The grid's add-row button.
    void addValuationRow();
    // F4 in a code box.
    void lookup(QLineEdit* box);

    // RecordBarHost.
    void actualizagrid() override;
    void limpiargrid() override;
    void refreshControls() override;
    void showFirstPage() override;

    // The toolbar of the main window: unavailable while the window is open.
    std::function<void(bool available)> setToolbar;
    // Buscar: the find window; without one, a box asks for the cadastral code.
    std::function<void(FrmFichas&)> findWindow;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;

  private:
    // Esc or the close box while a record is being edited: true once the clerk agreed to lose
    // the edit (undone then), or when nothing is being edited.
    bool mayDiscard();
    // The first number or date box whose text cannot be read; null when all can.
    QLineEdit* unreadableBox() const;
    // The first valuation row without a readable year and value; -1 when all are.
    int unreadableValuation() const;
    // The constructor's steps: the three pages, then the controls' connections.
    void buildPropertyPage();
    void buildValuationSide(QWidget* page1, QGridLayout* g1);
    void buildOwnerPage();
    void buildAuxiliaryPage();
    void connectControls();
    struct Binding {
        QLineEdit* box;
        std::string field;
        int decimals;  // numbers; -1 text, -2 date
        bool upper;
    };
    QLineEdit* box(QWidget* page, const char* name, const std::string& field, int decimals = -1,
                   bool upper = false);
    void showRow();    // the current row into the boxes
    void gatherRow();  // the boxes into the buffered row
    std::vector<Valuation> gridRows() const;
    void fillGrid(const std::vector<Valuation>& rows, bool highlight);
    void highlightYear(bool on);
    void setLabel();
    bool codeLeft();  // the code box's checks; false when it keeps the focus
    void choosePicture();
    void showPicture(const QString& file);
    bool letterKey(QObject* watched, QEvent* event);
    std::vector<int> optionValues() const;

    classlib::ui::Services services_;
    xbase::TableContext context_;
    std::unique_ptr<PropertyRegister> register_;
    std::unique_ptr<classlib::RecordBar> bar_;
    classlib::ui::TxtBtns* txtbtns_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QTableWidget* coOwners_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* picture_ = nullptr;
    QPushButton* command5_ = nullptr;
    QPushButton* cmdFoto_ = nullptr;
    QPushButton* cmdOtros_ = nullptr;
    QCheckBox* activo_ = nullptr;
    QButtonGroup* clase_ = nullptr;
    QButtonGroup* tipoIdent_ = nullptr;
    QButtonGroup* persona_ = nullptr;
    QWidget* optClase_ = nullptr;
    QWidget* optTipo_ = nullptr;
    QWidget* optPersona_ = nullptr;
    QLineEdit* codpre_ = nullptr;
    QLineEdit* cuentapre_ = nullptr;
    QLineEdit* numeroIde_ = nullptr;
    QLineEdit* digveri_ = nullptr;
    QLineEdit* codEstrat_ = nullptr;
    std::vector<Binding> bindings_;
    std::vector<QLineEdit*> lookups_;
    QString codeOnFocus_;
    bool escMark_ = false;
    bool checkingCode_ = false;
    bool gridEditable_ = false;
};

}  // namespace reg::ui
