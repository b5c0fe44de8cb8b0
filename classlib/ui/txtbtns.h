#pragma once
// The record bar `txtbtns` as its window shows it: ten picture buttons (no captions) over a
// RecordBar (classlib/record_bar.h). A window may give the add, edit, delete, find, print and
// exit buttons operations of its own, which run the bar's from inside them; without one a
// button runs the bar's operation. Each button's status text shows in the main window's status
// bar while it has the focus.

#include <QWidget>
#include <functional>
#include <map>

class QToolButton;

namespace classlib {
class RecordBar;
}

namespace classlib::ui {

class TxtBtns : public QWidget {
    Q_OBJECT
  public:
    explicit TxtBtns(QWidget* parent = nullptr);

    void setBar(RecordBar* bar);
    RecordBar* bar() const { return bar_; }

    // The window's own operations; empty: the bar's.
    std::function<void()> onAdd, onEdit, onDelete, onFind, onPrint, onExit;

    // Enabled states, tooltips and icons for the bar's mode and position.
    void refresh();

    // cmdPrev, cmdNext, cmdTop, cmdEnd, cmdFind, cmdPrint, cmdExit, cmdAdd, cmdDelete, cmdEdit.
    QToolButton* button(const char* name) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QToolButton* make(const char* name, const char* tooltip, const char* status);
    void run(const std::function<void()>& own, const std::function<void()>& standard);
    RecordBar* bar_ = nullptr;
    std::map<std::string, QToolButton*> buttons_;
};

}  // namespace classlib::ui
