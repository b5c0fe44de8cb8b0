#include "billing/ui/billing_module.h"

#include "billing/ui/frmfacgral.h"
#include "billing/ui/frmmvmtos.h"
#include "billing/ui/frmreversar.h"
#include "classlib/ui/classlib_module.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace billing::ui {

namespace {

template <typename Screen>
void openModeless(shell::ui::Application& app, const char* name) {
    classlib::ui::openModeless<Screen>(classlib::ui::servicesOf(app), app.mainWindow(), name);
}

}  // namespace

void registerModule(shell::ui::Application& app) {
    // Modeless: the clerk may keep it open while working elsewhere.
    app.modules().entry("IMP31", [&app](shell::Program&, std::string_view) {
        openModeless<FrmMvmtos>(app, "frmmvmtos");
    });
    // Modal: the run bills the whole municipality before anything else is done.
    app.modules().entry("IMP32", [&app](shell::Program&, std::string_view) {
        auto services = classlib::ui::servicesOf(app);
        FrmFacGral w(services, app.mainWindow());
        app.screens().add("frmfacgral", &w);
        services.showModal(w);
        app.screens().remove("frmfacgral");
    });
    app.modules().entry("IMP51", [&app](shell::Program&, std::string_view) {
        openModeless<FrmReversar>(app, "frmreversar");
    });
}

}  // namespace billing::ui
