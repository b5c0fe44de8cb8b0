#include "shell/ui/user_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "desk/boxes.h"
#include "desk/forms.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace shell::ui {

namespace {

desk::TextBox* box(QWidget* parent, const char* name, bool secret) {
    auto* b = new desk::TextBox(parent, true);
    b->setObjectName(name);
    if (secret) {
        b->setEchoMode(QLineEdit::Password);
        b->setStyleSheet("lineedit-password-character: 42");  // asterisks, whatever the style
    }
    return b;
}

QPushButton* button(QWidget* parent, const char* caption) {
    auto* b = new QPushButton(QString("&") + caption, parent);
    b->setObjectName(caption);
    b->setAutoDefault(false);
    return b;
}

std::string text(const desk::TextBox* b) {
    return b->text().toStdString();
}

void focusOn(const Reply<LoginSession::Result>& r, LoginWindow& w) {
    if (r.clearName) w.nameBox()->clear();
    switch (r.focus) {
        case Box::Name:
            w.nameBox()->setFocus();
            break;
        case Box::Password:
            // What is typed next replaces the refused password.
            w.passwordBox()->setFocus();
            w.passwordBox()->selectAll();
            break;
        case Box::NewPassword:
            w.newPasswordBox()->setFocus();
            w.newPasswordBox()->selectAll();
            break;
        default:
            break;
    }
}

// The name box takes no more than the user table's field holds.
void limitName(desk::TextBox* box, UserTable* users) {
    if (users) desk::limitToField(box, users->table(), "nombreuser");
}

const char* kUserTable = "IPPASSWO";

}  // namespace

LoginWindow::LoginWindow(Program& program, Workstation ws, NoticeFn notice, QWidget* parent)
    : QDialog(parent), program_(program), session_(program, std::move(ws), std::move(notice)) {
    setObjectName("frmacceso");
    setWindowTitle("Autorizacion");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    auto* form = new QFormLayout;
    name_ = box(this, "usuario", false);
    password_ = box(this, "contrasena", true);
    newPassword_ = box(this, "nueva", true);
    repeat_ = box(this, "repetir", true);
    newLabel_ = new QLabel("Nueva Contraseña:", this);
    repeatLabel_ = new QLabel("Repetir Contraseña:", this);
    form->addRow("Usuario:", name_);
    form->addRow("Contraseña:", password_);
    form->addRow(newLabel_, newPassword_);
    form->addRow(repeatLabel_, repeat_);
    for (QWidget* w : {static_cast<QWidget*>(newLabel_), static_cast<QWidget*>(newPassword_),
                       static_cast<QWidget*>(repeatLabel_), static_cast<QWidget*>(repeat_)})
        w->setEnabled(false);
    auto* ok = button(this, "Aceptar");
    auto* quit = button(this, "Salir");
    change_ = button(this, "Cambiar");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    buttons->addWidget(change_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &LoginWindow::accept);
    connect(quit, &QPushButton::clicked, this, &LoginWindow::reject);
    connect(change_, &QPushButton::clicked, this, &LoginWindow::change);
    try {
        UserTable users(program.dataFolder(), xbase::OpenMode::Shared);
        limitName(name_, &users);
    } catch (const std::exception&) {
        // Held elsewhere for now: the name is only compared, never stored, from this window.
    }
    desk::enterMovesOn(this, ok);
}

void LoginWindow::open() {
    show();
    desk::bringForward(this, name_);
}

void LoginWindow::change() {
    session_.requestChange();
    for (QWidget* w : {static_cast<QWidget*>(newLabel_), static_cast<QWidget*>(newPassword_),
                       static_cast<QWidget*>(repeatLabel_), static_cast<QWidget*>(repeat_)})
        w->setEnabled(true);
    change_->setEnabled(false);
    newPassword_->setFocus();
}

void LoginWindow::accept() {
    Reply<LoginSession::Result> r{LoginSession::Result::Stay, Box::Password};
    if (!guarded(program_, {"Autorizacion", kUserTable}, [&] {
            r = session_.accept({text(name_), text(password_), text(newPassword_), text(repeat_)});
        }))
        return;
    focusOn(r, *this);
    if (r.result == LoginSession::Result::EndSystem) {
        QDialog::done(Rejected);
        emit endSystem();
    } else if (r.result == LoginSession::Result::LoggedIn) {
        QDialog::done(Accepted);
        emit loggedIn();
    }
}

