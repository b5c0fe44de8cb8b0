#pragma once
// The Ui with real Qt widgets, parented to the main window when one is given.

#include <QPointer>
#include <QWidget>

#include "desk/ui.h"

class QLabel;
class QPrinter;

namespace desk {

// Prints every page of the document on the printer, as the print and preview dialogs do. A PDF
// file of the whole document on the paper it was laid out for is written directly when the
// document can (see ReportDocument::writePdf); anything else is painted.
void printPages(platform::ReportDocument& doc, QPrinter& printer);

class QtUi : public Ui {
  public:
    explicit QtUi(QWidget* parent = nullptr) : parent_(parent) {}

    Answer message(const Message& m) override;
    void notice(std::string_view text) override;
    std::unique_ptr<ProgressWindow> progress(std::string_view title, int count) override;
    FileChoice openFile(const FileRequest& r) override;
    FileChoice saveFile(const FileRequest& r) override;
    FileChoice pickPicture(const FileRequest& r) override;
    void preview(platform::ReportDocument& doc) override;
    bool print(platform::ReportDocument& doc) override;

  private:
    FileChoice fileDialog(const FileRequest& r, bool save, const QString& defaultFilter);
    // The window boxes and notices stand over: the one given, else the window in use, else the
    // program's main window.
    QWidget* owner() const;
    QPointer<QWidget> parent_;
    QPointer<QLabel> notice_;
};

}  // namespace desk
