#pragma once
// Billing's module entries: IMP31 (Movimientos > "Facturación Individual", toolbar "Factura"),
// IMP32 (Movimientos > "Facturación por Rangos"), IMP51 (Procesos > "Reversar Movimiento").

namespace shell::ui {
class Application;
}

namespace billing::ui {
void registerModule(shell::ui::Application& app);
}
