#include "shell/ui/frmconsulta.h"

#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "desk/table_model.h"
#include "shell/program.h"
#include "shell/ui/application.h"
#include "shell/ui/command_editor_screen.h"
#include "shell/ui/main_window.h"
#include "xbase/table.h"

namespace shell::ui {

namespace {

QLineEdit* textBox(QWidget* parent, const char* name) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    return b;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

std::string text(const QLineEdit* b) {
    return b->text().toStdString();
}

}  // namespace

FrmConsulta::FrmConsulta(Program& program, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), query_(program) {
    setObjectName("frmconsulta");
    setWindowTitle("Consulta");
    setModal(true);
    tabla_ = textBox(this, "txtTabla");
    condicion_ = textBox(this, "txtCondicion");
    campos_ = textBox(this, "txtCampos");
    excel_ = textBox(this, "txtExcel");
    auto* form = new QFormLayout;
    form->addRow(new QLabel("Nombre de la tabla", this), tabla_);
    form->addRow(new QLabel("Condición", this), condicion_);
    form->addRow(new QLabel("Campos", this), campos_);
    form->addRow(new QLabel("Generar a Excel", this), excel_);
    auto* ok = button(this, "cmdAceptar", "Aceptar");
    auto* cancel = button(this, "cmdCancelar", "Cancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(560, sizeHint().height());

    // Enter moves on to the next box, as Tab does.
    for (QLineEdit* b : {tabla_, condicion_, campos_, excel_})
        connect(b, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    tabla_->installEventFilter(this);
    connect(ok, &QPushButton::clicked, this, &FrmConsulta::aceptar);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

FrmConsulta::~FrmConsulta() {
    delete browse_.data();
    query_.closeResult();
}

bool FrmConsulta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabla_ && event->type() == QEvent::FocusOut) {
        // Leaving the box by the keyboard or the mouse; not a message box taking the focus.
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::MouseFocusReason)
            query_.leaveTableName(text(tabla_));
    }
    return QDialog::eventFilter(watched, event);
}

void FrmConsulta::aceptar() {
    delete browse_.data();
    if (!query_.aceptar({text(tabla_), text(condicion_), text(campos_), text(excel_)})) return;
    xbase::Table& result = *query_.result();
    browse_ = new QDialog(this, Qt::Window | Qt::WindowStaysOnTopHint);
    browse_->setObjectName("CONSULTA");
    browse_->setWindowTitle("CONSULTA");
    browse_->setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QTableView(browse_);
    grid->setObjectName("Grid1");
    auto* model = new desk::TableModel(result, grid);
    model->setEditable(false);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(browse_);
    layout->addWidget(grid);
    browse_->resize(760, 420);
    // When the browse closes, the tables of the query close and the window waits for the next.
    connect(browse_, &QDialog::finished, this, [this, grid, model] {
        grid->setModel(nullptr);
        delete model;
        query_.closeResult();
        tabla_->setFocus();
    });
    browse_->open();
}

void FrmConsulta::done(int result) {
    delete browse_.data();
    query_.closeResult();
    QDialog::done(result);
}

void registerConsultaScreens(Application& app) {
    app.modules().entry("IMP55", [&app](Program& program, std::string_view) {
        auto* w = new FrmConsulta(program, app.mainWindow());
        w->setAttribute(Qt::WA_DeleteOnClose);
        app.screens().add("frmconsulta", w);
        w->open();
    });
    app.modules().form("frmtools", [&app](Program& program) {
        auto* w = new CommandEditorScreen(program, app.mainWindow());
        w->setAttribute(Qt::WA_DeleteOnClose);
        app.screens().add("frmtools", w);
        w->show();
    });
}

}  // namespace shell::ui
