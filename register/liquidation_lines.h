#pragma once
// The liquidation lines `IPMLQPRV` (table code TABCO) without the editor window: the run's
// working copy they are edited on, the numbering of "Nuevo" and "Eliminar" on that copy, and the
// save that writes the copy back in one transaction, in ascending `renglon`, so a failed save
// leaves the lines as they were and a billing run elsewhere never reads half a table.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/table_editor.h"

namespace shell {
class Program;
}
namespace xbase {
class Table;
}

namespace reg {

// The copy's fields, in order: the twenty the editor shows, then `codcon`.
const std::vector<std::string>& copyFields();
// The editor's twenty column captions.
const std::vector<std::string>& lineCaptions();

// A working table of the run (its name from Arctemp) with the copy's fields, as wide as in
// IPMLQPRV, filled from the lines in ascending `renglon`.
std::unique_ptr<xbase::Table> makeWorkingCopy(shell::Program& program);

// "Nuevo" after the line at `recno` (0: none): line 1 on an empty copy, the next number after
// the last line, or room made after the current one. The new line is appended at the end of
// the copy; returns its record number.
uint32_t insertLine(xbase::Table& copy, uint32_t recno);
// "Eliminar": every line of that number goes and the later ones close up.
void deleteLine(xbase::Table& copy, uint32_t recno);

// "Guardar y Salir": the copy replaces the lines, with the concepts' accounting and billing
// switches and the budget-code copies derived. Throws (every file as before) when it cannot.
void saveLines(const std::filesystem::path& dataFolder, xbase::Table& copy);
// The reminder after a save: an IMPRE line with its three previous-year budget codes filled
// that no ledger row carries yet.
bool previousYearReminderDue(const std::filesystem::path& dataFolder);
extern const std::string kPagosAnteriores;

// The record bar of the liquidation lines: numbering on the copy.
class LinesEditor : public classlib::TableEditor {
  public:
    LinesEditor(desk::Ui& ui, xbase::Table& copy)
        : TableEditor(ui, copy, std::string(classlib::table_code::Tabco)) {}

  protected:
    uint32_t insertRow() override;
    void deleteRow(uint32_t recno) override;
};

}  // namespace reg
