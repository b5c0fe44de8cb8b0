#include "integration/entry_range.h"

#include "posting/suite_programs.h"
#include "shell/program.h"
#include "suite/month_files.h"

namespace integration {

std::string checkEntryRange(shell::Program& program, const EntryRange& range, Box& focus) {
    auto refuse = [&](std::string text, Box box, desk::Icon icon = desk::Icon::Exclamation) {
        program.ui().message({std::move(text), desk::kTitle, icon});
        focus = box;
        return std::string();
    };
    if (range.desde.empty()) return refuse("Debe indicar la fecha desde", Box::FechaDesde);
    if (range.hasta.empty()) return refuse("Debe indicar la fecha hasta", Box::FechaHasta);
    if (range.tipoComp.empty())
        return refuse("Debe indicar el tipo de comprobante", Box::TipoComprobante);
    if (range.desde.month() != range.hasta.month())
        return refuse("El mes de la fecha hasta debe ser igual al mes de la fecha desde",
                      Box::FechaHasta, desk::Icon::Information);
    const std::string mm = suite::twoDigitMonth(range.desde.month());
    if (!posting::checkMonthOpen(program, mm)) {
        focus = Box::None;
        return {};
    }
    focus = Box::None;
    return mm;
}

}  // namespace integration
