#include "desk/table_model.h"

#include <gtest/gtest.h>

#include <QTableView>
#include <QTemporaryDir>

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

namespace {

std::unique_ptr<xbase::Table> ledger(const fs::path& file) {
    auto t = xbase::Table::create(
        file, {xbase::makeField("VIGENCIA", 'N', 4), xbase::makeField("CONCEPTO", 'C', 10),
               xbase::makeField("VALOR", 'N', 14, 2), xbase::makeField("FECHA", 'D'),
               xbase::makeField("PAGADO", 'L')});
    t->append({Value(2024), Value("IMPRE"), Value(1234567.5), Value(Date::fromYmd(2024, 2, 1)),
               Value(true)});
    const uint32_t gone =
        t->append({Value(2025), Value("BORRA"), Value(1), Value(Date{}), Value(false)});
    t->setDeleted(gone, true);
    t->append({Value(2026), Value("CAS"), Value(500), Value(Date{}), Value(false)});
    return t;
}

}  // namespace

TEST(TableModel, ShowsLiveRowsFormattedAndColouredWithoutCopies) {
    QTemporaryDir dir;
    auto t = ledger(fs::path(dir.path().toStdString()) / "IPTRAIDC.DBF");
    desk::TableModel model(*t);
    model.setColumns(
        {{"VIGENCIA", "Vigencia"}, {"CONCEPTO", {}}, {"VALOR", "Valor"}, {"FECHA", {}}});
    model.setBackground([](uint32_t recno) -> std::optional<QColor> {
        if (recno == 3) return QColor(Qt::yellow);
        return std::nullopt;
    });
    QTableView view;
    view.setObjectName("Grid1");
    view.setModel(&model);
    view.show();

    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.recnoAt(1), 3u);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Vigencia");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "CONCEPTO");
    EXPECT_EQ(model.index(0, 2).data().toString(), "1,234,567.50");
    EXPECT_EQ(model.index(0, 3).data().toString(), "01/02/2024");
    EXPECT_EQ(model.index(1, 1).data().toString(), "CAS");
    EXPECT_EQ(model.index(1, 3).data().toString(), "");
    EXPECT_EQ(model.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_FALSE(model.index(0, 0).data(Qt::BackgroundRole).isValid());

    // A write to the table shows at once: the model holds no copy of the cells.
    t->put(3, 2, Value(750.25));
    EXPECT_EQ(model.index(1, 2).data().toString(), "750.25");
    // Appends by anyone appear on refresh.
    t->append({Value(2027), Value("NUEVO"), Value(1), Value(Date{}), Value(false)});
    model.refresh();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rowOf(4), 2);
}

TEST(TableModel, EditsGoStraightToTheTableAndBadInputIsRefused) {
    QTemporaryDir dir;
    auto t = ledger(fs::path(dir.path().toStdString()) / "IPTRAIDC.DBF");
    desk::TableModel model(*t);
    model.setEditable(true);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(0, 2), "2,500.75", Qt::EditRole));
    EXPECT_EQ(t->get(1, 2), Value(2500.75));
    EXPECT_TRUE(model.setData(model.index(0, 3), "31/12/2026", Qt::EditRole));
    EXPECT_EQ(t->get(1, 3), Value(Date::fromYmd(2026, 12, 31)));
    EXPECT_FALSE(model.setData(model.index(0, 3), "31/02/2026", Qt::EditRole));
    EXPECT_FALSE(model.setData(model.index(0, 2), "doce", Qt::EditRole));
    EXPECT_EQ(t->get(1, 2), Value(2500.75));
    // Logicals read and are typed as the system writes them.
    EXPECT_EQ(model.index(0, 4).data().toString(), "T");
    EXPECT_EQ(model.index(1, 4).data(Qt::EditRole).toString(), "F");
    for (const auto& [typed, stored] :
         {std::pair{".F.", false}, {"s", true}, {"F", false}, {"T", true}}) {
        EXPECT_TRUE(model.setData(model.index(0, 4), typed, Qt::EditRole)) << typed;
        EXPECT_EQ(t->get(1, 4), Value(stored)) << typed;
    }
    EXPECT_FALSE(model.setData(model.index(0, 4), "quizá", Qt::EditRole));
    EXPECT_THROW(model.setColumns({{"NOEXISTE", {}}}), std::invalid_argument);
}
