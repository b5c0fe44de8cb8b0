/*
 * Carries a property from its checks to its store, keeping its account number, cadastral code and
 * yearly values consistent. Two sets of work areas are used: the window's context holds the edited
 * rows, while a private context with deleted rows visible answers which accounts and codes are
 * taken. A save takes the header lock of the property table, repeats the duplicate test and takes
 * the account anew when adding, then writes values and property in one transaction. Methods that
 * move through the window's other tables select the property table again before they finish,
 * because the window works on that one.
 */
#include "register/property.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "classlib/record_bar.h"
#include "classlib/targets.h"
#include "desk/ui.h"
#include "register/table_rows.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

namespace reg {

namespace M = templates::IPMAE;
namespace A = templates::IPAVALUO;
namespace O = templates::IPOTRPRO;

using classlib::trimmed;

namespace {

// A value that is not text reads as an empty string, so callers need no type test of their own.
std::string textOf(const xbase::Value& v) {
    return v.isCharacter() ? v.str() : std::string();
}

double numberOf(const xbase::Value& v) {
    return v.isNumeric() ? v.num() : 0;
}

// Blank is judged by kind: text of only blanks, zero, false and an empty date all count as
// missing. A required numeric field holding 0 therefore fails its save check.
bool isEmpty(const xbase::Value& v) {
    if (v.isCharacter()) return trimmed(v.str()).empty();
    if (v.isNumeric()) return v.num() == 0;
    if (v.isLogical()) return !v.logical();
    if (v.isDate()) return v.date().empty();
    return true;
}

// Cuts or fills to exactly `width` characters, since rowsWith compares the whole stored text:
// "A12" at width 5 becomes "A12" and two blanks.
std::string padded(std::string_view s, size_t width) {
    std::string out(s.substr(0, std::min(s.size(), width)));
    out.resize(width, ' ');
    return out;
}

// The table `name` of the context's folder in a new work area, ordered by `tag`; null when the
// data folder lacks it.
xbase::WorkArea* openOrdered(xbase::TableContext& ctx, std::string_view name,
                             std::string_view alias, std::string_view tag) {
    try {
        xbase::WorkArea& a = ctx.use(std::string(name), alias);
        if (!tag.empty()) a.setOrder(tag);
        return &a;
    } catch (const xbase::Error& e) {
        // Only a missing table becomes null, which callers treat as an absent source; other errors
        // go on to the caller.
        if (e.code() == xbase::ErrorCode::NotFound) return nullptr;
        throw;
    }
}

// The record numbers of the rows of `area` (in its current order) whose `field` is `key`.
std::vector<uint32_t> rowsWith(xbase::WorkArea& area, std::string_view field,
                               std::string_view key) {
    // The area must be ordered by `field`, because the walk starts at the first match and stops at
    // the first different key. Numbers are collected before anything is returned, so callers can
    // change the rows without disturbing the walk.
    std::vector<uint32_t> out;
    if (!area.seek(xbase::Value(std::string(key)))) return out;
    const int f = area.fieldIndex(field);
    while (!area.eof() && textOf(area.get(f)) == key) {
        out.push_back(uint32_t(area.recno()));
        if (!area.skip(1)) break;
    }
    return out;
}

}  // namespace

std::optional<int> checkDigit(shell::Program& program, double numeroIde) {
    auto dv = shell::Nit_DV(xbase::Value(numeroIde), program);
    if (dv && dv->isNumeric()) return static_cast<int>(dv->num());
    return std::nullopt;
}

// Code points D1 and F1 are Ñ and ñ. Accented vowels, digits and punctuation are refused.
bool isNameCharacter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xD1 || c == 0xF1 || c == ' ';
}

// "A0041" gives "A0042" and "B9999" gives nothing. Reading stops at the first character that is
// not a digit, so "A12" counts as 12 and gives "A0013".
std::optional<std::string> accountAfter(std::optional<std::string_view> greatest) {
    if (!greatest || greatest->empty()) return std::string("A0001");
    const char letter = (*greatest)[0];
    long number = 0;
    for (char c : greatest->substr(1, 4)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        number = number * 10 + (c - '0');
    }
    ++number;
    // The limit also keeps the text at five characters, which fits the buffer with its terminator.
    if (number > 9999) return std::nullopt;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%04ld", letter, number);
    return std::string(buf);
}

