/*
 * Edits the liquidation lines on a working copy and turns that copy back into the shared table.
 * makeWorkingCopy loads the lines by `renglon`; insertLine and deleteLine, reached through
 * LinesEditor, renumber the copy alone; saveLines sorts it again, derives the fields it lacks and
 * overwrites the table. The names in copyFields tie load and save together.
 * previousYearReminderDue reads the stored table, so it must follow saveLines to judge the new
 * lines.
 */
#include "register/liquidation_lines.h"

#include <algorithm>

#include "register/table_rows.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace reg {

namespace fs = std::filesystem;
namespace L = templates::IPMLQPRV;
using xbase::Table;
using xbase::Value;

const std::string kPagosAnteriores =
    "Para una Correcta Integración de los Pagos con Presupuesto\r\n"
    "          Ejecutar el Proceso 'PAGOSANTERIORES'\r\n"
    "   En Procesos--->Otros Procesos--->Procesos Especiales";

// The list is built once and its order becomes the column order of the working copy. The first
// twenty names pair by position with lineCaptions; `codcon` comes last because it has no caption.
// A field added here is both loaded and saved, but a shown one needs its caption at the same
// position.
const std::vector<std::string>& copyFields() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l;
        for (templates::FieldRef f :
             {L::renglon, L::actividad, L::cxcvac,  L::cxcvan,   L::ingvac,   L::descuento,
              L::intvac,  L::intvan,    L::cod_prc, L::cod_prd,  L::cod_prco, L::cod_prcoc,
              L::in_prc,  L::in_prd,    L::in_prco, L::in_prcoc, L::an_prc,   L::an_prd,
              L::an_prco, L::an_prcoc,  L::codcon})
            l.emplace_back(f.name);
        return l;
    }();
    return list;
}

const std::vector<std::string>& lineCaptions() {
    static const std::vector<std::string> list = {"Ren.",
                                                  "Actividad",
                                                  "CxC V. Actual",
                                                  "CxC V. Anterior",
                                                  "Ing. V. Actual",
                                                  "Descuento",
                                                  "Int. V. Actual",
                                                  "Int. V. Anterior",
                                                  "Ejecución de Ingreso",
                                                  "Ing. por Recaudar",
                                                  "Ing. Extrapptal",
                                                  "Otros Ingresos",
                                                  "Ejecución del Interés",
                                                  "Interés por Recaudar",
                                                  "Interés Extrapptal",
                                                  "Interés Otros Ing.",
                                                  "Ejec. Ingreso V.Anterior",
                                                  "Ing. por Recaudar V.Anterior",
                                                  "Ing. Extrapptal V.Anterior",
                                                  "Otros Ing. V.Anterior"};
    return list;
}

namespace {

// The rows not deleted, by `renglon` and then by record number.
std::vector<uint32_t> byRenglon(Table& t) {
    std::vector<uint32_t> rows = liveRows(t);
    const int f = t.fieldIndex(L::renglon.name);
    std::vector<std::pair<double, uint32_t>> keyed;
    for (uint32_t r : rows) {
        const Value v = t.get(r, f);
        keyed.emplace_back(v.isNumeric() ? v.num() : 0, r);
    }
    // A stable sort keeps lines with the same number in the order liveRows gave them, so repeated
    // saves do not shuffle duplicates. A number that is not numeric sorts as 0.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    rows.clear();
    for (const auto& k : keyed) rows.push_back(k.second);
    return rows;
}

double renglonOf(Table& t, uint32_t recno) {
    const Value v = t.get(recno, t.fieldIndex(L::renglon.name));
    return v.isNumeric() ? v.num() : 0;
}

}  // namespace

std::unique_ptr<Table> makeWorkingCopy(shell::Program& program) {
    const fs::path folder = program.dataFolder();
    auto lines = openShared(folder, L::kTable);
    xbase::FieldList fields;
    for (const std::string& name : copyFields()) {
        const int i = lines->fieldIndex(name);
        // A field the table lacks still gets a column, 40 characters wide, so the copy has the
        // full set of names and its columns stay in step with copyFields.
        fields.push_back(i >= 0 ? lines->fields()[size_t(i)] : xbase::makeField(name, 'C', 40));
    }
    auto copy = Table::create(folder / shell::Arctemp(program, "DBF"), fields, {}, true);
    // Source positions are looked up once, parallel to `fields`; -1 marks a column without a
    // source, which is filled with a blank.
    std::vector<int> from;
    for (const std::string& name : copyFields()) from.push_back(lines->fieldIndex(name));
    for (uint32_t r : byRenglon(*lines)) {
        std::vector<Value> row;
        for (size_t i = 0; i < from.size(); ++i)
            row.push_back(from[i] >= 0 ? lines->get(r, from[i]) : blankValue(fields[i]));
        copy->append(row);
    }
    copy->flush();
    return copy;
}