void LoginWindow::reject() {
    QDialog::done(Rejected);
    emit endSystem();
}

AddUserDialog::AddUserDialog(Program& program, UserTable& users, bool firstUser, QWidget* parent)
    : QDialog(parent), program_(program), form_(program, users, firstUser), firstUser_(firstUser) {
    build(&users);
}

AddUserDialog::AddUserDialog(Program& program, std::function<UserTable*()> users, QWidget* parent)
    : QDialog(parent), program_(program), form_(program, users, true), firstUser_(true) {
    build(users());
}

void AddUserDialog::build(UserTable* users) {
    setObjectName(firstUser_ ? "frmagregar2" : "frmagregar");
    setWindowTitle("Agregar usuario");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto* form = new QFormLayout;
    name_ = box(this, "usuario", false);
    limitName(name_, users);
    password_ = box(this, "contrasena", true);
    repeat_ = box(this, "repetir", true);
    form->addRow("Usuario:", name_);
    form->addRow("Contraseña:", password_);
    form->addRow("Repetir Contraseña:", repeat_);
    auto* ok = button(this, "Aceptar");
    auto* close = button(this, "Cerrar");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &AddUserDialog::accept);
    connect(close, &QPushButton::clicked, this, &AddUserDialog::reject);
    desk::enterMovesOn(this, ok);
}

void AddUserDialog::open() {
    QDialog::open();
    desk::bringForward(this, name_);
}

void AddUserDialog::accept() {
    Reply<AddUserForm::Result> r{AddUserForm::Result::Stay, Box::Name};
    if (!guarded(program_, {"Agregar usuario", kUserTable},
                 [&] { r = form_.accept(text(name_), text(password_), text(repeat_)); })) {
        name_->setFocus();
        return;
    }
    if (r.clearName) name_->clear();
    if (r.focus == Box::Name) name_->setFocus();
    if (r.focus == Box::Password) {
        password_->setFocus();
        password_->selectAll();
    }
    if (r.result == AddUserForm::Result::Added) {
        QDialog::done(Accepted);
        emit added();
    } else if (r.result == AddUserForm::Result::GaveUp) {
        QDialog::done(Rejected);
        if (firstUser_)
            emit endSystem();
        else
            emit gaveUp();
    }
}

void AddUserDialog::reject() {
    QDialog::done(Rejected);
    emit endSystem();
}

UsersDialog::UsersDialog(Program& program, QWidget* parent)
    : QDialog(parent), program_(program), screen_(std::make_unique<UsersScreen>(program)) {
    setObjectName("frmaccesomod");
    setWindowTitle("Usuarios y Permisos");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Usuario", this));
    list_ = new QComboBox(this);
    list_->setObjectName("usuarios");
    top->addWidget(list_, 1);
    lock_ = new QCheckBox("Bloqueado", this);
    lock_->setObjectName("lockuser");
    top->addWidget(lock_);
    layout->addLayout(top);

    pages_ = new QTabWidget(this);
    pages_->setObjectName("pageframe");
    for (const char* page : {"Devodu", "Fichas", "Movimientos", "Informes", "Procesos"}) {
        auto* w = new QWidget(pages_);
        auto* v = new QVBoxLayout(w);
        for (const RightDef& d : rightDefs()) {
            if (d.page != page) continue;
            auto* c = new QCheckBox(QString::fromStdString(d.caption), w);
            c->setObjectName(QString::fromStdString(d.field));
            v->addWidget(c);
            rights_[d.field] = c;
            std::string field = d.field;
            connect(c, &QCheckBox::toggled, this, [this, field](bool on) {
                if (!loading_) guard([&] { screen_->setRight(field, on); });
            });
        }
        if (std::string(page) == "Devodu" || std::string(page) == "Movimientos" ||
            std::string(page) == "Procesos") {
            auto* all = new QCheckBox("Seleccionar todos", w);
            all->setObjectName(QString("todos_") + page);
            v->addWidget(all);
            all_[page] = all;
            std::string name = page;
            connect(all, &QCheckBox::toggled, this,
                    [this, name](bool on) { guard([&] { screen_->selectAll(name, on); }); });
        }
        v->addStretch();
        pages_->addTab(w, page);
    }
    layout->addWidget(pages_);

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, QStyle::StandardPixmap> pictures[] = {
        {"Nuevo Usuario", QStyle::SP_FileIcon},
        {"Eliminar Usuario", QStyle::SP_TrashIcon},
        {"Guardar\\Salir", QStyle::SP_DialogSaveButton}};
    for (const auto& [tip, picture] : pictures) {
        auto* b = new QToolButton(this);
        b->setToolTip(tip);
        b->setIcon(style()->standardIcon(picture));
        buttons->addWidget(b);
        buttons_[tip] = b;
    }
    layout->addLayout(buttons);
    connect(buttons_["Nuevo Usuario"], &QToolButton::clicked, this, &UsersDialog::newUser);
    connect(buttons_["Eliminar Usuario"], &QToolButton::clicked, this, &UsersDialog::deleteUser);
    connect(buttons_["Guardar\\Salir"], &QToolButton::clicked, this, [this] { done(Accepted); });
    connect(list_, &QComboBox::textActivated, this,
            [this](const QString& name) { guard([&] { screen_->select(name.toStdString()); }); });
    connect(lock_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) guard([&] { screen_->setLock(on); });
    });
    // Wide enough for the five page tabs and long user names.
    setMinimumSize(620, 420);
    show(screen_->current());
}

