#pragma once
// "Fechas de Vencimiento para la Liquidación": the twelve instalments with a calendar bound to
// the due date of the grid's current row.

#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>

#include "classlib/ui/services.h"
#include "register/numbering_params.h"
#include "register/ui/param_widgets.h"

class QCalendarWidget;
class QTableView;

namespace desk {
class TableModel;
}

namespace xbase {
class Table;
}

namespace reg::ui {

class FrmFecVen : public QDialog {
    Q_OBJECT
  public:
    explicit FrmFecVen(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmFecVen() override;
    QTableView* grid() const { return grid_; }
    QCalendarWidget* calendar() const { return calendar_; }
    // A day picked in the calendar: the current row's due date.
    void pick(const QDate& day);

  private:
    void follow();
    classlib::ui::Services services_;
    std::unique_ptr<xbase::Table> table_;
    desk::TableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

}  // namespace reg::ui
