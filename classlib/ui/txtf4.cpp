#include "classlib/ui/txtf4.h"

#include <QKeyEvent>

#include "classlib/pick_list.h"
#include "classlib/ui/frmf4.h"

namespace classlib::ui {

TxtF4::TxtF4(const Services& services, QWidget* parent) : QLineEdit(parent), services_(services) {}

bool TxtF4::openLookup() {
    auto spec = txtf4Spec(services_.protocol().f4de(), objectName().toStdString());
    if (!spec) return false;
    f4_ = true;
    showPickList(services_, std::move(*spec), window());
    f4_ = false;
    return true;
}

void TxtF4::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_F4 || (enter && text().trimmed().isEmpty())) {
        if (openLookup()) {
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

}  // namespace classlib::ui
