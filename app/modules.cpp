#include "app/modules.h"

#include "billing/ui/billing_module.h"
#include "billing/ui/opening_module.h"
#include "classlib/ui/classlib_module.h"
#include "integration/maintenance.h"
#include "integration/month_resend.h"
#include "integration/ui/entries_module.h"
#include "integration/ui/integration_module.h"
#include "payments/ui/payments_module.h"
#include "receipts/ui/receipts_module.h"
#include "register/ui/cargacodazzi.h"
#include "register/ui/fichas_module.h"
#include "register/ui/register_module.h"
#include "reports/ui/reports_module.h"
#include "shell/ui/application.h"
#include "shell/ui/shell_module.h"

namespace app {

// Bottom up, as the layers stand; a new subsystem adds its line (and its library to the
// `modules` target) and touches nothing else outside its folder.
void registerModules(shell::ui::Application& app) {
    shell::ui::registerModule(app);
    classlib::ui::registerModule(app);
    reg::ui::registerFichasModule(app);
    reg::ui::registerModule(app);
    reg::ui::registerCargacodazzi(app);
    billing::ui::registerModule(app);
    billing::ui::registerOpeningModule(app);
    payments::ui::registerModule(app);
    receipts::ui::registerModule(app);
    reports::ui::registerModule(app);
    integration::registerModule(app.modules(), app.program());
    integration::registerMaintenance(app.modules(), app.program());
    integration::ui::registerModule(app);
    integration::ui::registerEntriesModule(app);
}

}  // namespace app
