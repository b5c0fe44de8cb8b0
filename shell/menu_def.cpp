#include "shell/menu_def.h"

#include <algorithm>

namespace shell {

namespace {

using A = MenuAction;

// The Procesos copy of the closing submenu has no name of its own in the menu; this one is ours.
constexpr const char* kProcesosCierre = "cierrepro";

std::vector<MenuBar> buildBars() {
    std::vector<MenuBar> b = {
        {"generalida", 1, "Conceptos", 'C', "Crear Conceptos", A::Dispatch, "IMP11"},
        {"generalida", 2, "Edición de Tablas", 'E', "Edicición de Tablas", A::Dispatch, "IMP12"},
        {"generalida", 3, "Parametrizar", 'P', "Parametrización", A::Dispatch, "IMP13"},
        {"generalida", 4, "Cierre del Ejercicio", 'j', "", A::Submenu, "cierredele"},
        {"generalida", 5, "Traer Saldos", 'T', "Traer Saldos", A::Dispatch, "IMP14"},
        {"generalida", 6, "Claves de Acceso", 'A', "Claves de Acceso", A::Dispatch, "IMP15"},
        {"cierredele", 1, "Cierre de Año y Traspaso de Saldos", 'C', "", A::Dispatch, "IMP16"},
        {"cierredele", 2, "Cargar Archivo Agustin Codazzi", 'a', "", A::Procedure, "cargacodazzi"},
        {"fichas", 1, "Predios", 'P', "Crear fichas", A::Dispatch, "IMP21"},
        {"movimiento", 1, "Facturación Individual", 0, "", A::Dispatch, "IMP31"},
        {"movimiento", 2, "Facturación por Rangos", 0, "", A::Dispatch, "IMP32"},
        {"movimiento", 3, "Anular Factura", 0, "", A::Dispatch, "IMP33"},
        {"movimiento", 4, "Pagos", 0, "", A::Dispatch, "IMP34"},
        {"movimiento", 5, "Prescripción de Deuda", 0, "", A::Dispatch, "IMP35"},
        {"movimiento", 6, "Anulación de Deuda", 0, "", A::Dispatch, "IMP36"},
        {"movimiento", 7, "Devolución de Deuda", 0, "", A::Dispatch, "IMP37"},
        {"informes", 1, "Cuadre diario de caja", 0, "", A::Form, "frmcaja"},
        {"informes", 2, "Distribución de dinero", 0, "", A::Form, "frmreporte"},
        {"informes", 3, "Recibo General", 0, "", A::Form, "pagosopciones2"},
        {"informes", 4, "Otros Informes", 0, "", A::Submenu, "otrosinfor"},
        {"informes", 5, "Boletín de Deudores Morosos del Estado", 0, "", A::Form,
         "deudoresmorosos"},
        {"otrosinfor", 1, "Saldos", 0, "", A::Form, "frmopcreporte"},
        {"otrosinfor", 2, "Deudores Morosos", 0, "", A::Form, "frmminimo"},
        {"otrosinfor", 3, "Paz y Salvo", 0, "", A::Form, "frmpazsalvo"},
        {"otrosinfor", 4, "Liquidación Oficial", 0, "", A::Form, "frmliqofic"},
        {"otrosinfor", 5, "Cancelaciones", 0, "", A::Form, "frmcancelado"},
        {"otrosinfor", 6, "Informe Prescripciones", 0, "", A::Form, "frminfprescrip"},
        {"otrosinfor", 7, "Informe de Anulaciones", 0, "", A::Form, "frminfanulacion"},
        {"otrosinfor", 8, "Informe de Rentas", 0, "", A::Form, "frmrentas"},
        {"otrosinfor", 9, "Informe de Cartera Vencida por Años", 0, "", A::Form, "frmcartera"},
        {"procesos", 1, "Reversar Movimiento", 'R', "", A::Dispatch, "IMP51"},
        {"procesos", 2, "Reorganizar", 'R', "", A::Dispatch, "IMP52"},
        {"procesos", 3, "Reindexar", 'R', "", A::Dispatch, "IMP53"},
        {"procesos", 4, "Cierre del Ejercicio", 'j', "", A::Submenu, kProcesosCierre},
        {"procesos", 5, "Otros Procesos", 0, "", A::Submenu, "otrosproce"},
        {"procesos", 6, "Consultar Tabla", 0, "", A::Dispatch, "IMP55"},
        {"procesos", 7, "Reacudo Banco", 0, "", A::Form, "pagosbancos"},
        {"otrosproce", 1, "Capturar Saldos", 0, "", A::Dispatch, "IMP56"},
        {"otrosproce", 2, "Actualizar ctas presupuestales", 0, "", A::Dispatch, "IMP57"},
        {"otrosproce", 3, "Procesos especiales", 0, "", A::Form, "frmprocesos"},
        {"otrosproce", 4, "Mantenimiento", 0, "", A::Maintenance, ""},
        {"otrosproce", 5, "Auditoria", 0, "", A::Form, "frmauditoria"},
        {"otrosproce", 6, "Borrar asientos", 0, "", A::Dispatch, "IMP58"},
        {"otrosproce", 7, "Guardar asientos", 0, "", A::Dispatch, "IMP59"},
        {"otrosproce", 8, "Proceso Actualizar", 0, "", A::Procedure, "tarmel"},
        {"otrosproce", 9, "Editor de comandos", 0, "", A::Form, "frmtools"},
        {"otrosproce", 10, "Cambiar Avaluos", 0, "", A::Form, "frmcambiaravaluo"},
        {"salir", 1, "Salir", 0, "", A::Exit, ""},
    };
    // The Procesos copy holds the same two bars as the Generalidades one.
    for (const MenuBar& bar : std::vector<MenuBar>(b)) {
        if (bar.popup != "cierredele") continue;
        MenuBar copy = bar;
        copy.popup = kProcesosCierre;
        b.push_back(copy);
    }
    return b;
}

struct Governed {
    const char* right;
    BarRef bar;
};

// The year-end closing and the cadastral load follow `agustincod` under both pads: the copy
// under Generalidades would otherwise leave them open to every user.
const std::vector<Governed>& governed() {
    static const std::vector<Governed> g = {
        {"conceptos", {"generalida", 1}},  {"ediciontab", {"generalida", 2}},
        {"parametriz", {"generalida", 3}}, {"traersaldo", {"generalida", 5}},
        {"clavesacce", {"generalida", 6}}, {"fichas", {"fichas", 1}},
        {"facturauno", {"movimiento", 1}}, {"facturados", {"movimiento", 2}},
        {"anularfact", {"movimiento", 3}}, {"pagos", {"movimiento", 4}},
        {"prescripci", {"movimiento", 5}}, {"anulacion", {"movimiento", 6}},
        {"reversar", {"procesos", 1}},     {"reorganiza", {"procesos", 2}},
        {"reindexar", {"procesos", 3}},    {"agustincod", {"procesos", 4}},
        {"agustincod", {"generalida", 4}},
    };
    return g;
}

}  // namespace

const std::vector<MenuPad>& mainMenuPads() {
    static const std::vector<MenuPad> pads = {
        {"Generalidades", "generalida", 'G'}, {"Fichas", "fichas", 'F'},
        {"Movimientos", "movimiento", 'M'},   {"Informes", "informes", 'I'},
        {"Procesos", "procesos", 'P'},        {"Salir", "salir", 'S'},
    };
    return pads;
}

const std::vector<MenuBar>& allMenuBars() {
    static const std::vector<MenuBar> bars = buildBars();
    return bars;
}

std::vector<MenuBar> menuBars(std::string_view popup) {
    std::vector<MenuBar> out;
    for (const MenuBar& b : allMenuBars())
        if (b.popup == popup) out.push_back(b);
    return out;
}

const std::vector<RightDef>& rightDefs() {
    static const std::vector<RightDef> r = {
        {"conceptos", "Devodu", "Conceptos"},
        {"ediciontab", "Devodu", "Edición de Tablas"},
        {"parametriz", "Devodu", "Parametrizar"},
        {"traersaldo", "Devodu", "Traer saldos"},
        {"clavesacce", "Devodu", "Claves de acceso"},
        {"fichas", "Fichas", "Fichas"},
        {"facturauno", "Movimientos", "Facturación Individual"},
        {"facturados", "Movimientos", "Facturación por Rangos"},
        {"anularfact", "Movimientos", "Anular Factura"},
        {"pagos", "Movimientos", "Pagos"},
        {"prescripci", "Movimientos", "Prescripción de Deuda"},
        {"anulacion", "Movimientos", "Anulación de Deuda"},
        {"reversar", "Procesos", "Reversar"},
        {"reorganiza", "Procesos", "Reorganizar"},
        {"reindexar", "Procesos", "Reindexar"},
        {"agustincod", "Procesos", "Agustin Codazzi"},
    };
    return r;
}

int rightIndex(std::string_view field) {
    const auto& defs = rightDefs();
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].field == field) return static_cast<int>(i);
    return -1;
}

