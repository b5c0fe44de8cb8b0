#include "integration/progress_windows.h"

#include <thread>

#include "xbase/error.h"

namespace integration {

namespace {

void timedProgress(desk::Ui& ui, std::string_view title, int n, std::string_view text,
                   std::chrono::milliseconds stepDelay) {
    if (n < 1) n = 1;
    auto window = ui.progress(title, 100);
    for (int i = 1; i <= n; ++i) {
        const int percent = progressPercent(i, n);
        if (window) window->step(percent, std::to_string(percent) + "% " + std::string(text));
        if (stepDelay.count() > 0) std::this_thread::sleep_for(stepDelay);
    }
}

}  // namespace

int progressPercent(int i, int n) {
    return n <= 0 ? 100 : (i * 100 + n - 1) / n;
}

void TERMO(desk::Ui& ui, int n, std::string_view text, std::chrono::milliseconds stepDelay) {
    timedProgress(ui, "Actualizando Códigos Presupuestales", n, text, stepDelay);
}

void TERMO1(desk::Ui& ui, int n, std::string_view text, std::chrono::milliseconds stepDelay) {
    timedProgress(ui, "Trasladando Saldos", n, text, stepDelay);
}

int errorNumber(const std::exception& e) {
    if (auto* x = dynamic_cast<const xbase::Error*>(&e)) return static_cast<int>(x->code()) + 1;
    return 0;
}

desk::Message failureBox(int number, std::string_view line, std::string_view text) {
    desk::Message m;
    m.text = "Error Nº: " + std::to_string(number) + " Linea: " + std::string(line) +
             " Mensaje: " + std::string(text) + "\nNo se Realizó el Proceso";
    m.title = "Error";
    m.icon = desk::Icon::Stop;
    m.timeoutMs = 30000;
    return m;
}

desk::Message failureBox(const std::exception& e, std::string_view line) {
    return failureBox(errorNumber(e), line, e.what());
}

}  // namespace integration
