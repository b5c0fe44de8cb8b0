/*
 * Lets the user pick one row from a list and keeps the trimmed text of its first column for the
 * caller to read after the dialog ends. The list model reads the rows through callbacks, and
 * aceptar() turns the current row into that text.
 */
#include "register/ui/frmf4aux.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "classlib/pick_list.h"
#include "classlib/targets.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/list_model.h"

namespace reg::ui {

FrmF4Aux::FrmF4Aux(classlib::ListRows rows, QWidget* parent)
    : QDialog(parent, classlib::ui::lookupFlags(false)), rows_(std::move(rows)) {
    setObjectName("frmf4aux");
    setWindowTitle("Tablas Auxiliares");
    setModal(true);
    grid_ = classlib::ui::makeListView(this, [this] { aceptar(); });
    // The callbacks capture this and read rows_ on demand, so rows_ has to stay unchanged while
    // the model is shown.
    auto* model = new classlib::ui::ListModel(
        {"Código", "Descripción"}, [this] { return int(rows_.size()); },
        [this](int r, int c) {
            return QString::fromStdString(
                classlib::displayText(rows_.cell(size_t(r), size_t(c)), rows_.fields[size_t(c)]));
        },
        this);
    grid_->setModel(model);
    grid_->setColumnWidth(0, 100);
    grid_->setColumnWidth(1, 300);
    // A preselected first row lets "Aceptar" return a code at once; an empty list is left without
    // a current row.
    if (rows_.size() > 0) grid_->setCurrentIndex(model->index(0, 0));
    aceptar_ = classlib::ui::lookupButton("Aceptar", this);
    auto* cancel = classlib::ui::lookupButton("Cancelar", this);
    connect(aceptar_, &QPushButton::clicked, this, &FrmF4Aux::aceptar);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(aceptar_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(460, 340);
}

void FrmF4Aux::aceptar() {
    const int row = grid_->currentIndex().row();
    // Without a current row the index is -1 and choice_ stays empty, yet the dialog still ends as
    // accepted, so the caller must look at choice() as well as the result.
    if (row >= 0 && size_t(row) < rows_.size()) {
        const xbase::Value& v = rows_.cell(size_t(row), 0);
        choice_ = classlib::trimmed(classlib::displayText(v, rows_.fields[0]));
    }
    accept();
}

}  // namespace reg::ui
