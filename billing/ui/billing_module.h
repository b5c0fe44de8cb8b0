#pragma once
// Billing's module entries: IMP31 (Movimientos > "Facturación Individual", toolbar "Factura").

namespace shell::ui {
class Application;
}

namespace billing::ui {
void registerModule(shell::ui::Application& app);
}
