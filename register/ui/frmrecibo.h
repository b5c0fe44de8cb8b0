#pragma once
// "Parametrizar recibo" (modeless): the rows of IPDISTRI through a record bar; the boxes are
// editable only while a row is added or edited, and F4 in a column box then offers the
// concepts.

#include <QDialog>
#include <array>
#include <memory>

#include "classlib/record_bar.h"
#include "classlib/ui/services.h"
#include "xbase/context.h"

class QLineEdit;

namespace classlib::ui {
class TxtBtns;
}

namespace reg::ui {

class FrmRecibo : public QDialog, public classlib::RecordBarHost {
    Q_OBJECT
  public:
    explicit FrmRecibo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmRecibo() override;

    classlib::RecordBar& bar() { return *bar_; }
    classlib::ui::TxtBtns* txtbtns() const { return txtbtns_; }
    QLineEdit* nombre() const { return nombre_; }
    QLineEdit* column(int n) const { return columns_[size_t(n - 1)]; }  // 1..9

    void nuevo();
    void grabar();
    void editar();
    void deshacer();
    // F4 in the box of column `n`: false when it offers nothing (browse mode).
    bool lookup(int n);

    void actualizagrid() override;
    void limpiargrid() override {}
    void refreshControls() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void gatherRow();
    classlib::ui::Services services_;
    xbase::TableContext context_;
    std::unique_ptr<classlib::RecordBar> bar_;
    classlib::ui::TxtBtns* txtbtns_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    std::array<QLineEdit*, 9> columns_{};
};

}  // namespace reg::ui
