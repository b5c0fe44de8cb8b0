#include "reports/ui/reports_module.h"

#include "classlib/ui/classlib_module.h"
#include "reports/ui/deudoresmorosos.h"
#include "reports/ui/frmcaja.h"
#include "reports/ui/frmcancelado.h"
#include "reports/ui/frmcartera.h"
#include "reports/ui/frminfanulacion.h"
#include "reports/ui/frminfprescrip.h"
#include "reports/ui/frmminimo.h"
#include "reports/ui/frmopcreporte.h"
#include "reports/ui/frmrentas.h"
#include "reports/ui/frmreporte.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace reports::ui {

namespace {

template <typename Screen>
void openModeless(shell::ui::Application& app, const char* name) {
    classlib::ui::openModeless<Screen>(classlib::ui::servicesOf(app), app.mainWindow(), name);
}

}  // namespace

void registerModule(shell::ui::Application& app) {
    auto modal = [&app](void (*open)(const classlib::ui::Services&, QWidget*)) {
        return [&app, open](shell::Program&) {
            open(classlib::ui::servicesOf(app), app.mainWindow());
        };
    };
    app.modules().form("frmcaja", modal(&openFrmCaja));
    app.modules().form("frmreporte", modal(&openFrmReporte));
    app.modules().form("frmrentas", modal(&openFrmRentas));
    app.modules().form("frminfprescrip", modal(&openFrmInfPrescrip));
    app.modules().form("frminfanulacion", modal(&openFrmInfAnulacion));
    app.modules().form("frmopcreporte", [&app](shell::Program&) {
        openModeless<FrmOpcReporte>(app, "frmopcreporte");
    });
    app.modules().form("frmminimo",
                       [&app](shell::Program&) { openModeless<FrmMinimo>(app, "frmminimo"); });
    app.modules().form("frmcancelado", [&app](shell::Program&) {
        openModeless<FrmCancelado>(app, "frmcancelado");
    });
    app.modules().form("deudoresmorosos", modal(&openDeudoresMorosos));
    app.modules().form("frmcartera",
                       [&app](shell::Program&) { openModeless<FrmCartera>(app, "frmcartera"); });
}

}  // namespace reports::ui
