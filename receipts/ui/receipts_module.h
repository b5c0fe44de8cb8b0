#pragma once
// The receipts' entries: the forms `pagosopciones2` (Informes > "Recibo General"), with the
// client programs and exports it runs by name, `frmpazsalvo` and `frmliqofic` (Informes > Otros
// Informes > "Paz y Salvo", "Liquidación Oficial").

namespace shell::ui {
class Application;
}

namespace receipts::ui {
void registerModule(shell::ui::Application& app);
}
