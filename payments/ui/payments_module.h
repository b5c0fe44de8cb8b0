#pragma once
// The payments' module entries: IMP34 (Movimientos > "Pagos", toolbar "Pagos"), IMP35
// (Movimientos > "Prescripción de Deuda") and IMP36 (Movimientos > "Anulación de Deuda"), each
// opening the payments screen FrmPagos (payments/ui/frmpagos.h) under `frmprescrip`.

namespace shell::ui {
class Application;
}

namespace payments::ui {
void registerModule(shell::ui::Application& app);
}
