/*
 * Decides which look-up and check belong to a cell, carries out those checks, and keeps the row
 * list of a table being edited. cellRule picks the check by table code and column; the check
 * functions return true to accept a text, and otherwise inform the user and return false.
 * TableEditor holds record numbers in `rows_` and a position in `current_`, which is -1 when the
 * list is empty. Moving changes only the position, while adding and deleting also write to the
 * table.
 */
#include "classlib/table_editor.h"

#include <algorithm>

#include "classlib/account_lookup.h"
#include "classlib/list_source.h"
#include "classlib/pick_list.h"
#include "classlib/targets.h"
#include "desk/ui.h"
#include "xbase/expr/expression.h"
#include "xbase/table.h"

namespace classlib {

namespace {

bool is(std::string_view code, std::string_view name) {
    return sameText(code, name);
}

// The trimmed codes of a chart's column `codigo`, with or without the rows whose `aplica` is
// not empty.
bool chartHolds(const std::filesystem::path& folder, std::string_view table, std::string_view code,
                bool postableOnly) {
    // The cells follow the order of the columns asked for: 0 is `codigo` and 1 is `aplica`.
    ListRows rows = ListSource(std::string(table), {}).read(folder, {"codigo", "aplica"});
    for (size_t r = 0; r < rows.size(); ++r) {
        const xbase::Value& c = rows.cell(r, 0);
        // Only the stored code is trimmed here, so callers pass `code` already trimmed. The
        // comparison is case-sensitive.
        if (!c.isCharacter() || trimmed(c.str()) != code) continue;
        if (!postableOnly) return true;
        // A row whose `aplica` is filled does not end the search, since a later row with the same
        // code may have it empty.
        const xbase::Value& a = rows.cell(r, 1);
        if (!a.isCharacter() || trimmed(a.str()).empty()) return true;
    }
    return false;
}

}  // namespace

// Columns count from 1, and a column not listed gets the empty rule. In the Tabco table, column 5
// gives AccountsOnCode with the Account check, while column 21 gives neither look-up nor check.
CellRule cellRule(std::string_view code, int column) {
    using L = CellLookup;
    using C = CellCheck;
    if (is(code, table_code::Tabco)) {
        if (column == 2) return {L::Concept, C::None};
        if (column == 3) return {L::Accounts, C::Account};
        if (column >= 4 && column <= 8) return {L::AccountsOnCode, C::Account};
        if (column >= 9 && column <= 20) return {L::BudgetOnCode, C::Budget};
        return {};
    }
    if ((is(code, table_code::Inaan) || is(code, table_code::Deaan)) && column == 3)
        return {L::ConceptList, C::ConceptList};
    if (is(code, table_code::Diaac) && column == 5) return {L::ConceptList, C::ConceptList};
    if (is(code, table_code::Conceptos)) {
        if (column == 6) return {L::None, C::Condition};
        if (column == 7) return {L::EarlierConcepts, C::None};
    }
    return {};
}

std::string cellPath(int column) {
    return "Frmtabla.Gridtabla1.column" + std::to_string(column);
}

// Empty text is accepted, so a cell can be cleared. A code ending in a dot, such as "1105.", is
// refused before the chart is read; "1105" must be in kvmae on a row with an empty `aplica`.
bool checkAccount(const std::filesystem::path& dataFolder, int column, std::string_view text,
                  desk::Ui& ui) {
    const std::string code = trimmed(text);
    if (code.empty()) return true;
    if (code.back() == '.') {
        ui.inform(std::string(kCuentaMayor), desk::kTitle,
                  column == 3 ? desk::Icon::None : desk::Icon::Stop);
        return false;
    }
    if (!chartHolds(dataFolder, "kvmae", code, true)) {
        ui.inform(std::string(kNoExiste), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    return true;
}

bool checkBudget(const std::filesystem::path& dataFolder, std::string_view text, desk::Ui& ui) {
    const std::string code = trimmed(text);
    if (code.empty()) return true;
    if (code.back() == '.') {
        ui.inform(std::string(kCuentaMayor), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    // Unlike checkAccount, this accepts a code whatever its `aplica` holds.
    if (!chartHolds(dataFolder, "kvmaepre", code, false)) {
        ui.inform(std::string(kNoExiste), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    return true;
}

// `text` is both input and output: it may be replaced by "IMPRE" or lose one unknown item, so the
// caller must show it again after the call, whatever the result.
bool checkConceptList(const std::filesystem::path& dataFolder, std::string& text, desk::Ui& ui) {
    // Only trailing blanks go. A blank in front of an item stays part of it and keeps it from
    // matching a code.
    std::string list = rightTrimmed(text);
    if (trimmed(list).empty()) return true;
    std::vector<std::string> codes;
    ListRows rows = ListSource("ipconcep", {}).read(dataFolder, {"codcon"});
    for (size_t r = 0; r < rows.size(); ++r) {
        const xbase::Value& c = rows.cell(r, 0);
        const std::string k = c.isCharacter() ? rightTrimmed(c.str()) : std::string();
        // OPERA is kept out of the known codes, so typing it is refused like a code that does not
        // exist.
        if (k != "OPERA") codes.push_back(k);
    }
    if (codes.empty()) {
        ui.inform(std::string(kSoloImpre), desk::kTitle, desk::Icon::Stop);
        text = "IMPRE";
        return true;
    }
    // The items between commas, with where each begins.
    std::vector<std::pair<size_t, std::string>> items;
    // "A,,B" gives A at 0, an empty item at 2 and B at 3. A comma at the end also gives an empty
    // last item, which is refused below.
    for (size_t at = 0;;) {
        const size_t comma = list.find(',', at);
        items.emplace_back(
            at, list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // Goes from the last item to the first and stops at the first fault, so one call removes at
    // most one item, and a list with two unknown codes needs another check.
    for (size_t i = items.size(); i-- > 0;) {
        const std::string& item = items[i].second;
        if (item.empty()) {
            ui.inform(std::string(kDobleComa), desk::kTitle, desk::Icon::Stop);
            return false;
        }
        if (item == "IMPRE" || std::find(codes.begin(), codes.end(), item) != codes.end()) continue;
        ui.inform("El concepto " + item + " no existe", desk::kTitle, desk::Icon::Stop);
        // The item goes with the comma before it (after it, for the first item).
        const size_t begin = items[i].first;
        // With X unknown, "A,X,B" loses ",X" and becomes "A,B", while "X,B" loses "X," and becomes
        // "B". For a lone "X" the length is capped at the end of the text.
        if (i > 0)
            list.erase(begin - 1, item.size() + 1);
        else
            list.erase(0, std::min(list.size(), item.size() + 1));
        text = list;
        return false;
    }
    return true;
}

// A blank condition passes without being parsed. One that evaluates to a number, such as 2 + 3, is
// refused although its syntax is right.
bool checkCondition(std::string_view text, xbase::expr::Environment& env, desk::Ui& ui) {
    if (trimmed(text).empty()) return true;
    const xbase::expr::CheckResult r = xbase::expr::check(trimmed(text), env);
    // A condition must hold or fail; a sample that faults at run time (a division by zero)
    // leaves its type unknown and is accepted, as billing meets the fault with real values.
    const bool ok = r.ok && (!r.evaluated || r.value.isLogical() || r.value.isNull());
    if (!ok) ui.inform(std::string(kSintaxis), desk::kTitle, desk::Icon::Stop);
    return ok;
}

TableEditor::TableEditor(desk::Ui& ui, xbase::Table& table, std::string code)
    : ui_(ui), table_(table), code_(std::move(code)) {
    reload();
}

bool TableEditor::isTabco() const {
    return is(code_, table_code::Tabco);
}

// Collects the records not marked deleted in the order the scan visits them, then lets setOrder
// keep the position.
void TableEditor::reload() {
    std::vector<uint32_t> r;
    table_.scan([&](const xbase::RecordRef& rec) {
        if (!rec.deleted()) r.push_back(rec.recno());
        return true;
    });
    setOrder(std::move(r));
}

// Takes a new row order but stays on the same record, whose number must be read before `rows_` is
// cleared. On record 7, the order 9, 7, 4 gives position 1; if 7 is no longer listed the position
// is 0, and with no rows it is -1. Numbers outside the table and deleted records are dropped.
void TableEditor::setOrder(std::vector<uint32_t> recnos) {
    const uint32_t at = currentRecno();
    rows_.clear();
    const uint32_t count = table_.recordCount();
    for (uint32_t r : recnos)
        if (r >= 1 && r <= count && !table_.isDeleted(r)) rows_.push_back(r);
    auto it = std::find(rows_.begin(), rows_.end(), at);
    current_ = rows_.empty() ? -1 : it != rows_.end() ? int(it - rows_.begin()) : 0;
}

// 0 means no current row; it cannot be mistaken for a record, since setOrder admits numbers from 1
// up.
uint32_t TableEditor::currentRecno() const {
    return current_ >= 0 && current_ < int(rows_.size()) ? rows_[current_] : 0;
}

void TableEditor::setCurrent(int row) {
    // Must be handled before the clamp, whose upper bound would be -1 and so below its lower bound
    // of 0.
    if (rows_.empty()) {
        current_ = -1;
        return;
    }
    current_ = std::clamp(row, 0, int(rows_.size()) - 1);
}

void TableEditor::primero() {
    setCurrent(0);
}

// On the first row, or with no rows, the position stays where it is and the user gets a notice.
void TableEditor::anterior() {
    if (current_ <= 0) {
        setCurrent(0);
        ui_.notice(kPrincipio);
        return;
    }
    --current_;
}

void TableEditor::siguiente() {
    // With no rows, -1 + 1 is not below 0, so an empty list also ends here with the notice.
    if (current_ + 1 >= int(rows_.size())) {
        setCurrent(int(rows_.size()) - 1);
        ui_.notice(kFinal);
        return;
    }
    ++current_;
}

void TableEditor::ultimo() {
    setCurrent(int(rows_.size()) - 1);
}

// The new record goes to the end of the list whatever order the rows are in, and becomes current
// without a reload.
int TableEditor::nuevo() {
    const uint32_t r = insertRow();
    rows_.push_back(r);
    current_ = int(rows_.size()) - 1;
    return isTabco() ? 2 : 1;
}

bool TableEditor::eliminar() {
    const uint32_t r = currentRecno();
    if (r == 0) return false;
    if (!ui_.ask(std::string(kBorrar), std::string(kAtencion))) return false;
    // Kept before the reload, which no longer finds the deleted record and so falls back to
    // position 0.
    const int at = current_;
    deleteRow(r);
    reload();
    // After deleting position 3, the Tabco table stays at 3, where the following row has moved up,
    // and other tables go back to 2. setCurrent limits the position if the last row was the one
    // deleted.
    if (isTabco()) {
        setCurrent(at);
    } else if (at == 0) {
        setCurrent(0);
        ui_.notice(kPrincipio);
    } else {
        setCurrent(at - 1);
    }
    return true;
}

uint32_t TableEditor::insertRow() {
    return table_.appendBlank();
}

// The record is marked and not taken out of the table, so the numbers of the other records in
// `rows_` still hold.
void TableEditor::deleteRow(uint32_t recno) {
    table_.setDeleted(recno, true);
}

}  // namespace classlib
