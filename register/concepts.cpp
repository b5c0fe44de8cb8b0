/*
 * Keeps the table of billing concepts and what hangs on each one: a rate table named after its
 * code, a numbered place in the priority table, and its own position in `orden`. A new concept
 * starts as a blank row from `nuevo`, gets its code and rate table through `acceptCode`, and its
 * priority through `ensurePriority`; `dropEmptyCodes` deletes rows still without a code.
 * `eliminar` undoes all of this, closing the gaps in both numberings. Since rate tables share the
 * IP prefix with the system's tables, `systemTableClash` is consulted before a new code is
 * accepted and before a file is removed.
 */
#include "register/concepts.h"

#include <algorithm>
#include <set>

#include "desk/ui.h"
#include "platform/folders.h"
#include "register/table_rows.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/field.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace reg {

namespace fs = std::filesystem;
namespace C = templates::IPCONCEP;
namespace P = templates::IPPRRIDA;
using xbase::Table;
using xbase::Value;

namespace {

std::string upper(std::string_view s) {
    return xbase::upperText(s);
}

}  // namespace

// Only blanks are trimmed and the case stays as given, so callers that compare names must raise
// both sides first, as `systemTableClash` does.
std::string rateTableName(std::string_view code) {
    return "IP" + trimmed(code);
}

// Built on the first call and kept for the rest of the run. The set drops names that several
// sources share.
const std::vector<std::string>& systemTables() {
    static const std::vector<std::string> list = [] {
        std::set<std::string> names;
        for (const auto& t : shell::setupList()) names.insert(upper(t));
        for (const auto& t : shell::reorganiseList()) names.insert(upper(t));
        for (const auto& t : shell::tagTables()) names.insert(upper(t));
        for (const auto& [from, to] : shell::replacedFiles()) {
            // The name is cut at its first dot, so "IPMAE.DBF" gives "IPMAE"; without a dot `find`
            // yields npos and the whole name stays. Names without the IP prefix can be left out
            // because a rate table's name always begins with it.
            const std::string stem = upper(to.substr(0, to.find('.')));
            if (stem.starts_with("IP")) names.insert(stem);
        }
        for (const auto& all : templates::kAllTemplates) {
            const std::string_view f = all.file;
            const std::string stem = upper(f.substr(0, f.find('.')));
            if (stem.starts_with("IP")) names.insert(stem);
        }
        // The ledger's history, made by the year-end closing.
        names.insert("IPHISTOR");
        return std::vector<std::string>(names.begin(), names.end());
    }();
    return list;
}

// Returns the name of the system table that the code's rate table would collide with, or an empty
// text when the code is free. `kImpre` is let through before the list is searched, so an empty
// result for it does not mean its table may be removed.
std::string systemTableClash(std::string_view code) {
    const std::string name = upper(rateTableName(code));
    if (name == upper(rateTableName(kImpre))) return {};
    const auto& all = systemTables();
    return std::find(all.begin(), all.end(), name) != all.end() ? name : std::string();
}

// A table already in the folder is left as it is, rows included, so calling this again for the
// same code does no harm.
void createRateTable(const fs::path& dataFolder, std::string_view code) {
    const std::string name = rateTableName(code);
    if (platform::findInFolder(dataFolder, name + ".DBF")) return;
    namespace R = templates::IPIMPRE;
    // Only the names come from the IPIMPRE template; types and widths are fixed here and do not
    // follow a change in the template.
    const xbase::FieldList fields = {xbase::makeField(std::string(R::vigenciad.name), 'C', 4),
                                     xbase::makeField(std::string(R::vigenciah.name), 'C', 4),
                                     xbase::makeField(std::string(R::descripcio.name), 'C', 100),
                                     xbase::makeField(std::string(R::porcentaje.name), 'N', 8, 5),
                                     xbase::makeField(std::string(R::valor.name), 'N', 20, 2),
                                     xbase::makeField(std::string(R::condicion.name), 'C', 250),
                                     xbase::makeField(std::string(R::base.name), 'C', 250)};
    Table::create(dataFolder / (name + ".DBF"), fields);
}

Concepts::Concepts(shell::Program& program)
    : program_(program), table_(openShared(program.dataFolder(), C::kTable)) {}

Concepts::~Concepts() = default;

Concept Concepts::read(uint32_t recno) {
    Table& t = *table_;
    Concept c;
    c.recno = recno;
    c.codcon = rightTrimmed(textAt(t, recno, C::codcon));
    c.descripcio = rightTrimmed(textAt(t, recno, C::descripcio));
    c.cntblzar = trimmed(textAt(t, recno, C::cntblzar));
    c.generar = trimmed(textAt(t, recno, C::generar));
    c.orden = int(numberAt(t, recno, C::orden));
    c.eliminar = logicalAt(t, recno, C::eliminar);
    return c;
}

