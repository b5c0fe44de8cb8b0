#pragma once
// The grid model the parameter screens over a table share: the due dates of FrmFecVen
// (register/ui/frmfecven.h) and the cash boxes and banks of FrmEbade (register/ui/frmebade.h).

#include "desk/table_model.h"

namespace reg::ui {

// A grid model whose first `readOnly` columns are not edited and whose logical columns show a
// check box.
class GridModel : public desk::TableModel {
  public:
    GridModel(xbase::Table& table, int readOnly, QObject* parent)
        : desk::TableModel(table, parent), readOnly_(readOnly) {}

    bool isLogical(const QModelIndex& i) const {
        return i.isValid() && table().fields()[size_t(fieldOf(i.column()))].type == 'L';
    }
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = desk::TableModel::flags(i);
        if (i.column() < readOnly_) f &= ~Qt::ItemIsEditable;
        if (isLogical(i)) f = (f & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (isLogical(i)) {
            if (role == Qt::CheckStateRole)
                return desk::TableModel::data(i, Qt::EditRole).toString() == "T" ? Qt::Checked
                                                                                 : Qt::Unchecked;
            if (role == Qt::DisplayRole || role == Qt::EditRole) return {};
        }
        return desk::TableModel::data(i, role);
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (isLogical(i) && role == Qt::CheckStateRole)
            return desk::TableModel::setData(i, v.toInt() == Qt::Checked, Qt::EditRole);
        return desk::TableModel::setData(i, v, role);
    }

  private:
    int readOnly_;
};

}  // namespace reg::ui
