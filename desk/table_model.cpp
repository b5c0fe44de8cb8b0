#include "desk/table_model.h"

#include <cmath>

#include "desk/boxes.h"

namespace desk {

TableModel::TableModel(xbase::Table& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
    std::vector<Column> all;
    for (const auto& f : table_.fields()) all.push_back({f.name, {}});
    setColumns(std::move(all));
    collectRows();
}

void TableModel::setColumns(std::vector<Column> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    fieldIndex_.clear();
    for (const auto& c : columns_) {
        const int i = table_.fieldIndex(c.field);
        if (i < 0) throw std::invalid_argument("La tabla no tiene el campo " + c.field);
        fieldIndex_.push_back(i);
    }
    endResetModel();
}

void TableModel::setRecordOrder(std::vector<uint32_t> recnos) {
    order_ = std::move(recnos);
    refresh();
}

void TableModel::collectRows() {
    rows_.clear();
    const uint32_t count = table_.recordCount();
    if (order_) {
        for (uint32_t r : *order_)
            if (r >= 1 && r <= count && !table_.isDeleted(r)) rows_.push_back(r);
        return;
    }
    table_.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted()) rows_.push_back(r.recno());
        return true;
    });
}

void TableModel::refresh() {
    beginResetModel();
    collectRows();
    endResetModel();
}

uint32_t TableModel::recnoAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[row] : 0;
}

int TableModel::rowOf(uint32_t recno) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == recno) return int(i);
    return -1;
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const uint32_t recno = rows_[index.row()];
    const int field = fieldIndex_[index.column()];
    const xbase::FieldDef& def = table_.fields()[field];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            const xbase::Value v = table_.get(recno, field);
            switch (v.type()) {
                case xbase::ValueType::Character: {
                    QString s = QString::fromStdString(v.str());
                    if (role == Qt::DisplayRole)
                        while (s.endsWith(' ')) s.chop(1);
                    return s;
                }
                case xbase::ValueType::Numeric:
                    if (role == Qt::EditRole) return v.num();
                    return QString::fromStdString(formatAmount(v.num(), def.decimals));
                case xbase::ValueType::Date:
                    return QString::fromStdString(formatDate(v.date()));
                case xbase::ValueType::Logical:
                    // As the spreadsheet copies and the rest of the system show them, never
                    // the toolkit's "true"/"false".
                    return QString(v.logical() ? "T" : "F");
                default:
                    return {};
            }
        }
        case Qt::TextAlignmentRole:
            if (def.type == 'N' || def.type == 'F' || def.type == 'I' || def.type == 'Y' ||
                def.type == 'B')
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (background_)
                if (auto c = background_(recno)) return *c;
            return {};
        case Qt::ForegroundRole:
            if (foreground_)
                if (auto c = foreground_(recno)) return *c;
            return {};
    }
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (o == Qt::Vertical) return section + 1;
    if (section < 0 || section >= int(columns_.size())) return {};
    const auto& c = columns_[section];
    return c.header.isEmpty() ? QString::fromStdString(c.field) : c.header;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable_ && index.isValid()) f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || role != Qt::EditRole || !index.isValid()) return false;
    const uint32_t recno = rows_[index.row()];
    const int field = fieldIndex_[index.column()];
    const xbase::FieldDef& def = table_.fields()[field];
    xbase::Value v;
    switch (def.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B': {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok) {
                auto parsed = parseAmount(value.toString().toStdString());
                if (!parsed) return false;
                v = xbase::Value(*parsed);
            } else {
                v = xbase::Value(d);
            }
            break;
        }
        case 'D': {
            auto d = parseDate(value.toString().toStdString());
            if (!d) return false;
            v = xbase::Value(*d);
            break;
        }
        case 'L': {
            if (value.typeId() == QMetaType::Bool) {
                v = xbase::Value(value.toBool());
                break;
            }
            QString t = value.toString().trimmed().toUpper();
            t.remove('.');
            if (t == "T" || t == "S" || t == "Y")
                v = xbase::Value(true);
            else if (t == "F" || t == "N" || t.isEmpty())
                v = xbase::Value(false);
            else
                return false;
            break;
        }
        default:
            v = xbase::Value(value.toString().toStdString());
    }
    table_.put(recno, field, v);
    emit dataChanged(index, index);
    return true;
}

}  // namespace desk