uint32_t insertLine(Table& copy, uint32_t recno) {
    const int f = copy.fieldIndex(L::renglon.name);
    const std::vector<uint32_t> rows = liveRows(copy);
    double m = 0;
    for (uint32_t r : rows) m = std::max(m, renglonOf(copy, r));
    const double c = recno ? renglonOf(copy, recno) : 0;
    double number;
    // A highest number of 0 means an empty copy or one whose lines carry no number yet; numbering
    // then starts at 1.
    if (m == 0) {
        number = 1;
    } else if (c >= m) {
        number = c + 1;
    } else {
        // `rows` was collected before the append and each record is visited once, so no line moves
        // twice and the new one is not moved at all.
        for (uint32_t r : rows)
            if (double n = renglonOf(copy, r); n >= c + 1) copy.put(r, f, Value(n + 1));
        number = c + 1;
    }
    std::vector<Value> row = blankRow(copy);
    row[size_t(f)] = Value(number);
    return copy.append(row);
}

void deleteLine(Table& copy, uint32_t recno) {
    const int f = copy.fieldIndex(L::renglon.name);
    // The number is read before anything is deleted, as it selects both the lines that go and
    // those that move. With numbers 1, 2, 2, 3, deleting either 2 removes both and the 3 becomes
    // 2.
    const double c = renglonOf(copy, recno);
    for (uint32_t r : liveRows(copy))
        if (renglonOf(copy, r) == c) copy.setDeleted(r, true);
    for (uint32_t r : liveRows(copy))
        if (double n = renglonOf(copy, r); n > c) copy.put(r, f, Value(n - 1));
}

