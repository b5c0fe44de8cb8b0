/*
 * Builds, filters and answers from a pick list described by a PickListSpec. A spec, for the
 * look-up box one made by txtf4Spec, names the table, the fields and the choice field; load reads
 * all of it into rows_, and filter then only rearranges shown_, the row positions that size, cell
 * and value go through. Row numbers handed in from outside are therefore positions in shown_, and
 * a filter or a new load changes their meaning. acceptChoice takes such a row, fetches the choice
 * as text and writes it to a target picked by the protocol's purpose.
 */
#include "classlib/pick_list.h"

#include <algorithm>

#include "classlib/list_source.h"
#include "classlib/protocol.h"
#include "classlib/targets.h"
#include "desk/ui.h"
#include "xbase/codepage.h"

namespace classlib {

namespace {

bool is(std::string_view purpose, std::string_view name) {
    return sameText(purpose, name);
}

PickListSpec ebadeSpec(std::string caption, std::string_view tipo) {
    PickListSpec s;
    s.caption = std::move(caption);
    // The code goes between the quotes as it is, so it must hold no single quote: "TJ" gives
    // "ipebade where tipo='TJ'".
    s.tabla = "ipebade where tipo='" + std::string(tipo) + "'";
    s.campos = "tipo,codigo,nombre";
    s.elcampo = "codigo";
    s.columns = {{"Tipo", 40}, {"Código", 120}, {"Nombre", 320}};
    return s;
}

// The concept codes of a comma-separated list, each without its blanks.
bool listHolds(std::string_view list, std::string_view code) {
    size_t start = 0;
    // The test is <= so that the part after a last comma is looked at too: "01," has size 3 and
    // yields "01" and then an empty part at 3. An empty list likewise yields one empty part.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        if (trimmed(list.substr(start, comma - start)) == code) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

std::optional<PickListSpec> txtf4Spec(std::string_view purpose, std::string_view box) {
    if (is(purpose, purpose::Tarjetas)) return ebadeSpec("Tabla de Tarjetas", "TJ");
    if (is(purpose, purpose::Ebade)) return ebadeSpec("Entidades Bancarias para Depósito", "DP");
    if (is(purpose, purpose::Efectivo) || is(purpose, purpose::Bancos)) {
        // Efectivo and Bancos differ by box, not by purpose: the first box picks a code from
        // ipebade, any other box a bank name from kvbanco. acceptChoice later tells the two apart
        // by elcampo.
        if (sameText(box, "mitextbox1")) return ebadeSpec("Tabla de Bancos", "FE");
        PickListSpec s;
        s.caption = "Tabla de Bancos";
        s.tabla = "kvbanco";
        s.campos = "nombre,nro_banco";
        s.elcampo = "nombre";
        s.columns = {{"Nombre", 320}, {"No. de Banco", 120}};
        return s;
    }
    return std::nullopt;
}

std::vector<std::string> filterWords(std::string_view text) {
    const std::string t = trimmed(text);
    std::vector<std::string> words;
    if (t.empty()) return words;
    size_t start = 0;
    while (true) {
        const size_t plus = t.find('+', start);
        // Words are cut but not trimmed: "A + B" gives "A " and " B", and "A+" gives "A" and an
        // empty word.
        words.push_back(
            t.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return words;
}

PickList::PickList(std::filesystem::path dataFolder, PickListSpec spec)
    : folder_(std::move(dataFolder)), spec_(std::move(spec)) {}

int PickList::fieldOf(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (xbase::sameName(fields_[i].name, trimmed(name))) return int(i);
    return -1;
}

void PickList::load() {
    ListSource source = ListSource::parse(spec_.tabla);
    std::vector<std::string> names = splitFieldList(spec_.campos);
    // Counted before the extra fields join, since they are read but not shown. With campos
    // "nombre" and elcampo "codigo", two fields are read and one column is shown.
    const size_t shown = names.size();
    for (const std::string* extra : {&spec_.elcampo, &spec_.elcampoCodigo}) {
        const std::string f = trimmed(*extra);
        if (f.empty()) continue;
        bool has = false;
        for (const auto& n : names) has = has || xbase::sameName(n, f);
        if (!has) names.push_back(f);
    }
    // Members change only from here on, so a LookupError from parse or read leaves the former list
    // in place.
    rows_ = source.read(folder_, names);
    fields_ = rows_.fields;
    shownColumns_ = int(shown);
    textColumns_.clear();
    for (int i = 0; i < shownColumns_; ++i)
        if (fields_[i].type == 'C' || fields_[i].type == 'M') textColumns_.push_back(i);
    shown_.resize(rows_.size());
    for (size_t i = 0; i < shown_.size(); ++i) shown_[i] = uint32_t(i);
}

void PickList::filter(std::string_view text) {
    const std::vector<std::string> words = filterWords(text);
    // The words are tested against the rows still shown, so filters add up: "BANCO" and then
    // "NORTE" leaves rows holding both. Only an empty text widens the list again, by reading the
    // table anew.
    if (words.empty()) {
        load();
        return;
    }
    std::vector<uint32_t> kept;
    for (uint32_t r : shown_) {
        bool all = true;
        for (const std::string& w : words) {
            bool found = false;
            for (int c : textColumns_) {
                const xbase::Value& v = rows_.cell(r, size_t(c));
                if (v.isCharacter() && paddedContains(v.str(), fields_[c].width, w)) {
                    found = true;
                    break;
                }
            }
            if (!found) {
                all = false;
                break;
            }
        }
        if (all) kept.push_back(r);
    }
    shown_ = std::move(kept);
}

std::string PickList::cellText(size_t row, int column) const {
    return displayText(cell(row, column), fields_[column]);
}

std::string PickList::value(size_t row, std::string_view field) const {
    const int f = fieldOf(field);
    if (f < 0 || row >= shown_.size()) return {};
    const xbase::Value& v = cell(row, f);
    if (!v.isCharacter()) return displayText(v, fields_[f]);
    // Cells of type C were stored without trailing blanks, so the field's width is put back here;
    // memo text is returned as stored.
    return fields_[f].type == 'C' ? padded(v.str(), fields_[f].width) : v.str();
}

void acceptChoice(const PickList& list, size_t row, const Protocol& protocol, Targets& targets,
                  desk::Ui& ui) {
    if (row >= list.size()) return;
    const PickListSpec& spec = list.spec();
    const std::string purpose = trimmed(protocol.f4de());
    const std::string choice = rightTrimmed(list.value(row, spec.elcampo));

    if (is(purpose, purpose::Tarjetas) || is(purpose, purpose::Ebade)) {
        targets.write(kLaformaBox1, choice);
        return;
    }
    if (is(purpose, purpose::Efectivo) || is(purpose, purpose::Bancos)) {
        // The field of the choice decides the box: a code goes to the first, a bank name to the
        // second.
        if (sameText(spec.elcampo, "codigo")) targets.write(kLaformaBox1, choice);
        if (sameText(spec.elcampo, "nombre")) targets.write(kLaformaBox2, choice);
        return;
    }
    if (is(purpose, purpose::Conceptos)) {
        const std::string code = protocol.elcodigo();
        std::string target;
        // Only these three codes have a column to write to; under any other code the choice is
        // dropped without a message.
        if (sameText(code, "INAAN") || sameText(code, "DEAAN"))
            target = "Frmtabla.Gridtabla1.column3";
        else if (sameText(code, "DIAAC"))
            target = "Frmtabla.Gridtabla1.column5";
        else
            return;
        const std::string current = targets.read(target).value_or(std::string());
        if (listHolds(current, choice)) {
            ui.inform(std::string(kYaIncluido), desk::kTitle, desk::Icon::Stop);
            return;
        }
        const std::string list = trimmed(current);
        // A target that cannot be read counts as empty and gets the choice alone; "01, 02" with
        // choice "05" becomes "01, 02,05".
        targets.write(target, list.empty() ? choice : list + "," + choice);
        return;
    }
    // The generic write-back, the empty purpose among them.
    const std::string current = targets.read(spec.eltext).value_or(std::string());
    const std::string v = trimmed(choice);
    // An empty choice skips the test, because find reports an empty string in every text.
    if (!v.empty() && current.find(v) != std::string::npos) {
        ui.inform(std::string(kYaIncluido), desk::kTitle, desk::Icon::Stop);
        return;
    }
    targets.write(spec.eltext, trimmed(current) + choice);
    // The second target is overwritten with its field's value, while the first one is appended to.
    if (!trimmed(spec.eltextCodigo).empty())
        targets.write(spec.eltextCodigo, rightTrimmed(list.value(row, spec.elcampoCodigo)));
}

}  // namespace classlib
