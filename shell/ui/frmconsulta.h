#pragma once
// The table query window `frmconsulta` ("Consulta"): table name, condition, field list and
// spreadsheet name typed by the user; "Aceptar" runs the query and shows `CONSULTA` read-only in
// a browse window over the query window; closing either closes the tables the query opened.
// Also the openers the menu and the dispatcher use for this window and the command editor.

#include <QDialog>
#include <QPointer>

#include "shell/consulta.h"

class QLineEdit;
class QPushButton;
class QTableView;

namespace shell {
class Program;
}

namespace shell::ui {

class Application;

class FrmConsulta : public QDialog {
    Q_OBJECT
  public:
    explicit FrmConsulta(Program& program, QWidget* parent = nullptr);
    ~FrmConsulta() override;

    QLineEdit* tableBox() const { return tabla_; }
    QLineEdit* conditionBox() const { return condicion_; }
    QLineEdit* fieldsBox() const { return campos_; }
    QLineEdit* spreadsheetBox() const { return excel_; }
    // The browse window of the last query while it is open; its grid is named "Grid1".
    QDialog* browse() const { return browse_; }
    Consulta& query() { return query_; }

    void aceptar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    Consulta query_;
    QLineEdit* tabla_;
    QLineEdit* condicion_;
    QLineEdit* campos_;
    QLineEdit* excel_;
    QPointer<QDialog> browse_;
};

// "IMP55" opens the table query (the shared tables closed by the dispatch); the form `frmtools`
// opens the command editor. Both are registered under their program-wide names when they open.
void registerConsultaScreens(Application& app);

}  // namespace shell::ui