// Works in two stages: complete rows are first built in memory from the copy and the concepts,
// then written under the lock. The lock is thus held for the writing only, and an error while
// building leaves the table untouched.
void saveLines(const fs::path& dataFolder, Table& copy) {
    namespace C = templates::IPCONCEP;
    // The concepts' switches, by code: the first row of each code.
    struct Switches {
        std::string cntblzar, generar;
    };
    std::vector<std::pair<std::string, Switches>> concepts;
    {
        auto ipconcep = openShared(dataFolder, C::kTable);
        for (uint32_t r : liveRows(*ipconcep))
            concepts.push_back({rightTrimmed(textAt(*ipconcep, r, C::codcon)),
                                {trimmed(textAt(*ipconcep, r, C::cntblzar)),
                                 trimmed(textAt(*ipconcep, r, C::generar))}});
    }
    // The search runs from the front, so where a code occurs twice its first live row decides. A
    // null result means no concept has the code, which the two switches below treat as a case of
    // its own.
    auto find = [&](const std::string& code) -> const Switches* {
        for (const auto& [k, s] : concepts)
            if (k == code) return &s;
        return nullptr;
    };

    auto lines = openShared(dataFolder, L::kTable);
    Table& t = *lines;
    // Each line as the table holds it.
    std::vector<std::vector<Value>> rows;
    for (uint32_t r : byRenglon(copy)) {
        // The row starts blank, so a field that is neither in copyFields nor set below is blank
        // after each save, whatever the table held before.
        std::vector<Value> row = blankRow(t);
        auto set = [&](templates::FieldRef field, const Value& v) {
            const int i = templates::fieldIn(t, field);
            if (i >= 0) row[size_t(i)] = v;
        };
        auto copied = [&](templates::FieldRef field) {
            const int i = copy.fieldIndex(field.name);
            return i >= 0 ? copy.get(r, i) : Value(std::string());
        };
        for (const std::string& name : copyFields()) {
            const int i = t.fieldIndex(name);
            const int j = copy.fieldIndex(name);
            if (i >= 0 && j >= 0) row[size_t(i)] = copy.get(r, j);
        }
        set(L::cod_prdo, copied(L::cod_prc));
        set(L::cod_prdoc, copied(L::cod_prd));
        set(L::in_prdo, copied(L::in_prc));
        set(L::in_prdoc, copied(L::in_prd));
        set(L::an_prdo, copied(L::an_prc));
        set(L::an_prdoc, copied(L::an_prd));
        // The switches store opposite senses. A concept with "P" in both cells gives `nocntblzar`
        // true and `genfac` false; with "F" or blank cells they are false and true, and a line
        // whose code matches no concept gets the same false and true.
        const Value code = copied(L::codcon);
        const Switches* s = find(code.isCharacter() ? rightTrimmed(code.str()) : std::string());
        set(L::nocntblzar, Value(s && !s->cntblzar.empty() && s->cntblzar != "F"));
        set(L::genfac, Value(!s || s->generar.empty() || s->generar == "F"));
        rows.push_back(std::move(row));
    }

    // The table's rows take the lines in order; rows left over are deleted, lines left over
    // appended. All of it one transaction under the table's lock.
    TableLock lock(t);
    // Declared after the lock, the transaction is destroyed before it, so the table is still
    // locked while a failed save is undone.
    xbase::Transaction txn;
    txn.add(t);
    const uint32_t count = t.recordCount();
    uint32_t r = 1;
    for (const auto& row : rows) {
        // Existing records are reused from the first on, deleted ones included, so saving does not
        // lengthen the table needlessly. With 5 records and 3 lines, records 1 to 3 are
        // overwritten and 4 and 5 marked deleted; with 7 lines, two are appended. Record order
        // then equals line order.
        if (r <= count) {
            t.putRow(r, row);
            // putRow is followed by an explicit recall, because a line may land on a record that
            // an earlier, shorter save had marked deleted.
            if (t.isDeleted(r)) t.setDeleted(r, false);
            ++r;
        } else {
            t.append(row);
        }
    }
    for (; r <= count; ++r)
        if (!t.isDeleted(r)) t.setDeleted(r, true);
    txn.commit();
}

bool previousYearReminderDue(const fs::path& dataFolder) {
    auto lines = openShared(dataFolder, L::kTable);
    for (uint32_t r : liveRows(*lines)) {
        // The first live IMPRE line settles the answer, as every path below returns; later IMPRE
        // lines are not looked at.
        if (rightTrimmed(textAt(*lines, r, L::codcon)) != "IMPRE") continue;
        const std::string a = rightTrimmed(textAt(*lines, r, L::an_prc));
        const std::string b = rightTrimmed(textAt(*lines, r, L::an_prd));
        const std::string c = rightTrimmed(textAt(*lines, r, L::an_prco));
        if (trimmed(a).empty() || trimmed(b).empty() || trimmed(c).empty()) return false;
        namespace T = templates::IPTRAIDC;
        auto ledger = openIfPresent(dataFolder, T::kTable);
        // Without a ledger, or without one of its three code fields, no row can carry the codes,
        // so the reminder is due.
        if (!ledger) return true;
        const int fa = templates::fieldIn(*ledger, T::an_prc);
        const int fb = templates::fieldIn(*ledger, T::an_prd);
        const int fc = templates::fieldIn(*ledger, T::an_prco);
        if (fa < 0 || fb < 0 || fc < 0) return true;
        // One pass over the raw rows: the ledger is the largest table of the folder.
        bool carried = false;
        ledger->scan([&](const xbase::RecordRef& rec) {
            if (rec.deleted()) return true;
            // All three codes must match in the same ledger row. Returning false from the callback
            // ends the scan at the first such row.
            carried = rightTrimmed(rec.text(fa)) == a && rightTrimmed(rec.text(fb)) == b &&
                      rightTrimmed(rec.text(fc)) == c;
            return !carried;
        });
        return !carried;
    }
    return false;
}

// The base editor's insertion is replaced so that the new line is numbered after the current one;
// the record number returned is that of the appended row.
uint32_t LinesEditor::insertRow() {
    return insertLine(table(), currentRecno());
}

void LinesEditor::deleteRow(uint32_t recno) {
    deleteLine(table(), recno);
}

}  // namespace reg