std::vector<BarRef> barsGovernedBy(std::string_view right) {
    std::vector<BarRef> out;
    for (const Governed& g : governed())
        if (right == g.right) out.push_back(g.bar);
    return out;
}

std::string rightOfBar(std::string_view popup, int number) {
    for (const Governed& g : governed())
        if (g.bar.popup == popup && g.bar.number == number) return g.right;
    return {};
}

bool barEnabled(std::string_view popup, int number, const Rights& rights) {
    std::string right = rightOfBar(popup, number);
    if (!right.empty() && !rights[static_cast<size_t>(rightIndex(right))]) return false;
    // A bar inside a submenu is reachable only through the bar that opens it.
    for (const MenuBar& b : allMenuBars())
        if (b.action == MenuAction::Submenu && b.target == popup)
            return barEnabled(b.popup, b.number, rights);
    return true;
}

bool moduleEnabled(std::string_view code, const Rights& rights) {
    bool sent = false;
    for (const MenuBar& b : allMenuBars()) {
        if (b.action != MenuAction::Dispatch || b.target != code) continue;
        if (barEnabled(b.popup, b.number, rights)) return true;
        sent = true;
    }
    return !sent;
}

std::string moduleCaption(std::string_view code) {
    for (const MenuBar& b : allMenuBars())
        if (b.action == MenuAction::Dispatch && b.target == code) return b.caption;
    return std::string(code);
}

const std::vector<ToolbarButton>& toolbarButtons() {
    static const std::vector<ToolbarButton> t = {
        {"Predios", "IMP21", {"fichas", 1}},
        {"Factura", "IMP31", {"movimiento", 1}},
        {"Pagos", "IMP34", {"movimiento", 4}},
    };
    return t;
}

}  // namespace shell
