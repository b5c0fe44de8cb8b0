#pragma once
// The login window `frmacceso`, the add-user dialog `frmagregar` (and, as the first-user form,
// `frmagregar2`) and the users-and-rights screen `frmaccesomod`: thin views over the shell's
// login and users logic. None blocks: each reports its end through a signal.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "shell/login.h"
#include "shell/users.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace desk {
class TextBox;
}

namespace shell::ui {

class LoginWindow : public QDialog {
    Q_OBJECT
  public:
    LoginWindow(Program& program, Workstation ws, NoticeFn notice, QWidget* parent = nullptr);
    // Shows the window in front with the focus in the name box.
    void open() override;
    LoginSession& session() { return session_; }

    desk::TextBox* nameBox() const { return name_; }
    desk::TextBox* passwordBox() const { return password_; }
    desk::TextBox* newPasswordBox() const { return newPassword_; }
    desk::TextBox* repeatBox() const { return repeat_; }

  signals:
    void loggedIn();
    void endSystem();

  protected:
    void reject() override;  // Esc presses "Salir"

  private:
    void accept() override;
    void change();
    Program& program_;
    LoginSession session_;
    desk::TextBox* name_;
    desk::TextBox* password_;
    desk::TextBox* newPassword_;
    desk::TextBox* repeat_;
    QLabel* newLabel_;
    QLabel* repeatLabel_;
    QPushButton* change_;
};

class AddUserDialog : public QDialog {
    Q_OBJECT
  public:
    AddUserDialog(Program& program, UserTable& users, bool firstUser, QWidget* parent = nullptr);
    // The first-user form, whose table may be held elsewhere for a while (null meanwhile).
    AddUserDialog(Program& program, std::function<UserTable*()> users, QWidget* parent = nullptr);
    void open() override;
    desk::TextBox* nameBox() const { return name_; }
    desk::TextBox* passwordBox() const { return password_; }
    desk::TextBox* repeatBox() const { return repeat_; }

  signals:
    void added();
    void gaveUp();     // third name failure
    void endSystem();  // "Cerrar" or Esc

  protected:
    void reject() override;

  private:
    void build(UserTable* users);
    void accept() override;
    Program& program_;
    AddUserForm form_;
    bool firstUser_;
    desk::TextBox* name_;
    desk::TextBox* password_;
    desk::TextBox* repeat_;
};

class UsersDialog : public QDialog {
    Q_OBJECT
  public:
    // Throws xbase::Error when IPPASSWO cannot be taken for exclusive use.
    UsersDialog(Program& program, QWidget* parent = nullptr);
    ~UsersDialog() override;
    UsersScreen& screen() { return *screen_; }
    QCheckBox* rightBox(const std::string& field) const;
    QCheckBox* selectAllBox(const std::string& page) const;
    QCheckBox* lockBox() const { return lock_; }
    QComboBox* userList() const { return list_; }
    QToolButton* button(const QString& tooltip) const;
    // The add-user dialog while "Nuevo Usuario" has it open.
    AddUserDialog* addDialog() const { return add_; }

  signals:
    // However it closes, the table is released first; the login window comes next.
    void closedForLogin();
    void endSystem();

  public:
    void open() override;

  protected:
    void done(int r) override;

  private:
    // Runs a change of the screen under the handling of unexpected errors.
    void guard(const std::function<void()>& work);
    void show(const std::optional<UserRow>& user);
    void newUser();
    void deleteUser();
    Program& program_;
    std::unique_ptr<UsersScreen> screen_;
    QComboBox* list_;
    QTabWidget* pages_;
    QCheckBox* lock_;
    std::map<std::string, QCheckBox*> rights_;
    std::map<std::string, QCheckBox*> all_;
    std::map<QString, QToolButton*> buttons_;
    QPointer<AddUserDialog> add_;
    bool loading_ = false;
    bool closed_ = false;
};

}  // namespace shell::ui
