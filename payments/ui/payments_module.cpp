#include "payments/ui/payments_module.h"

#include <string>

#include "classlib/ui/classlib_module.h"
#include "payments/ui/frmpagos.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace payments::ui {

void registerModule(shell::ui::Application& app) {
    // Modal, its life tied to the name `frmprescrip`; the screen takes its mode from the code.
    for (const char* code : {"IMP34", "IMP35", "IMP36"}) {
        app.modules().entry(code, [&app](shell::Program&, std::string_view dispatched) {
            auto services = classlib::ui::servicesOf(app);
            FrmPagos w(services, dispatched, app.mainWindow());
            app.screens().add("frmprescrip", &w);
            services.showModal(w);
            app.screens().remove("frmprescrip");
        });
    }
}

}  // namespace payments::ui
