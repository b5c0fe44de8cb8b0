/*
 * Reads the list of concepts and writes the chosen one back to the screen that asked for it. The
 * protocol's flag selects between a parameter screen, where the form name picks the target box,
 * and the liquidation-lines editor, where the text of the current cell decides between extending a
 * formula and setting a concept.
 */
#include "classlib/concept_lookup.h"

#include "classlib/list_source.h"
#include "classlib/protocol.h"
#include "classlib/targets.h"

namespace classlib {

std::vector<ConceptRow> readConcepts(const std::filesystem::path& dataFolder) {
    ListRows read = ListSource("ipconcep", {}).read(dataFolder, {"codcon", "descripcio"});
    std::vector<ConceptRow> out;
    out.reserve(read.size());
    for (size_t r = 0; r < read.size(); ++r) {
        const xbase::Value& c = read.cell(r, 0);
        const xbase::Value& d = read.cell(r, 1);
        out.push_back(
            {c.isCharacter() ? c.str() : std::string(), d.isCharacter() ? d.str() : std::string()});
    }
    return out;
}

// The even boxes come first, then the odd ones: column 5 gives "TEXT10" and column 6 gives
// "TEXT3".
std::string reciboBox(int column) {
    static constexpr int boxes[] = {2, 4, 6, 8, 10, 3, 5, 7, 9};
    if (column < 1 || column > 9) return {};
    return "TEXT" + std::to_string(boxes[column - 1]);
}

void acceptConcept(const ConceptRow& chosen, const Protocol& protocol, Targets& targets) {
    const std::string k = trimmed(chosen.codcon);
    if (protocol.f4concepto()) {
        const std::string t = targets.read(protocol.loquelleva()).value_or(std::string());
        // The comma marks a list being built: "01," with concept 02 becomes "01,02", while "01"
        // alone is replaced by "02". An unreadable source counts as empty text and so is replaced.
        const std::string r = t.find(',') != std::string::npos ? trimmed(t) + k : k;
        const std::string form = trimmed(protocol.nomformulario());
        if (sameText(form, concept_form::Conceptos))
            targets.write("FRMCONCEPTOS.text1", r);
        else if (sameText(form, concept_form::CaptuSaldo))
            targets.write("FRMCAPTUSALDO.Grid1.Column4.Text1", r);
        else if (sameText(form, concept_form::Recibo)) {
            const std::string box = reciboBox(protocol.laposicion());
            if (!box.empty()) targets.write("FRMRECIBO." + box, r);
        }
        return;
    }
    // The liquidation-lines editor: a formula line takes the code after its text; any other
    // line takes the concept and shows its description.
    const std::string actividad = targets.read(kActividadCell).value_or(std::string());
    std::string r;
    if (actividad.find('=') != std::string::npos) {
        r = trimmed(actividad) + k;
    } else {
        // The code goes in first; if that write fails, the description isn't written either, so
        // the cell doesn't show a concept that the row lacks.
        if (!targets.writeRowField(kEditorGrid, "codcon", k)) return;
        r = trimmed(chosen.descripcio);
    }
    targets.write(kActividadCell, r);
}

}  // namespace classlib