std::vector<Concept> Concepts::list() {
    std::vector<Concept> out;
    for (uint32_t r : liveRows(*table_)) out.push_back(read(r));
    return out;
}

// The new row goes last: with positions 1, 2 and 3 in use it gets 4, and in an empty table 1.
// `eliminar` is set to true because a row with false there is refused by the deletion below.
uint32_t Concepts::nuevo() {
    int top = 0;
    for (const Concept& c : list()) top = std::max(top, c.orden);
    Table& t = *table_;
    std::vector<Value> row = blankRow(t);
    row[size_t(templates::fieldIn(t, C::orden))] = Value(top + 1);
    row[size_t(templates::fieldIn(t, C::eliminar))] = Value(true);
    return t.append(row);
}

// Returns false when the code is refused, with nothing written; an empty code is refused without a
// message here. The clash checks run only for a new concept, and all of them come before the row
// is changed or the rate table created.
bool Concepts::acceptCode(uint32_t recno, std::string_view typed, bool isNew) {
    const std::string code = trimmed(upper(typed));
    if (code.empty()) return false;
    desk::Ui& ui = program_.ui();
    if (isNew) {
        for (const Concept& c : list()) {
            if (c.recno == recno) continue;
            // A longer existing code also counts as a clash: with "ABC1" present, "ABC" is
            // refused.
            if (trimmed(c.codcon).starts_with(code)) {
                ui.inform(std::string(kYaExiste), desk::kTitle, desk::Icon::Stop);
                return false;
            }
        }
        if (!shell::VALICOD(code, program_)) return false;
        if (const std::string clash = systemTableClash(code); !clash.empty()) {
            ui.inform("El código " + code + " no puede usarse: su tabla de tarifas sería " + clash +
                          ", una tabla del sistema",
                      desk::kTitle, desk::Icon::Stop);
            return false;
        }
    }
    Table& t = *table_;
    if (rightTrimmed(textAt(t, recno, C::codcon)) != code)
        t.put(recno, templates::fieldIn(t, C::codcon), Value(code));
    if (isNew) createRateTable(program_.dataFolder(), code);
    return true;
}

bool Concepts::eliminar(uint32_t recno) {
    desk::Ui& ui = program_.ui();
    const Concept c = read(recno);
    const fs::path folder = program_.dataFolder();
    const std::string code = trimmed(c.codcon);
    // Two things block deletion: the row's own flag being false, or a live liquidation line whose
    // code begins with this one, so a line for "ABC1" also holds "ABC".
    bool used = !c.eliminar;
    if (!used && !code.empty()) {
        auto lines = openShared(folder, templates::IPMLQPRV::kTable);
        for (uint32_t r : liveRows(*lines))
            if (trimmed(textAt(*lines, r, templates::IPMLQPRV::codcon)).starts_with(code))
                used = true;
    }
    if (used) {
        ui.inform("El concepto " + code + " es utilizado en la liquidación.  No debe ser eliminado",
                  desk::kTitle, desk::Icon::Stop);
        return false;
    }
    if (!ui.ask(std::string(kBorrarTabla), std::string("¡ATENCION!"), desk::Answer::Yes))
        return false;

    auto prio = openShared(folder, P::kTable);
    Table& t = *table_;
    // The locks are declared before the transaction, so they are released after it is destroyed,
    // also when an exception leaves the function before the commit.
    TableLock lockConcepts(t), lockPriorities(*prio);
    xbase::Transaction txn;
    txn.add(t);
    txn.add(*prio);
    if (!code.empty()) {
        for (uint32_t r : liveRows(*prio)) {
            if (trimmed(textAt(*prio, r, P::codcon)) != code) continue;
            // The number is read before the row goes, since the rows above it move down by one:
            // removing 2 from 1, 2, 3, 4 leaves 1, 2, 3.
            const double gone = numberAt(*prio, r, P::numeprio);
            prio->setDeleted(r, true);
            const int f = templates::fieldIn(*prio, P::numeprio);
            for (uint32_t o : liveRows(*prio))
                if (double n = numberAt(*prio, o, P::numeprio); n > gone)
                    prio->put(o, f, Value(n - 1));
            break;
        }
    }
    t.setDeleted(recno, true);
    const int f = templates::fieldIn(t, C::orden);
    // The strict comparison keeps the removed row out of the renumbering, as its own position
    // equals `c.orden`.
    for (uint32_t o : liveRows(t))
        if (double n = numberAt(t, o, C::orden); n > c.orden) t.put(o, f, Value(n - 1));
    txn.commit();

    // The rate table goes once the rows are gone, and never a table of the system's own.
    if (!code.empty() && systemTableClash(code).empty() && code != kImpre) {
        // `kImpre` needs its own test above because `systemTableClash` answers empty for it.
        if (auto file = platform::findInFolder(folder, rateTableName(code) + ".DBF"))
            Table::removeFiles(*file);
    }
    return true;
}

