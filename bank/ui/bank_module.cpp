#include "bank/ui/bank_module.h"

#include <memory>

#include "bank/ui/pagosbancos.h"
#include "classlib/ui/classlib_module.h"
#include "receipts/client_programs.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace bank::ui {

void registerModule(shell::ui::Application& app) {
    auto programs = std::make_shared<receipts::ClientPrograms>();
    receipts::registerClientPrograms(*programs);
    app.modules().form("pagosbancos", [&app, programs](shell::Program&) {
        openPagosBancos(classlib::ui::servicesOf(app), *programs, {}, app.mainWindow());
    });
}

}  // namespace bank::ui
