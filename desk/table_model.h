#pragma once
// A grid's model over the rows of a table or working table: cells are read from the table when
// the view asks for them, never copied into the model. The model keeps only the record numbers
// of the rows it shows (rows not deleted, in record order or an order the caller gives).

#include <QAbstractTableModel>
#include <QColor>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xbase/table.h"

namespace desk {

class TableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Column {
        std::string field;  // the table's field name
        QString header;     // empty: the field name
    };
    using RowColour = std::function<std::optional<QColor>(uint32_t recno)>;

    explicit TableModel(xbase::Table& table, QObject* parent = nullptr);

    void setColumns(std::vector<Column> columns);  // default: every field
    void setRecordOrder(
        std::vector<uint32_t> recnos);  // rows in this order (deleted ones left out)
    void setBackground(RowColour colour) { background_ = std::move(colour); }
    void setForeground(RowColour colour) { foreground_ = std::move(colour); }
    void setEditable(bool editable) { editable_ = editable; }
    // Re-reads which rows exist (appends and deletions by anyone).
    void refresh();

    xbase::Table& table() const { return table_; }
    uint32_t recnoAt(int row) const;
    int rowOf(uint32_t recno) const;  // -1 when not shown
    int fieldOf(int column) const { return fieldIndex_[column]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    void collectRows();
    xbase::Table& table_;
    std::vector<Column> columns_;
    std::vector<int> fieldIndex_;
    std::vector<uint32_t> rows_;
    std::optional<std::vector<uint32_t>> order_;
    RowColour background_, foreground_;
    bool editable_ = false;
};

}  // namespace desk
