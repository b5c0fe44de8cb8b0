#pragma once
// The module entries of the voiding screen (IMP33, Movimientos > "Anular Factura"), the billing
// report dialog (IMP42), the opening-balance import (IMP14, Generalidades > "Traer Saldos") and
// the balance capture (IMP56, Procesos > Otros Procesos > "Capturar Saldos").

namespace shell::ui {
class Application;
}

namespace billing::ui {
void registerOpeningModule(shell::ui::Application& app);
}
