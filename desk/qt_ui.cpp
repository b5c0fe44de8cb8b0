#include "desk/qt_ui.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "platform/report_document.h"

namespace desk {

namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QMessageBox::Icon qtIcon(Icon i) {
    switch (i) {
        case Icon::Stop:
            return QMessageBox::Critical;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

class QtProgress : public ProgressWindow {
  public:
    QtProgress(QWidget* parent, std::string_view title, int count)
        : dialog_(q(title), QString(), 0, count, parent) {
        dialog_.setWindowTitle(q(title));
        dialog_.setCancelButton(nullptr);
        dialog_.setMinimumDuration(0);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.show();
        QApplication::processEvents();
    }
    void step(int done, std::string_view text) override {
        dialog_.setLabelText(q(text));
        dialog_.setValue(done);
        QApplication::processEvents();
    }

  private:
    QProgressDialog dialog_;
};

// A box answered only by Enter, Space, Esc or Alt + a button's letter: a clerk typing on
// before looking up must not press a button with the next letter.
class MessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const QString t = e->text();
        if (!(e->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && !t.isEmpty() &&
            t[0].isLetterOrNumber()) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
};

}  // namespace

void printPages(platform::ReportDocument& doc, QPrinter& printer) {
    // The preview paints on a printer of its own kind: only a real PDF file is written directly.
    const QPageLayout paper = doc.pageLayout();
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() &&
        printer.paintEngine() && printer.paintEngine()->type() == QPaintEngine::Pdf &&
        printer.printRange() == QPrinter::AllPages && printer.copyCount() == 1 &&
        printer.pageLayout().pageSize().isEquivalentTo(paper.pageSize()) &&
        printer.pageLayout().orientation() == paper.orientation()) {
        try {
            if (doc.writePdf(printer.outputFileName().toStdString())) return;
        } catch (const std::runtime_error&) {
            // Painted below, which fails as the printer fails.
        }
    }
    // The pages chosen in the print dialog, else all.
    int first = 0, last = doc.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(first, printer.fromPage() - 1);
        last = std::min(last, printer.toPage() - 1);
    }
    // The layout measures from the paper's corner and keeps its own margins.
    printer.setFullPage(true);
    QPainter painter(&printer);
    for (int p = first; p <= last; ++p) {
        if (p > first) printer.newPage();
        doc.paintPage(painter, p, printer.paperRect(QPrinter::DevicePixel));
    }
}

QWidget* QtUi::owner() const {
    if (parent_) return parent_;
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}

Answer QtUi::message(const Message& m) {
    const QPointer<QWidget> over = owner();
    MessageBox box(over);
    box.setIcon(qtIcon(m.icon));
    box.setWindowTitle(m.title ? q(*m.title) : QApplication::applicationDisplayName());
    box.setText(q(m.text));
    QAbstractButton* def = nullptr;
    if (m.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText("&Sí");
        box.button(QMessageBox::No)->setText("&No");
        def = box.button(m.defaultButton == Answer::No ? QMessageBox::No : QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText("Aceptar");
        def = box.button(QMessageBox::Ok);
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(def));
    // A short text must not squeeze the box below its title: the title bar would cut it, and
    // the title-bar buttons need room beside it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth =
            QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle()) + 160;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    bool timedOut = false;
    if (m.timeoutMs > 0) {
        QTimer::singleShot(m.timeoutMs, &box, [&] {
            timedOut = true;
            box.done(QMessageBox::NoButton);
        });
    }
    box.exec();
    // The keyboard goes back to the window the box stood over.
    if (over) over->activateWindow();
    if (timedOut) return Answer::TimedOut;
    if (m.buttons == Buttons::Ok) return Answer::Ok;
    return box.clickedButton() == box.button(QMessageBox::Yes) ? Answer::Yes : Answer::No;
}

void QtUi::notice(std::string_view text) {
    // A notice replaces the previous one and fades by itself; the caller goes on at once.
    QWidget* over = owner();
    if (!notice_) {
        notice_ = new QLabel(parent_, Qt::ToolTip | Qt::FramelessWindowHint);
        notice_->setAttribute(Qt::WA_ShowWithoutActivating);
        notice_->setMargin(8);
        notice_->setStyleSheet("background: #ffffe0; border: 1px solid #808080;");
    }
    notice_->setText(q(text));
    notice_->adjustSize();
    // Centred near the top of the window in use, where the eye is.
    QWidget* main = over ? over->window() : nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) main = w;
    if (const QScreen* s = QApplication::primaryScreen()) {
        const QRect g = main ? main->frameGeometry() : s->availableGeometry();
        notice_->move(g.center().x() - notice_->width() / 2, g.top() + 64);
    }
    notice_->show();
    QTimer::singleShot(3000, notice_, [l = notice_] {
        if (l) l->hide();
    });
    QApplication::processEvents();
}

std::unique_ptr<ProgressWindow> QtUi::progress(std::string_view title, int count) {
    return std::make_unique<QtProgress>(owner(), title, count);
}

FileChoice QtUi::fileDialog(const FileRequest& r, bool save, const QString& defaultFilter) {
    QFileDialog dlg(owner(), q(r.title), QString::fromStdString(r.folder.string()),
                    r.filter.empty() ? defaultFilter : q(r.filter));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.openText.empty()) dlg.setLabelText(QFileDialog::Accept, q(r.openText));
    if (!r.cancelText.empty()) dlg.setLabelText(QFileDialog::Reject, q(r.cancelText));
    bool wantsNew = false;
    if (!r.newText.empty()) {
        if (auto* box = dlg.findChild<QDialogButtonBox*>()) {
            QPushButton* b = box->addButton(q(r.newText), QDialogButtonBox::ActionRole);
            QObject::connect(b, &QPushButton::clicked, &dlg, [&] {
                wantsNew = true;
                dlg.reject();
            });
        }
    }
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        return {FileButton::Open, dlg.selectedFiles().front().toStdString()};
    return {wantsNew ? FileButton::New : FileButton::Cancel, {}};
}

FileChoice QtUi::openFile(const FileRequest& r) {
    return fileDialog(r, false, {});
}
FileChoice QtUi::saveFile(const FileRequest& r) {
    return fileDialog(r, true, {});
}
FileChoice QtUi::pickPicture(const FileRequest& r) {
    return fileDialog(r, false, "Imágenes (*.bmp *.jpg *.jpeg *.png *.gif)");
}

void QtUi::preview(platform::ReportDocument& doc) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(doc.pageLayout());
    printer.setDocName(q(doc.name()));
    QPrintPreviewDialog dlg(&printer, owner());
    dlg.setWindowTitle(q(doc.name()));
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&](QPrinter* p) { printPages(doc, *p); });
    dlg.exec();
}

bool QtUi::print(platform::ReportDocument& doc) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(doc.pageLayout());
    printer.setDocName(q(doc.name()));
    QPrintDialog dlg(&printer, owner());
    if (dlg.exec() != QDialog::Accepted) return false;
    printPages(doc, printer);
    return true;
}

}  // namespace desk
