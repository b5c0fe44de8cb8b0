/*
 * Asks for a typed code and moves the register window to the first match. Leaving the code box
 * drives everything: the search runs in codeLeft, whose result tells the box whether leaving is
 * accepted, and a match repositions the register and closes the dialog.
 */
#include "register/ui/frmbuscar.h"

#include <QFormLayout>
#include <QLabel>

#include "classlib/property_lookup.h"
#include "classlib/ui/idcf4.h"
#include "register/coowners.h"
#include "register/property_search.h"
#include "register/ui/frmfichas.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace reg::ui {

FrmBuscar::FrmBuscar(const classlib::ui::Services& services, FrmFichas& fichas)
    : QDialog(&fichas), services_(services), fichas_(fichas) {
    setObjectName("frmbuscar");
    setWindowTitle("Buscar");
    setModal(true);
    auto* layout = new QFormLayout(this);
    box_ = new classlib::ui::Idcf4(services, this);
    box_->setObjectName("IDCF41");
    box_->setMaxLength(15);
    layout->addRow(new QLabel("Código a buscar", this), box_);
    box_->onLeave = [this](classlib::ui::Idcf4&) { return codeLeft(); };
    services_.protocol().setF4de(classlib::property_purpose::Fichas);
}

bool FrmBuscar::codeLeft() {
    const std::string code = box_->text().trimmed().toStdString();
    if (code.empty()) return true;
    int64_t row = 0;
    shell::guarded(services_.program, {"Buscar", "IPMAE"},
                   [&] { row = firstPropertyWithPrefix(services_.program.dataFolder(), code); });
    // Row numbers start at 1; 0 means no match, or a read that failed and left the initial value.
    if (row <= 0) {
        services_.ui.inform(std::string(kCodigoNoExiste), desk::kTitle, desk::Icon::Stop);
        box_->clear();
        return false;
    }
    // The record is set first, because the refreshes after it work from the current row.
    fichas_.bar().area().go(row);
    fichas_.bar().afterFind();
    fichas_.actualizagrid();
    done(QDialog::Accepted);
    return true;
}

void showFrmBuscar(const classlib::ui::Services& services, FrmFichas& fichas) {
    FrmBuscar window(services, fichas);
    services.screens.add("frmbuscar", &window);
    services.showModal(window);
}

}  // namespace reg::ui
