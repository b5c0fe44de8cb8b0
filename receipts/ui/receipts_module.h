#pragma once
// The receipts' entries: the form `pagosopciones2` (Informes > "Recibo General"), with the
// client programs and exports it runs by name.

namespace shell::ui {
class Application;
}

namespace receipts::ui {
void registerModule(shell::ui::Application& app);
}
