#pragma once
// The concept look-up `frmf4con` ("Conceptos Definidos") without its window: its list (the
// cursor `temconcepto1`: `codcon` and `descripcio` of every concept, in the table's order) and
// what Enter on a concept writes. With `F4CONCEPTO` raised the concept goes into the parameter
// screen `NOMFORMULARIO` names, appended after the box's text when that text holds a comma and
// replacing it otherwise; lowered, into the open liquidation-lines editor `Frmtabla`.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

class Protocol;
class Targets;

struct ConceptRow {
    std::string codcon;  // without trailing blanks
    std::string descripcio;
};

// Every concept of `IPCONCEP` that is not deleted, in record order. Throws LookupError.
std::vector<ConceptRow> readConcepts(const std::filesystem::path& dataFolder);

// The box of the receipt layout's column 1..9 (`LAPOSICION`) on FRMRECIBO: "TEXT2", "TEXT4", …;
// empty outside 1..9.
std::string reciboBox(int column);

// Enter on `chosen`: writes it back as `F4CONCEPTO`, `NOMFORMULARIO`, `LOQUELLEVA` and
// `LAPOSICION` say. Nothing is written for a screen name the look-up does not know.
void acceptConcept(const ConceptRow& chosen, const Protocol& protocol, Targets& targets);

// The liquidation-lines editor's grid and the cell that receives the concept there.
inline constexpr std::string_view kEditorGrid = "Frmtabla.Gridtabla1";
inline constexpr std::string_view kActividadCell = "Frmtabla.Gridtabla1.column2";

}  // namespace classlib