// The order matters: failedCheck reports the first entry that fails, so the property's own fields
// are reported before the owner's.
const std::vector<SaveCheck>& saveChecks() {
    static const std::vector<SaveCheck> checks = {
        {M::codpre, "El campo Predio Número", false},
        {M::clase_pre, "El campo Clase de Predio", false},
        {M::estrato, "El campo Estrato", false},
        {M::direccion, "El campo Dirección del Predio", false},
        {M::apellidos, "El campo Apellidos del Propietario", true},
        {M::nombres, "El campo Nombres del Propietario", true},
        {M::tipo_ident, "El campo Tipo de Identificación del Propietario", true},
        {M::numero_ide, "El campo Número de Identificación", true},
        {M::persona, "El Tipo de Persona del Propietario", true},
    };
    return checks;
}

// IPMAE must already be open in `context`: it is selected here but not opened. The other two
// tables may be missing, and the methods that read them then return empty lists.
PropertyRegister::PropertyRegister(xbase::TableContext& context, double periodo)
    : context_(context), periodo_(periodo), accounts_(context.folder()) {
    openOrdered(context_, A::kTable, A::kTable, "cuentapre");
    openOrdered(context_, O::kTable, O::kTable, "ipotrprox1");
    context_.select(std::string(M::kTable));
    // Deleted rows stay visible in this second context so that their accounts are not given out
    // again.
    xbase::ContextSettings s;
    s.deletedHidden = false;
    s.exact = true;
    accounts_.setSettings(s);
    // IPMAE is opened twice under different aliases, by account and by code, so a search on one
    // key does not disturb the order or position of the other.
    maeAccounts_ = openOrdered(accounts_, M::kTable, "MAECTA", "ipmaex5");
    openOrdered(accounts_, M::kTable, "MAECOD", "ipmaex1");
    avaAccounts_ = openOrdered(accounts_, A::kTable, "AVACTA", "cuentapre");
    ledger_ =
        openOrdered(accounts_, templates::IPTRAIDC::kTable, "LEDGER", templates::IPTRAIDC::apu_dir);
}

PropertyRegister::~PropertyRegister() = default;

xbase::WorkArea& PropertyRegister::ipmae() {
    return context_.area(std::string(M::kTable));
}

// Walks upward from the bottom of the account order and takes the first value of exactly five
// characters, passing over blank or shorter ones. A missing table, or one with no such value,
// gives nothing.
std::optional<std::string> PropertyRegister::greatestIn(xbase::WorkArea* area,
                                                        std::string_view field) {
    if (!area) return std::nullopt;
    const int f = area->fieldIndex(field);
    area->goBottom();
    while (!area->eof()) {
        std::string v = trimmed(textOf(area->get(f)));
        if (v.size() == 5) return v;
        if (!area->skip(-1) || area->bof()) break;
    }
    return std::nullopt;
}

// A missing table holds no account, so it never blocks a candidate.
bool PropertyRegister::held(xbase::WorkArea* area, std::string_view field,
                            std::string_view account) {
    if (!area) return false;
    return !rowsWith(*area, field, account).empty();
}

bool PropertyRegister::accountHeld(std::string_view account) {
    return held(maeAccounts_, M::cuentapre, account) || held(avaAccounts_, A::cuentapre, account) ||
           held(ledger_, templates::IPTRAIDC::apu_dir, account);
}

// The greatest account of the three sources is picked by text comparison, which puts the letter
// before the digits: "B0003" beats "A9999". With A0041, A0030 and A0052 the first candidate is
// A0053.
std::string PropertyRegister::nextAccount() {
    std::optional<std::string> greatest;
    for (auto g : {greatestIn(maeAccounts_, M::cuentapre), greatestIn(avaAccounts_, A::cuentapre),
                   greatestIn(ledger_, templates::IPTRAIDC::apu_dir)})
        if (g && (!greatest || *g > *greatest)) greatest = g;
    // The candidate is then tested against all three tables and stepped forward while one of them
    // holds it. The same letter is kept throughout; running past 9999 ends the search.
    std::optional<std::string> candidate =
        greatest ? accountAfter(std::string_view(*greatest)) : accountAfter(std::nullopt);
    while (candidate && accountHeld(*candidate)) candidate = accountAfter(*candidate);
    if (!candidate)
        throw AccountError(std::string(fichas_text::SinCuentas) + greatest->substr(0, 1));
    return *candidate;
}

// `except` lets a stored row be tested without matching itself. Deleted rows are visible in this
// area, so they are skipped by hand, and a blank code is never a duplicate.
bool PropertyRegister::codeExists(std::string_view codpre, int64_t except) {
    xbase::WorkArea* a = accounts_.find("MAECOD");
    if (!a || trimmed(codpre).empty()) return false;
    for (uint32_t r : rowsWith(*a, M::codpre, padded(trimmed(codpre), 15)))
        if (int64_t(r) != except && !a->table().isDeleted(r)) return true;
    return false;
}

