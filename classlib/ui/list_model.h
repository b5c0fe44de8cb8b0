#pragma once
// The model of a look-up's list: the rows live in the look-up's cursor (the pick list, the
// concept list, the account chart), and the model reads each cell from it when the view asks,
// holding no copy of its own. `reset` after the cursor changed (a load, a filter).

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QLineEdit;
class QPushButton;
class QTableView;

namespace classlib::ui {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using RowCount = std::function<int()>;
    using Cell = std::function<QString(int row, int column)>;

    ListModel(QStringList headers, RowCount rows, Cell cell, QObject* parent = nullptr)
        : QAbstractTableModel(parent),
          headers_(std::move(headers)),
          rows_(std::move(rows)),
          cell_(std::move(cell)) {}

    void reset() {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(headers_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
        return cell_(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Vertical) return {};
        return section >= 0 && section < headers_.size() ? headers_[section] : QVariant();
    }

  private:
    QStringList headers_;
    RowCount rows_;
    Cell cell_;
};

// A read-only list view as the look-ups show it: whole-row selection, one row at a time,
// vertical scroll bar, no editing, no row numbers. `choose` runs on Enter in the list and on a
// double-click.
QTableView* makeListView(QWidget* parent, std::function<void()> choose, const char* name = "Grid1");

// A button of a look-up window, named by its caption; Enter in the search box never presses it.
QPushButton* lookupButton(const QString& caption, QWidget* parent);

// The layout of a pick-list window: the list over a bottom row holding the search box
// `buscarf4` and the buttons "FILTRAR" and "ACEPTAR", each button wired to its action; Enter in
// the search box puts the focus in the list.
struct SearchRow {
    QLineEdit* buscarf4;
    QPushButton* filtrar;
    QPushButton* aceptar;
};
SearchRow layOutPickList(QWidget* window, QTableView* grid, std::function<void()> filtrar,
                         std::function<void()> aceptar);

}  // namespace classlib::ui
