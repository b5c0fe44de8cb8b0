#pragma once
// What every form of the system does alike: Enter moves to the next box and presses the focused
// button; a window that opens comes to the front with the focus in its first box; boxes bound to
// a table field take no more characters than the field holds; the program speaks Spanish
// (calendar, dates, standard dialogs) whatever the machine's language; an exception that an
// event handler, a slot or a timer lets out is handed to one handler instead of ending the run.

#include <QApplication>
#include <functional>
#include <string>
#include <string_view>

class QLineEdit;
class QWidget;

class QAbstractButton;

namespace xbase {
class Table;
}

namespace desk {

// Enter in a box of `form` (line, combo or spin box) moves the focus to the next control; Enter
// on a button presses it; grids, lists and text areas keep their own Enter, and so does any
// control with the property kOwnEnter set true. With `accept`, Enter in the last box (the next
// control being a button) presses `accept` instead of moving on.
inline constexpr const char* kOwnEnter = "ownEnter";
void enterMovesOn(QWidget* form, QAbstractButton* accept = nullptr);

// Shows `window` in front, active, with the focus on `first` (when given).
void bringForward(QWidget* window, QWidget* first = nullptr);

// The box accepts at most the width of `field` of `table` (texts and numbers).
void limitToField(QLineEdit* box, const xbase::Table& table, std::string_view field);

// The default locale becomes Spanish (Colombia) and the platform's own dialogs load their
// Spanish texts when the translations are installed. Call once, before any window exists.
void useSpanish();

// The C library writes and reads numbers with a decimal point again, whatever the machine's
// language: the toolkit takes the machine's locale at start, and a Spanish one would put commas
// into the numbers the tables store. Screens format numbers themselves.
void useCNumbers();

// The application object of the desktop frame (numbers kept in the C form, see useCNumbers).
class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);
    // Where the exception surfaced (the receiving window's title or name) and its message.
    std::function<void(const std::string& where, const std::string& message)> onUnexpected;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace desk
