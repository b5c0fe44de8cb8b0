#pragma once
// The budget-code work's two timed progress windows and its failure box, on the Ui seam.
//
//   TERMO   "Actualizando Códigos Presupuestales"
//   TERMO1  "Trasladando Saldos"
//
// Each advances in n steps (n: the tables the caller has open), step i showing i / n × 100 per
// cent rounded up, a blank and the step text, each step lasting `stepDelay` (one second in the
// application, nothing in tests and benchmarks); after the last step the window closes.

#include <chrono>
#include <exception>
#include <string>
#include <string_view>

#include "desk/ui.h"

namespace integration {

inline constexpr std::chrono::milliseconds kProgressStep{1000};

void TERMO(desk::Ui& ui, int n, std::string_view text,
           std::chrono::milliseconds stepDelay = kProgressStep);
void TERMO1(desk::Ui& ui, int n, std::string_view text,
            std::chrono::milliseconds stepDelay = kProgressStep);

// The per cent shown at step i of n (1-based), rounded up.
int progressPercent(int i, int n);

// The number an error reports in the failure box: the engine's code, 1-based; 0 for any other
// error.
int errorNumber(const std::exception& e);

// "Error Nº: " number " Linea: " line " Mensaje: " text, a line break, "No se Realizó el
// Proceso": stop icon, title "Error", closing by itself after 30 seconds.
desk::Message failureBox(int number, std::string_view line, std::string_view text);
desk::Message failureBox(const std::exception& e, std::string_view line);

}  // namespace integration
