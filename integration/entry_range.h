#pragma once
// What "Guardar asientos" and "Borrar asientos" ask before they touch a month file: both dates
// and the voucher type given, the two dates in one month, and that month open in the suite
// (posting::monthOpen). A refusal is said here and names the box the cursor goes back to.

#include <string>

#include "xbase/value.h"

namespace shell {
class Program;
}

namespace integration {

// The boxes of the two screens, for the cursor after a refusal.
enum class Box { None, FechaDesde, FechaHasta, TipoComprobante, Prefijo };

struct EntryRange {
    xbase::Date desde, hasta;  // empty when not given (or not a date)
    std::string tipoComp;      // "IN" or "NC"; empty when not chosen
};

// What "Aceptar" left: `done` closes the screen; otherwise the cursor goes to `focus`.
struct AceptarResult {
    bool done = false;
    Box focus = Box::None;
};

// The two-digit month of the range, or empty after a refusal (said, the cursor's box in `focus`):
// "Debe indicar la fecha desde" / "... la fecha hasta" / "Debe indicar el tipo de comprobante"
// (exclamation icon); "El mes de la fecha hasta debe ser igual al mes de la fecha desde"
// (information icon, the cursor on "Fecha hasta"); "Mes " + mm + " inexistente o no está en
// línea." (stop icon). Every box carries the title "Impuesto Predial".
std::string checkEntryRange(shell::Program& program, const EntryRange& range, Box& focus);

// Whether a date falls in the range, both ends included.
inline bool inRange(const EntryRange& r, xbase::Date d) {
    return !d.empty() && d.jdn >= r.desde.jdn && d.jdn <= r.hasta.jdn;
}

}  // namespace integration