void UsersDialog::open() {
    QDialog::open();
    desk::bringForward(this, list_);
}

void UsersDialog::guard(const std::function<void()>& work) {
    if (!screen_) return;
    guarded(program_, {"Usuarios y Permisos", kUserTable}, work);
    // The boxes show what the row holds now, whether the change went through or not.
    if (screen_) show(screen_->current());
}

UsersDialog::~UsersDialog() = default;

QCheckBox* UsersDialog::rightBox(const std::string& field) const {
    auto it = rights_.find(field);
    return it == rights_.end() ? nullptr : it->second;
}

QCheckBox* UsersDialog::selectAllBox(const std::string& page) const {
    auto it = all_.find(page);
    return it == all_.end() ? nullptr : it->second;
}

QToolButton* UsersDialog::button(const QString& tooltip) const {
    auto it = buttons_.find(tooltip);
    return it == buttons_.end() ? nullptr : it->second;
}

void UsersDialog::show(const std::optional<UserRow>& user) {
    loading_ = true;
    list_->clear();
    for (const std::string& n : screen_->names()) list_->addItem(QString::fromStdString(n));
    if (user) list_->setCurrentText(QString::fromStdString(user->name));
    const auto& defs = rightDefs();
    for (size_t i = 0; i < defs.size(); ++i) {
        QCheckBox* c = rights_[defs[i].field];
        c->setChecked(user && user->rights[i]);
        c->setEnabled(user.has_value());
    }
    lock_->setChecked(user && user->locked);
    lock_->setEnabled(user.has_value());
    loading_ = false;
}

void UsersDialog::newUser() {
    add_ = new AddUserDialog(program_, screen_->table(), false, this);
    add_->setAttribute(Qt::WA_DeleteOnClose);
    connect(add_, &AddUserDialog::added, this, [this] { guard([&] { screen_->showAdded(); }); });
    connect(add_, &AddUserDialog::endSystem, this, [this] {
        // Ending here would leave nobody able to administer the users.
        if (!screen_->keepsAdministrator()) {
            program_.ui().inform(kNoAdministrator, kAtencion, Icon::Stop);
            return;
        }
        closed_ = true;
        screen_.reset();
        QDialog::done(Rejected);
        emit endSystem();
    });
    add_->open();
}

void UsersDialog::deleteUser() {
    guard([&] { screen_->deleteCurrent(); });
}

void UsersDialog::done(int r) {
    if (!closed_ && screen_) {
        bool keeps = true;
        guarded(program_, {"Usuarios y Permisos", kUserTable},
                [&] { keeps = screen_->keepsAdministrator(); });
        if (!keeps) {
            program_.ui().inform(kNoAdministrator, kAtencion, Icon::Stop);
            return;
        }
    }
    QDialog::done(r);
    if (closed_) return;
    closed_ = true;
    screen_.reset();  // the user table is free before the login window opens it
    emit closedForLogin();
}

}  // namespace shell::ui
