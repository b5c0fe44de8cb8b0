/*
 * Builds the common window of the process screens and gives it one way out. The constructor makes
 * the grid, addButtons puts the foot on it, and Cancelar, Esc and the window's close button lead
 * through QDialog's closing to done, which takes the screen's name off the list.
 */
#include "integration/ui/process_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace integration::ui {

ProcessScreen::ProcessScreen(const classlib::ui::Services& services, const char* name,
                             const char* caption, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(services),
      grid_(new QGridLayout(this)),
      name_(name) {
    setObjectName(name);
    setWindowTitle(caption);
    setModal(false);
}

void ProcessScreen::addButtons(int row) {
    auto* ok = new QPushButton("Aceptar", this);
    ok->setObjectName("Aceptar");
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Cancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancelar);
    grid_->addLayout(buttons, row, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] { aceptar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::close);
}

void ProcessScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

// QDialog's reject also ends here, so the name is released however the dialog is dismissed.
void ProcessScreen::done(int r) {
    services_.screens.remove(name_);
    QDialog::done(r);
}

}  // namespace integration::ui