// Zero can stand for "none" because xBase record numbers start at 1.
int64_t PropertyRegister::rowOfCode(std::string_view codpre) {
    xbase::WorkArea* a = accounts_.find("MAECOD");
    if (!a || trimmed(codpre).empty()) return 0;
    for (uint32_t r : rowsWith(*a, M::codpre, padded(trimmed(codpre), 15)))
        if (!a->table().isDeleted(r)) return r;
    return 0;
}

// With working year 2024, rows 2023/500, 2025/700, 2023/500 and 2024/600 give 2024/600, then
// 2023/500. Only an identical year and value is dropped; two different values for one year both
// stay, in the order they were found.
std::vector<Valuation> PropertyRegister::valuations(std::string_view account) {
    std::vector<Valuation> out;
    xbase::WorkArea* a = context_.find(std::string(A::kTable));
    if (a && !trimmed(account).empty()) {
        const std::string key = padded(trimmed(account), 5);
        const int fp = a->fieldIndex(A::periodo), fv = a->fieldIndex(A::avaluo);
        for (uint32_t r : rowsWith(*a, A::cuentapre, key)) {
            Valuation v{int(numberOf(a->table().get(r, fp))), numberOf(a->table().get(r, fv))};
            if (v.periodo <= periodo_ && std::find(out.begin(), out.end(), v) == out.end())
                out.push_back(v);
        }
        std::stable_sort(out.begin(), out.end(), [](const Valuation& x, const Valuation& y) {
            return x.periodo > y.periodo;
        });
    }
    context_.select(std::string(M::kTable));
    return out;
}

xbase::WorkArea* PropertyRegister::coOwnerArea() {
    return context_.find(std::string(O::kTable));
}

// A blank code returns an empty list rather than the rows stored without a code.
std::vector<CoOwner> PropertyRegister::coOwners(std::string_view codpre) {
    std::vector<CoOwner> out;
    xbase::WorkArea* a = context_.find(std::string(O::kTable));
    if (a && !trimmed(codpre).empty()) {
        xbase::Table& t = a->table();
        for (uint32_t r : rowsWith(*a, O::codpre, padded(trimmed(codpre), 15)))
            out.push_back({trimmed(textOf(t.get(r, t.fieldIndex(O::apellidos)))),
                           trimmed(textOf(t.get(r, t.fieldIndex(O::nombres)))),
                           int(numberOf(t.get(r, t.fieldIndex(O::tipo_ide)))),
                           numberOf(t.get(r, t.fieldIndex(O::identifica))),
                           trimmed(textOf(t.get(r, t.fieldIndex(O::telefono))))});
    }
    context_.select(std::string(M::kTable));
    return out;
}

// Reads the buffered row, so edits not yet stored are what gets tested.
std::optional<SaveCheck> PropertyRegister::failedCheck() {
    xbase::WorkArea& a = ipmae();
    for (const SaveCheck& c : saveChecks())
        if (isEmpty(a.get(c.field))) return c;
    return std::nullopt;
}

// IPAVALUO must already have been added to `txn`, as saveLocked does; this method does not add it.
// The caller also commits or rolls back.
void PropertyRegister::storeValuations(std::string_view account, const std::vector<Valuation>& grid,
                                       xbase::Transaction& txn) {
    xbase::WorkArea* a = context_.find(std::string(A::kTable));
    if (!a) throw xbase::Error(xbase::ErrorCode::NotFound, "IPAVALUO");
    (void)txn;
    xbase::Table& t = a->table();
    const std::string key = padded(trimmed(account), 5);
    const int fc = t.fieldIndex(A::cuentapre), fp = t.fieldIndex(A::periodo),
              fv = t.fieldIndex(A::avaluo);
    std::vector<uint32_t> stored = rowsWith(*a, A::cuentapre, key);
    for (const Valuation& v : grid) {
        if (v.periodo <= 0) continue;  // a row added and left without a year
        bool found = false;
        // The search does not stop at the first match, so duplicate rows of one year all receive
        // the new value.
        for (uint32_t r : stored) {
            if (int(numberOf(t.get(r, fp))) == v.periodo) {
                t.put(r, fv, xbase::Value(v.avaluo));
                found = true;
            }
        }
        if (!found) {
            std::vector<xbase::Value> row = blankRow(t);
            row[size_t(fc)] = xbase::Value(key);
            row[size_t(fp)] = xbase::Value(v.periodo);
            row[size_t(fv)] = xbase::Value(v.avaluo);
            // The new row joins the known ones, so a year repeated in the grid updates it instead
            // of inserting another; the last value wins.
            stored.push_back(t.append(row));
        }
    }
    context_.select(std::string(M::kTable));
}

