#pragma once
// What the report screens share: a dialog with named boxes on captioned lines, the "Aceptar"
// (`Command1`) and "Cancelar" (`Command2`) buttons, the property look-up on F4 with a purpose,
// the spreadsheet program the reports open their results in, and the guard that turns an
// unexpected error of a run into one stop box instead of an ended process.

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "classlib/ui/services.h"
#include "reports/ledger_reads.h"

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace desk {
class DateBox;
class TextBox;
}  // namespace desk

namespace reports::ui {

QString q(std::string_view s);
std::string text(const QLineEdit* box);

class ReportDialog : public QDialog {
    Q_OBJECT
  public:
    ReportDialog(const classlib::ui::Services& services, const char* name, const char* caption,
                 bool modal, QWidget* parent);

    // Tests hand in a recorder; the desktop's program otherwise.
    void setSpreadsheet(SpreadsheetFactory factory) { spreadsheet_ = std::move(factory); }
    // Whether Esc closes the screen (all but the debtor screen).
    void setEscapeCloses(bool on) { escapeCloses_ = on; }

  protected:
    desk::TextBox* textBox(const char* name, int length, bool upper = true);
    desk::DateBox* dateBox(const char* name, xbase::Date value);
    void line(const char* caption, QWidget* w, QWidget* beside = nullptr);
    // An option group `name` of radio buttons `Option1`, `Option2`, … with the ids 1, 2, …, the
    // first chosen.
    QGroupBox* optionGroup(const char* name, const char* caption,
                           const std::vector<const char*>& options, QButtonGroup*& group,
                           bool across = false);
    // The buttons row; `cancelar` false: no "Cancelar".
    QPushButton* buttons(bool cancelar = true);
    // F4 (and, with `enter`, Enter while the box is empty) on `box` calls `lookUp`.
    void onF4(QLineEdit* box, std::function<void()> lookUp, bool enter = false);
    // Opens the property look-up with `purpose` (and the protocol's other fields as `prepare`
    // leaves them).
    void propertyLookUp(std::string_view purpose,
                        const std::function<void(classlib::Protocol&)>& prepare = {});
    // Runs `work` under the guard of unexpected errors, naming the screen's operation.
    void run(const std::function<void()>& work);
    SpreadsheetFactory spreadsheet() const { return spreadsheet_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    classlib::ui::Services services_;
    QGridLayout* form_;
    QVBoxLayout* layout_;

  private:
    struct F4 {
        QLineEdit* box;
        std::function<void()> lookUp;
        bool enter;
    };
    std::vector<F4> f4_;
    int row_ = 0;
    SpreadsheetFactory spreadsheet_;
    bool escapeCloses_ = true;
    std::string caption_;
};

}  // namespace reports::ui
