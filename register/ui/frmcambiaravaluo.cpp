/*
 * Lists assessed values and lets the values of one account be edited. The window starts with a
 * read-only list of all accounts; Enter on a code in the box reloads the grid with that account,
 * makes the value column editable and enables saving. Saving asks for confirmation, reads the rows
 * back from the grid text and hands them over with the account code kept in the program variable
 * CodCuenta. The flag loaded_ tells an editable account from the full list.
 */
#include "register/ui/frmcambiaravaluo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "xbase/number.h"

namespace reg::ui {

namespace T = avaluo_text;

namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// An assessed value, shown with thousands separators.
QString valueText(double avaluo) {
    return q(xbase::formatAmount(avaluo, 0));
}

// An assessed value is whole pesos: its cell takes digits only, as many as a value keeps
// exactly; it is typed without separators and shown with them.
class ValueDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // 15 digits stay below 2^53, about 9.007 x 10^15, the limit up to which a double holds each
    // whole number.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, index);
        if (auto* box = qobject_cast<QLineEdit*>(w))
            box->setValidator(
                new QRegularExpressionValidator(QRegularExpression("[0-9]{0,15}"), box));
        return w;
    }
    // The separators go before editing, since the validator takes digits only: "1,250,000" opens
    // as "1250000" and setModelData puts the commas back.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QLineEdit*>(editor))
            box->setText(index.data(Qt::EditRole).toString().remove(','));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* box = qobject_cast<QLineEdit*>(editor);
        if (!box) return;
        // An emptied editor leaves an empty cell and not a 0.
        const std::string digits = box->text().trimmed().toStdString();
        model->setData(index, digits.empty() ? QString() : valueText(xbase::parseDecimal(digits)));
    }
};

}  // namespace

FrmCambiarAvaluo::FrmCambiarAvaluo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      services_(services) {
    setObjectName("frmcambiaravaluo");
    setWindowTitle(q(T::Title));
    text1_ = new QLineEdit(this);
    text1_->setObjectName("TEXT1");
    text1_->setMaxLength(5);
    // textEdited comes from typing and not from setText, so the handler does not call itself.
    // setText moves the cursor to the end, hence the saved position.
    connect(text1_, &QLineEdit::textEdited, text1_, [this](const QString& t) {
        const QString upper = t.toUpper();
        if (upper == t) return;
        const int at = text1_->cursorPosition();
        text1_->setText(upper);
        text1_->setCursorPosition(at);
    });
    text1_->installEventFilter(this);

    grid_ = new QTableWidget(0, 3, this);
    grid_->setObjectName("Grid1");
    grid_->setHorizontalHeaderLabels({"Periodo", "Cuentapre", "Avaluo"});
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    // The grid does not take ownership of a delegate, so the parent given here is what frees it.
    grid_->setItemDelegateForColumn(2, new ValueDelegate(grid_));

    guardar_ = new QPushButton("&Guardar", this);
    guardar_->setObjectName("cmdGuardar");
    // Stops the dialog from treating this as the default button for Enter, which could otherwise
    // start a save from the grid.
    guardar_->setAutoDefault(false);
    auto* salir = new QPushButton("Salir", this);
    salir->setObjectName("cmdSalir");
    salir->setAutoDefault(false);
    connect(guardar_, &QPushButton::clicked, this, &FrmCambiarAvaluo::guardar);
    connect(salir, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Código del Predio :", this));
    top->addWidget(text1_);
    top->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(guardar_);
    buttons->addWidget(salir);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(460, 420);
    // Comes last because it fills the grid and disables the save button, which must both exist.
    showAll();
}

void FrmCambiarAvaluo::fill(const std::vector<AccountValue>& rows, bool editable) {
    grid_->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const AccountValue& v = rows[size_t(i)];
        const QStringList cells{QString::number(v.periodo), q(v.cuentapre), valueText(v.avaluo)};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Only column 2 of an editable list keeps its edit flag, so the period and code read
            // back by gridRows are the ones loaded.
            if (!editable || c != 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c != 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(i, c, item);
        }
    }
}

void FrmCambiarAvaluo::showAll() {
    std::vector<AccountValue> all;
    shell::guarded(services_.program, {std::string(T::Title), "IPAVALUO"},
                   [&] { all = allValuations(services_.program.dataFolder()); });
    // A failed read leaves the list empty, and the grid is then emptied too.
    fill(all, false);
    loaded_ = false;
    guardar_->setEnabled(false);
}

void FrmCambiarAvaluo::loadAccount() {
    const std::string account = text1_->text().trimmed().toStdString();
    if (account.empty()) return;
    services_.program.set("CodCuenta", account);
    std::vector<AccountValue> rows;
    if (!shell::guarded(services_.program, {std::string(T::Title), "IPAVALUO"},
                        [&] { rows = accountValuations(services_.program.dataFolder(), account); }))
        return;
    // An unknown code goes back to the full list, which also turns saving off.
    if (rows.empty()) {
        services_.ui.inform(std::string(T::NoExiste), desk::kTitle, desk::Icon::Stop);
        showAll();
        return;
    }
    fill(rows, true);
    loaded_ = true;
    guardar_->setEnabled(true);
}

std::vector<AccountValue> FrmCambiarAvaluo::gridRows() const {
    std::vector<AccountValue> out;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        auto text = [&](int c) {
            const QTableWidgetItem* it = grid_->item(r, c);
            return it ? it->text().trimmed().toStdString() : std::string();
        };
        // Cells "2024", "00012" and "1,250,000" become 2024, the same code text and 1250000; a
        // value that does not parse counts as 0.
        out.push_back({int(xbase::parseDecimal(text(0))), text(1),
                       xbase::parseAmount(text(2)).value_or(0.0)});
    }
    return out;
}

void FrmCambiarAvaluo::guardar() {
    // The full list must not be written under one account, so a call made without the button also
    // ends here unless an account is loaded.
    if (!loaded_) return;
    if (!services_.ui.ask(std::string(T::Seguro), desk::kTitle)) return;
    const std::string account = services_.program.text("CodCuenta");
    const std::vector<AccountValue> rows = gridRows();
    if (shell::guarded(services_.program, {std::string(T::Title), "IPAVALUO"},
                       [&] { changeValuations(services_.program.dataFolder(), account, rows); }))
        services_.ui.inform(std::string(T::Exito), desk::kTitle, desk::Icon::Information);
}

bool FrmCambiarAvaluo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text1_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // F4 with a code already typed falls through to normal handling, while Enter loads the
        // account.
        if ((enter || key == Qt::Key_F4) && text1_->text().trimmed().isEmpty()) {
            services_.protocol().setF4de(classlib::property_purpose::Aval);
            classlib::ui::showPropertyLookup(services_, this);
            text1_->setFocus();
            return true;
        }
        if (enter) {
            loadAccount();
            // Consuming Enter keeps it from reaching the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void openCambiarAvaluo(const classlib::ui::Services& services, QWidget* parent) {
    // The window is not modal: show returns at once and closing deletes the window, so it must
    // live on the heap.
    auto* w = new FrmCambiarAvaluo(services, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    services.screens.add("frmcambiaravaluo", w);
    w->show();
}

}  // namespace reg::ui
