/*
 * Decides which chart of accounts to list, loads it, searches and filters it, and writes the
 * chosen code back to the control that asked for it. Rows are stored once in `rows_`; the full and
 * the filtered list are vectors of indexes into it, and callers use positions in whichever is
 * shown. The two prefix indexes are built on first use over the shown list, so a change of rows or
 * filter has to clear them. The usual order is accountOpening, load, seek or filter, then accept.
 */
#include "classlib/account_lookup.h"

#include <algorithm>

#include "classlib/list_source.h"
#include "classlib/pick_list.h"
#include "classlib/protocol.h"
#include "classlib/targets.h"
#include "desk/ui.h"
#include "xbase/codepage.h"

namespace classlib {

namespace {

// The bank-entities screen's "Código" column, however the opener spelled its path.
bool isEbadeCodigo(const std::optional<TargetPath>& t) {
    return t && !t->isVariable() && sameText(t->screen, "Frmebade") && t->controls.size() == 1 &&
           sameText(t->controls[0], "Gridtabla1") && t->column == 2;
}

}  // namespace

// The first rule that fits wins: the table editor's target, then the bank-entities cell, then the
// purpose. A table-editor target in column 1 or 2 doesn't settle the chart and falls through to
// the later rules.
AccountOpening accountOpening(const Protocol& protocol, Targets& targets) {
    AccountOpening open;
    const std::string target = protocol.gridcolumna();
    if (auto t = parseTarget(target); t && !t->isVariable()) {
        if (sameText(t->screen, "Frmtabla") && t->column >= 3) {
            // Columns 3 to 8 take the accounts chart and columns from 9 up the budget chart;
            // column 9, for example, lists `palabras` as the name.
            open.chart = t->column <= 8 ? Chart::Accounts : Chart::Budget;
            if (protocol.f4())
                open.positionOn = trimmed(targets.read(target).value_or(std::string()));
            return open;
        }
    }
    if (isEbadeCodigo(parseTarget(target))) {
        open.chart = Chart::BankAccounts;
        return open;
    }
    const std::string purpose = protocol.f4de();
    if (sameText(purpose, purpose::Prescripcion) || sameText(purpose, purpose::Anulacion))
        open.chart = Chart::Accounts;
    return open;
}

void AccountList::load(const std::filesystem::path& dataFolder, Chart chart) {
    std::vector<AccountRow> rows;
    int codigoWidth = 0, nombreWidth = 0;
    if (chart != Chart::None) {
        const bool budget = chart == Chart::Budget;
        const ListSource source(budget ? "kvmaepre" : "kvmae", {});
        ListRows read =
            source.read(dataFolder, {"codigo", budget ? "palabras" : "nombre", "aplica"});
        // The filter on `aplica` is done here, as the source has no condition. A value that isn't
        // text counts as empty, so it passes for the accounts and budget charts and fails for the
        // bank accounts.
        const std::string wanted = chart == Chart::BankAccounts ? "B" : "";
        codigoWidth = read.fields[0].width;
        nombreWidth = read.fields[1].width;
        for (size_t r = 0; r < read.size(); ++r) {
            const xbase::Value& a = read.cell(r, 2);
            if ((a.isCharacter() ? trimmed(a.str()) : std::string()) != wanted) continue;
            const xbase::Value& c = read.cell(r, 0);
            const xbase::Value& n = read.cell(r, 1);
            rows.push_back({c.isCharacter() ? c.str() : std::string(),
                            n.isCharacter() ? n.str() : std::string()});
        }
        if (chart != Chart::BankAccounts) {
            // By code in the code page's byte order, as the chart's index keeps it.
            std::vector<std::pair<std::string, uint32_t>> keys;
            // Each key carries the row's index, so the rows themselves are moved only once, after
            // the sort. Comparing UTF-8 text directly could order accented or special characters
            // differently from their code page bytes.
            keys.reserve(rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                keys.emplace_back(xbase::utf8ToCp1252(rows[i].codigo), uint32_t(i));
            // Stable, so rows with the same code keep the table's order.
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<AccountRow> sorted;
            sorted.reserve(rows.size());
            for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
            rows = std::move(sorted);
        }
    }
    setRows(std::move(rows), codigoWidth, nombreWidth);
}

// Replaces the rows and resets what was derived from the old ones: the upper-cased names, the
// filter and both prefix indexes. `buscar_` is kept, so the search field survives a reload.
void AccountList::setRows(std::vector<AccountRow> rows, int codigoWidth, int nombreWidth) {
    rows_ = std::move(rows);
    codigoWidth_ = codigoWidth;
    nombreWidth_ = nombreWidth;
    upperNames_.clear();
    all_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) all_[i] = uint32_t(i);
    filteredRows_.clear();
    filtered_ = false;
    for (PrefixSeek& seek : seek_) seek.clear();
}

// Builds the index for one field on first use and keeps it until setRows or filter clears it. The
// texts are taken in shown order, so a hit is a position for row(), not an index into `rows_`.
const PrefixSeek& AccountList::seekBy(Field f) const {
    PrefixSeek& seek = seek_[f == Field::Codigo ? 0 : 1];
    if (!seek.built()) {
        const auto& s = shown();
        std::vector<std::string_view> texts;
        texts.reserve(s.size());
        for (uint32_t i : s)
            texts.push_back(f == Field::Codigo ? rows_[i].codigo : rows_[i].nombre);
        seek.build(std::move(texts), f == Field::Codigo ? codigoWidth_ : nombreWidth_);
    }
    return seek;
}

std::optional<size_t> AccountList::seek(std::string_view typed) const {
    return seekBy(buscar_).first(typed);
}

// Searches by code whatever `buscar_` says. An empty code is a prefix of every text, so it gives
// the first row shown, if there is one.
std::optional<size_t> AccountList::positionOn(std::string_view code) const {
    return seekBy(Field::Codigo).first(trimmed(code));
}

void AccountList::filter(std::string_view text) {
    const std::vector<std::string> words = filterWords(xbase::upperText(trimmed(text)));
    // Cleared before either outcome, since both change the list that the indexes describe.
    for (PrefixSeek& seek : seek_) seek.clear();
    if (words.empty()) {
        filtered_ = false;
        filteredRows_.clear();
        return;
    }
    // The upper-cased names are made once per set of rows; setRows empties them, and the size test
    // notices that.
    if (upperNames_.size() != rows_.size()) {
        upperNames_.clear();
        upperNames_.reserve(rows_.size());
        for (const auto& r : rows_) upperNames_.push_back(xbase::upperText(r.nombre));
    }
    filteredRows_.clear();
    for (uint32_t i : all_) {
        bool all = true;
        // Each word may match in a different field: "11" and "CAJA" keep code 1105 named "Caja
        // General", the first by its code and the second by its name.
        for (const auto& w : words)
            if (!paddedContains(rows_[i].codigo, codigoWidth_, w) &&
                !paddedContains(upperNames_[i], nombreWidth_, w)) {
                all = false;
                break;
            }
        if (all) filteredRows_.push_back(i);
    }
    filtered_ = true;
}

// `row` is a position in the shown list; one past its end returns false without a message.
// Refusing a summary account such as "11." leaves `F4` and the targets untouched, so the user can
// choose again.
bool AccountList::accept(size_t row, Protocol& protocol, Targets& targets, desk::Ui& ui) const {
    if (row >= size()) return false;
    const AccountRow& r = this->row(row);
    const std::string k = trimmed(r.codigo);
    if (!k.empty() && k.back() == '.') {
        ui.inform(std::string(kCuentaMayor), desk::kTitle, desk::Icon::None);
        return false;
    }
    const std::string target = protocol.gridcolumna();
    // Having no target skips only this write; the purpose below can still send the code to
    // `kPrescriText`, and with both present both are written.
    if (!sameText(target, kNoTarget)) {
        targets.write(target, k);
        if (isEbadeCodigo(parseTarget(target))) targets.write(kEbadeNombre, rightTrimmed(r.nombre));
    }
    const std::string purpose = protocol.f4de();
    if (sameText(purpose, purpose::Prescripcion) || sameText(purpose, purpose::Anulacion))
        targets.write(kPrescriText, k);
    closeAccountLookup(protocol);
    return true;
}

void closeAccountLookup(Protocol& protocol) {
    protocol.setF4(false);
}

}  // namespace classlib
