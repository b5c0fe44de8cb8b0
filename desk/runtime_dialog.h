#pragma once
// A dialog window whose labels, text boxes and buttons are added at run time by name and reached
// by that name afterwards, as billing and payments assemble their small dialogs. Each control's
// objectName is its name, so tests find it as they find any other control.

#include <QDialog>
#include <QRect>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace desk {

class RuntimeDialog : public QDialog {
    Q_OBJECT
  public:
    explicit RuntimeDialog(const QString& caption, QWidget* parent = nullptr);

    // A geometry with zero width places the control on the next free row.
    QLabel* addLabel(const QString& name, const QString& caption, QRect geometry = {});
    QLineEdit* addTextBox(const QString& name, const QString& value = {}, QRect geometry = {});
    // `onClick` runs on a click; a button added with `closes` ends the dialog too, and
    // pressedButton() says which one.
    QPushButton* addButton(const QString& name, const QString& caption,
                           std::function<void()> onClick = {}, bool closes = true,
                           QRect geometry = {});

    // The control of that name (ignoring case), or null.
    QWidget* control(const QString& name) const;
    QString text(const QString& name) const;  // of a label or text box
    void setText(const QString& name, const QString& text);
    QString pressedButton() const { return pressed_; }

  protected:
    // Where a control goes: `geometry` itself, or with zero width the next free row.
    QRect place(QRect geometry, int defaultWidth);

  private:
    int nextTop_ = 10;
    QString pressed_;
};

}  // namespace desk