// Only informs: the caller gets no result and the value is not changed. A lowercase letter also
// brings up the message.
void Concepts::checkContabilizar(std::string_view value) {
    const std::string v = trimmed(value);
    if (v == "F" || v == "P") return;
    program_.ui().inform(
        "Digite una (F) para contabilizar al Facturar o\r\nDigite una (P) para contabilizar el "
        "Pagar",
        desk::kTitle, desk::Icon::Stop);
}

void Concepts::checkGenerar(std::string_view value) {
    const std::string v = trimmed(value);
    if (v == "F" || v == "P") return;
    program_.ui().inform(
        "Digite una (F) para Generar el registro al Facturar o\r\nDigite una (P) para Generar "
        "el registro al Pagar",
        desk::kTitle, desk::Icon::Stop);
}

// The positions of the remaining rows are not renumbered.
void Concepts::dropEmptyCodes() {
    Table& t = *table_;
    for (uint32_t r : liveRows(t))
        if (trimmed(textAt(t, r, C::codcon)).empty()) t.setDeleted(r, true);
}

bool Concepts::hasRateTableEditor(std::string_view code) {
    const std::string k = trimmed(code);
    return !k.empty() && k != kAvalu && k != kOpera;
}

// Returns true only when this call filled the table. The first look, without the lock, spares
// locking in the usual case where priorities exist.
bool seedPriorities(const fs::path& dataFolder) {
    auto prio = openShared(dataFolder, P::kTable);
    if (!liveRows(*prio).empty()) return false;
    auto concepts = openShared(dataFolder, C::kTable);
    TableLock lock(*prio);
    if (!liveRows(*prio).empty()) return false;  // another workstation seeded meanwhile
    xbase::Transaction txn;
    txn.add(*prio);
    auto add = [&](std::string_view code, std::string_view desc, int n) {
        std::vector<Value> row = blankRow(*prio);
        row[size_t(templates::fieldIn(*prio, P::codcon))] = Value(code);
        row[size_t(templates::fieldIn(*prio, P::descripcio))] = Value(desc);
        row[size_t(templates::fieldIn(*prio, P::numeprio))] = Value(n);
        prio->append(row);
    };
    add(kIntrs, "Interéses", 1);
    int n = 2;
    for (uint32_t r : liveRows(*concepts)) {
        const std::string code = trimmed(textAt(*concepts, r, C::codcon));
        // Skipped before `n` advances, so it leaves no gap: the concepts around it get, say, 2 and
        // 3, after the interest row's 1.
        if (code == kOpera) continue;
        add(code, rightTrimmed(textAt(*concepts, r, C::descripcio)), n++);
    }
    txn.commit();
    return true;
}

// The concept must already be stored when this is called: if the table was empty, seeding takes
// its rows from the concepts table and the function returns without looking for `code`. Otherwise
// a missing code is added after the highest number, and one already present keeps its number and
// description.
void ensurePriority(const fs::path& dataFolder, std::string_view code,
                    std::string_view descripcio) {
    const std::string k = trimmed(code);
    if (seedPriorities(dataFolder)) return;
    auto prio = openShared(dataFolder, P::kTable);
    TableLock lock(*prio);
    double top = 0;
    for (uint32_t r : liveRows(*prio)) {
        if (trimmed(textAt(*prio, r, P::codcon)) == k) return;
        top = std::max(top, numberAt(*prio, r, P::numeprio));
    }
    std::vector<Value> row = blankRow(*prio);
    row[size_t(templates::fieldIn(*prio, P::codcon))] = Value(k);
    row[size_t(templates::fieldIn(*prio, P::descripcio))] = Value(trimmed(descripcio));
    row[size_t(templates::fieldIn(*prio, P::numeprio))] = Value(top + 1);
    prio->append(row);
}

// Publishes sample values into `scope_`, from the first live row of IPMAE and the codes of the
// concepts that come earlier. Either table may be absent: the code list is then empty, or the
// sample goes out with a null table and no row.
LiquidationCheck::LiquidationCheck(shell::Program& program, int orden) : scope_(program) {
    const fs::path folder = program.dataFolder();
    std::vector<std::string> earlier;
    if (auto concepts = openIfPresent(folder, C::kTable)) {
        for (uint32_t r : liveRows(*concepts)) {
            // Equal positions are left out too, so the concept being checked does not count among
            // its own predecessors.
            if (numberAt(*concepts, r, C::orden) >= orden) continue;
            const std::string code = trimmed(textAt(*concepts, r, C::codcon));
            if (!code.empty()) earlier.push_back(code);
        }
    }
    auto mae = openIfPresent(folder, templates::IPMAE::kTable);
    std::optional<uint32_t> first;
    if (mae) {
        const std::vector<uint32_t> rows = liveRows(*mae);
        if (!rows.empty()) first = rows.front();
    }
    liquidation::publishSample(scope_, mae.get(), first, earlier);
}

}  // namespace reg