void PropertyRegister::deleteValuations(std::string_view account, xbase::Transaction& txn) {
    xbase::WorkArea* a = context_.find(std::string(A::kTable));
    if (!a || trimmed(account).empty()) return;
    // Unlike storeValuations, this adds the table to the transaction itself, before the first row
    // is marked.
    txn.add(a->table());
    for (uint32_t r : rowsWith(*a, A::cuentapre, padded(trimmed(account), 5)))
        a->table().setDeleted(r, true);
    context_.select(std::string(M::kTable));
}

PropertyRegister::SaveResult PropertyRegister::save(classlib::RecordBar& bar,
                                                    const std::vector<Valuation>& grid,
                                                    desk::Ui& ui) {
    xbase::WorkArea& a = ipmae();
    xbase::Table& t = a.table();
    // The register's lock is the property table's header lock: every store of a property, and
    // every append, goes through it, so accounts and codes are checked with no store between.
    const xbase::LockPolicy policy = t.lockPolicy();
    // The longer wait is meant for the header lock alone, so the table's own policy is kept to be
    // put back.
    xbase::LockPolicy waiting = policy;
    waiting.retries = kRegisterLockRetries;
    t.setLockPolicy(waiting);
    SaveResult result = SaveResult::Refused;
    try {
        t.underHeaderLock([&] {
            // Once the lock is held the normal policy returns, so locks taken during the store do
            // not use the long retry count.
            t.setLockPolicy(policy);
            result = saveLocked(bar, grid, ui);
        });
    } catch (const xbase::Error& e) {
        // The policy is restored here too, because the body that restores it does not run when the
        // lock is never obtained.
        t.setLockPolicy(policy);
        if (e.code() != xbase::ErrorCode::Locked) throw;
        ui.message(
            {std::string(classlib::bar_text::Failed) + std::string(classlib::bar_text::InUse),
             std::nullopt, desk::Icon::None});
        return SaveResult::Refused;
    }
    // Stored and Failed both end the edit; Refused keeps it open so the user can correct and try
    // again.
    if (result != SaveResult::Refused) bar.endEdit();
    return result;
}

PropertyRegister::SaveResult PropertyRegister::saveLocked(classlib::RecordBar& bar,
                                                          const std::vector<Valuation>& grid,
                                                          desk::Ui& ui) {
    xbase::WorkArea& a = ipmae();
    xbase::Table& t = a.table();
    xbase::WorkArea* ava = context_.find(std::string(A::kTable));
    // Released by a destructor so that every return and every exception drops the locks taken on
    // both tables.
    struct Unlock {
        xbase::Table& t;
        xbase::WorkArea* ava;
        ~Unlock() {
            t.unlockAll();
            if (ava) ava->table().unlockAll();
        }
    } unlock{t, ava};

    std::string account = trimmed(textOf(a.get(M::cuentapre)));
    if (bar.addMode()) {
        // The code is tested again under the lock, since another workstation may have stored it
        // after the window's own check.
        if (codeExists(textOf(a.get(M::codpre)))) {
            ui.inform(std::string(fichas_text::YaExiste), desk::kTitle, desk::Icon::Stop);
            return SaveResult::Refused;
        }
        try {
            // The account shown while adding may have been taken meanwhile. The fresh one replaces
            // it in the buffered row and becomes the key of the valuation rows, so both carry the
            // same account.
            std::string fresh = nextAccount();
            if (fresh != account) {
                a.replace(M::cuentapre, xbase::Value(fresh));
                account = fresh;
            }
        } catch (const AccountError& e) {
            ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
            return SaveResult::Refused;
        }
    }

    // Both tables join before the first write, so a rollback covers values and property together.
    xbase::Transaction txn;
    txn.add(t);
    if (ava) txn.add(ava->table());
    try {
        storeValuations(account, grid, txn);
        // The property row goes last; if the bar cannot store it, the valuation rows already
        // written are undone.
        if (!bar.updateRows(&txn)) {
            txn.rollback();
            return SaveResult::Failed;
        }
        txn.commit();
        return SaveResult::Stored;
    } catch (const std::exception& e) {
        // The test avoids rolling back a transaction that has already ended. The buffered edits
        // are then discarded, as the window returns to browsing.
        if (txn.active()) txn.rollback();
        a.revertAll();
        ui.message({std::string(classlib::bar_text::Failed) + "Error: " + e.what(), std::nullopt,
                    desk::Icon::None});
        return SaveResult::Failed;
    }
}

}  // namespace reg
