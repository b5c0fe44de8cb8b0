/*
 * Lists the parameter tables of the data folder and opens the chosen one in a fitting editor.
 * Enter and a double click both lead to abrir(), which sets the protocol fields and then takes one
 * of three paths by code: the date dialog FrmSanex, the liquidation lines on a working copy, or a
 * table edited in place. Both editor paths keep the form and its editor as local objects and run
 * the form through showEditor, so what the form refers to lives until it has closed.
 */
#include "register/ui/frmtablas.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "classlib/protocol.h"
#include "classlib/table_editor.h"
#include "classlib/ui/miforma.h"
#include "register/concepts.h"
#include "register/liquidation_lines.h"
#include "register/table_rows.h"
#include "register/ui/frmaudes.h"
#include "register/ui/frmcinmo.h"
#include "register/ui/frmprescri.h"
#include "register/ui/frmpreview.h"
#include "register/ui/frmredondeo.h"
#include "register/ui/frmsanex.h"
#include "register/ui/frmswitch.h"
#include "shell/data_names.h"
#include "shell/program.h"
#include "xbase/table.h"

namespace reg::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

FrmTablas::FrmTablas(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName("frmtablas");
    setWindowTitle("Parametrización de Tablas");
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    tables_ = readParameterTables(services_.program.dataFolder());

    list_ = new QTableWidget(int(tables_.size()), 2, this);
    list_->setObjectName("Grid1");
    list_->setHorizontalHeaderLabels({"Código", "Descripición"});
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    // Grid row i shows tables_[i], and abrir() relies on that: sorting the grid would make it open
    // a different table.
    for (size_t i = 0; i < tables_.size(); ++i) {
        list_->setItem(int(i), 0, new QTableWidgetItem(q(tables_[i].codigo)));
        list_->setItem(int(i), 1, new QTableWidgetItem(q(tables_[i].descripcio)));
    }
    list_->setColumnWidth(0, 80);
    if (!tables_.empty()) list_->setCurrentCell(0, 0);
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { abrir(row); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    resize(460, 360);
}

// With an empty list currentRow() is -1, which abrir() ignores.
void FrmTablas::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        abrir(list_->currentRow());
        return;
    }
    QDialog::keyPressEvent(e);
}

// Accepting, rejecting and closing the dialog all end here, so the toolbar comes back whichever
// way the list is left.
void FrmTablas::done(int result) {
    if (setToolbar) setToolbar(true);
    QDialog::done(result);
}

void FrmTablas::showEditor(classlib::ui::MiForma& form) {
    if (onEditor) onEditor(form);
    services_.showModal(form);
    // The list is current again.
    activateWindow();
    list_->setFocus();
}

void FrmTablas::abrir(int row) {
    if (row < 0 || row >= int(tables_.size())) return;
    // tables_ is filled in the constructor and not changed afterwards, so this reference holds
    // while the editor is open.
    const ParameterTable& t = tables_[size_t(row)];
    classlib::Protocol p = services_.protocol();
    p.setElcodigo(t.codigo);
    p.setF4de("");
    p.setF4(false);
    p.setGridcolumna(classlib::kNoTarget);
    p.setF4concepto(false);
    // Exceptions stop here, since Qt does not support letting them pass out of an event handler;
    // the list stays open after the message.
    try {
        if (classlib::sameText(t.codigo, "EXTEM")) {
            FrmSanex sanex(services_, this);
            services_.showModal(sanex);
            activateWindow();
            list_->setFocus();
            return;
        }
        if (classlib::sameText(t.codigo, classlib::table_code::Tabco)) {
            abrirLineas(t);
            return;
        }
        abrirEnSitio(t);
    } catch (const std::exception& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
    }
}

void FrmTablas::abrirLineas(const ParameterTable& t) {
    shell::Program& program = services_.program;
    std::unique_ptr<xbase::Table> copy = makeWorkingCopy(program);
    const auto path = copy->path();
    {
        LinesEditor editor(services_.ui, *copy);
        std::vector<classlib::ui::EditorColumn> columns;
        const auto& fields = copyFields();
        const auto& captions = lineCaptions();
        // The captions decide how many columns there are, so copyFields() must give at least as
        // many names, in the same order. The flag is true for the first column alone.
        for (size_t i = 0; i < captions.size(); ++i)
            columns.push_back({fields[i], q(captions[i]), i == 0});
        classlib::ui::MiForma form(services_, editor, q(trimmed(t.descripcio)), columns, this);
        form.nocerrar = "IPTABLAS";
        // copy is captured by reference, which is valid because the form is shown and closed
        // inside this function. A failed save is reported and answered with false; the reminder is
        // considered only after a successful one.
        form.onSave = [this, &copy] {
            const auto folder = services_.program.dataFolder();
            try {
                saveLines(folder, *copy);
            } catch (const std::exception& e) {
                services_.ui.inform(
                    std::string("No se pudo guardar la liquidación de conceptos: ") + e.what(),
                    desk::kTitle, desk::Icon::Stop);
                return false;
            }
            if (previousYearReminderDue(folder))
                services_.ui.inform(kPagosAnteriores, desk::kTitle, desk::Icon::Exclamation);
            return true;
        };
        showEditor(form);
    }
    // The table is released before its files are removed; path was taken earlier because copy is
    // empty from here on.
    copy.reset();
    xbase::Table::removeFiles(path);
}

void FrmTablas::abrirEnSitio(const ParameterTable& t) {
    const auto setup = inPlaceSetup(t.codigo);
    if (!setup) {
        services_.ui.inform("La tabla " + t.codigo + " no se puede editar en esta pantalla",
                            desk::kTitle, desk::Icon::Stop);
        return;
    }
    const auto folder = services_.program.dataFolder();
    const std::string name = t.archivo.empty() ? setup->table : t.archivo;
    // A stored name opens a table of this data folder and never the users tables.
    if (auto refused = shell::refusedStoredTable(folder, "IPTABLAS", name)) {
        services_.ui.inform(*refused, desk::kTitle, desk::Icon::Stop);
        return;
    }
    // Runs before the table is opened and its rows are put in order below.
    if (classlib::sameText(t.codigo, classlib::table_code::Priab)) seedPriorities(folder);
    auto table = openIfPresent(folder, name);
    if (!table) {
        services_.ui.inform("No se encuentra la tabla " + name, desk::kTitle, desk::Icon::Stop);
        return;
    }
    // The editor gets the table itself, not a working copy as in abrirLineas(), and no onSave is
    // set. Being declared after the table, the editor and the form are destroyed before it.
    classlib::TableEditor editor(services_.ui, *table, t.codigo);
    editor.setOrder(orderedRows(*table, setup->orderField));
    std::vector<classlib::ui::EditorColumn> columns;
    for (const auto& c : setup->columns) columns.push_back({c.field, q(c.caption), false});
    classlib::ui::MiForma form(services_, editor, q(trimmed(t.descripcio)), columns, this);
    form.nocerrar = "IPTABLAS";
    showEditor(form);
}

}  // namespace reg::ui
