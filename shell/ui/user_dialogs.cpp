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
#include "shell/program.h"

namespace shell::ui {

namespace {

desk::TextBox* box(QWidget* parent, const char* name, bool secret) {
    auto* b = new desk::TextBox(parent, true);
    b->setObjectName(name);
    if (secret) b->setEchoMode(QLineEdit::Password);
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
            w.passwordBox()->setFocus();
            break;
        case Box::NewPassword:
            w.newPasswordBox()->setFocus();
            break;
        default:
            break;
    }
}

}  // namespace

LoginWindow::LoginWindow(Program& program, Workstation ws, NoticeFn notice, QWidget* parent)
    : QDialog(parent), session_(program, std::move(ws), std::move(notice)) {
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
    auto r = session_.accept({text(name_), text(password_), text(newPassword_), text(repeat_)});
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
    : QDialog(parent), form_(program, users, firstUser), firstUser_(firstUser) {
    setObjectName(firstUser ? "frmagregar2" : "frmagregar");
    setWindowTitle("Agregar usuario");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto* form = new QFormLayout;
    name_ = box(this, "usuario", false);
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
}

void AddUserDialog::accept() {
    auto r = form_.accept(text(name_), text(password_), text(repeat_));
    if (r.clearName) name_->clear();
    if (r.focus == Box::Name) name_->setFocus();
    if (r.focus == Box::Password) password_->setFocus();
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
                if (!loading_) screen_->setRight(field, on);
            });
        }
        if (std::string(page) == "Devodu" || std::string(page) == "Movimientos" ||
            std::string(page) == "Procesos") {
            auto* all = new QCheckBox("Seleccionar todos", w);
            all->setObjectName(QString("todos_") + page);
            v->addWidget(all);
            all_[page] = all;
            std::string name = page;
            connect(all, &QCheckBox::toggled, this, [this, name](bool on) {
                screen_->selectAll(name, on);
                show(screen_->current());
            });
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
    connect(list_, &QComboBox::textActivated, this, [this](const QString& name) {
        screen_->select(name.toStdString());
        show(screen_->current());
    });
    connect(lock_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) screen_->setLock(on);
    });
    show(screen_->current());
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
    connect(add_, &AddUserDialog::added, this, [this] {
        screen_->showAdded();
        show(screen_->current());
    });
    connect(add_, &AddUserDialog::endSystem, this, [this] {
        closed_ = true;
        screen_.reset();
        QDialog::done(Rejected);
        emit endSystem();
    });
    add_->open();
}

void UsersDialog::deleteUser() {
    if (screen_->deleteCurrent()) show(screen_->current());
}

void UsersDialog::done(int r) {
    QDialog::done(r);
    if (closed_) return;
    closed_ = true;
    screen_.reset();  // the user table is free before the login window opens it
    emit closedForLogin();
}

}  // namespace shell::ui
