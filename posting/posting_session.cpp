/*
 * Collects accounting lines, payer rows and balance movements in memory, writes them in one
 * transaction and passes the staged rows to the accounting program. Opening a session locks the
 * four staging tables, starts a transaction and settles any hand-over left under way. Callers then
 * add lines and payers, and a commit checks the vouchers, appends what is pending and starts a
 * fresh transaction for the next batch. Ledgers, the payer directory and month balance tables take
 * part in that same transaction once joined or opened. A hand-over commits, records what is
 * staged, runs the program and empties the chosen tables according to the result.
 */
#include "posting/posting_session.h"

#include <stdexcept>

#include "platform/folders.h"
#include "posting/hand_over_record.h"
#include "posting/voucher_sums.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/number.h"

namespace posting {

using templates::trimmed;
using templates::trimmedRight;

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

namespace {

// The order must match slotOf: open() fills staging_ in this order, and staging() and
// checkBalanced() index it by slot. Since the locks are taken in this order too, two workstations
// opening at once cannot each hold a table the other is waiting for.
const std::string_view kStagingNames[] = {templates::IPTRACON::kTable, templates::IPTRAPRE::kTable,
                                          templates::IPTRABAN::kTable, templates::IPDIR::kTable};

size_t slotOf(Staged t) {
    switch (t) {
        case Staged::Tracon:
            return 0;
        case Staged::Trapre:
            return 1;
        case Staged::Traban:
            return 2;
        case Staged::Dir:
            return 3;
    }
    return 0;
}

// A field of the line by name, with the type the table must give it to receive the value.
struct LineField {
    std::string_view name;
    char type;  // 0: any type the engine converts to; 'C' or 'D': only a field of that type
    Value (*get)(const AccountingLine&);
};

// Bank lines carry every field of the accounting line and the payment date's parts.
namespace F = templates::IPTRABAN;
// `f` is the member path in AccountingLine and `field` the table's definition, two arguments
// because they differ for nested members (cod.prc against cod_prc). The lambda captures nothing,
// so it converts to the plain function pointer that LineField keeps.
#define LF(f, field, type)                                                      \
    LineField {                                                                 \
        F::field.name, type, [](const AccountingLine& l) { return Value(l.f); } \
    }
const LineField kLineFields[] = {LF(codigo, codigo, 0),
                                 LF(monto, monto, 0),
                                 LF(tipo_comp, tipo_comp, 0),
                                 LF(comproba, comproba, 0),
                                 LF(fecha_com, fecha_com, 0),
                                 LF(tipo, tipo, 0),
                                 LF(numero, numero, 0),
                                 LF(cta_dir, cta_dir, 0),
                                 LF(detalle, detalle, 0),
                                 LF(origen, origen, 0),
                                 LF(tipo_oper, tipo_oper, 0),
                                 LF(impr, impr, 0),
                                 LF(vence, vence, 0),
                                 LF(hora, hora, 0),
                                 LF(hora2, hora2, 0),
                                 LF(cod.prc, cod_prc, 0),
                                 LF(cod.prd, cod_prd, 0),
                                 LF(cod.prdo, cod_prdo, 0),
                                 LF(cod.prco, cod_prco, 0),
                                 LF(cod.prdoc, cod_prdoc, 0),
                                 LF(cod.prcoc, cod_prcoc, 0),
                                 LF(tipo_cta, tipo_cta, 0),
                                 LF(forma_pre, forma_pre, 0),
                                 LF(cta_natu, cta_natu, 0),
                                 LF(fec_fac, fec_fac, 'D'),
                                 LF(codcon, codcon, 0),
                                 LF(nro_oper, nro_oper, 'C'),
                                 LF(tip_nc, tip_nc, 0),
                                 LF(dia, dia, 0),
                                 LF(mes, mes, 0),
                                 LF(ano, ano, 0)};
#undef LF

struct PayerField {
    std::string_view name;
    std::string PayerRow::*member;
};
namespace D = templates::KVDIR;
const PayerField kPayerFields[] = {
    {D::clave.name, &PayerRow::clave},       {D::nombre.name, &PayerRow::nombre},
    {D::observa.name, &PayerRow::observa},   {D::direc1.name, &PayerRow::direc1},
    {D::tlf1.name, &PayerRow::tlf1},         {D::regimen.name, &PayerRow::regimen},
    {D::agenrete.name, &PayerRow::agenrete}, {D::autorete.name, &PayerRow::autorete},
    {D::direc4.name, &PayerRow::direc4}};

// A value cut to its text field's width, so a long name or text never stops a posting.
Value fitted(const xbase::FieldDef& f, Value v) {
    if (f.type == 'C' && v.isCharacter()) {
        const std::string& s = v.str();
        size_t chars = 0, i = 0;
        // The width counts characters while `i` counts bytes: the lead byte of each UTF-8 sequence
        // tells how far to step, so a cut never falls inside a character. With width 3, "Años"
        // takes 1, 2 and 1 bytes, `i` stops at 4 of 5 and "Año" is returned.
        while (i < s.size() && chars < static_cast<size_t>(f.width)) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++chars;
        }
        if (i < s.size()) return Value(s.substr(0, i));
    }
    return v;
}

// Where each payer field goes in a table: its position and the member it takes.
PayerLayout payerLayout(const Table& t) {
    PayerLayout out;
    for (const auto& f : kPayerFields) {
        int i = t.fieldIndex(f.name);
        // A field the table lacks is left out instead of failing, which lets the same payer row go
        // into both IPDIR and KVDIR through a layout of their own.
        if (i >= 0) out.emplace_back(i, f.member);
    }
    return out;
}

std::vector<Value> payerValues(const Table& t, const PayerLayout& layout, const PayerRow& p) {
    // One value for each field of the table, in table order; fields outside the layout keep a
    // default Value. The layout must come from the same table, since its positions index both the
    // fields and the result.
    std::vector<Value> out(t.fields().size());
    for (const auto& [i, member] : layout)
        out[static_cast<size_t>(i)] = fitted(t.fields()[static_cast<size_t>(i)], p.*member);
    return out;
}

// Sessions open in this process: a second one would wait for the first's hold for ever.
int openSessions = 0;

}  // namespace

// The base class is initialised before the members, so the message is built while the parameters
// still hold their text; only afterwards are they moved into the members.
UnbalancedVoucher::UnbalancedVoucher(std::string tipoComp_, std::string comproba_,
                                     std::string table_, double sum_)
    : std::runtime_error("El comprobante " + tipoComp_ + " " + comproba_ +
                         " no está balanceado: sus líneas de " + table_ + " suman " +
                         xbase::formatAmount(sum_, 2) +
                         " y deben sumar cero. No se registró nada del movimiento."),
      tipoComp(std::move(tipoComp_)),
      comproba(std::move(comproba_)),
      table(std::move(table_)),
      sum(sum_) {}

LineLayout::LineLayout(const Table& table) : fields_(table.fields()) {
    for (const auto& lf : kLineFields) {
        int i = table.fieldIndex(lf.name);
        if (i < 0) continue;
        char type = fields_[static_cast<size_t>(i)].type;
        // A field with a demanding type is skipped when the table declares another one: nro_oper
        // is filled only where it is a 'C' field, fec_fac only where it is a 'D' field. Elsewhere
        // the column gets a default Value and the line is still written.
        if (lf.type && type != lf.type) continue;
        layout_.emplace_back(i, &lf);
    }
}

std::vector<Value> LineLayout::values(const AccountingLine& l) const {
    std::vector<Value> out(fields_.size());
    for (const auto& [i, field] : layout_) {
        // layout_ keeps the address of a kLineFields entry, which stays valid because that array
        // lives as long as the program.
        const LineField* lf = static_cast<const LineField*>(field);
        out[static_cast<size_t>(i)] = fitted(fields_[static_cast<size_t>(i)], lf->get(l));
    }
    return out;
}

struct PostingSession::Staging {
    std::unique_ptr<Table> table;
    std::optional<LineLayout> layout;
    // A deque, because line() hands out references to its elements: adding at the end leaves
    // earlier references valid, which a vector would not do when it grows.
    std::deque<AccountingLine> pending;

    void resolve() { layout.emplace(*table); }
    std::vector<Value> values(const AccountingLine& l) const { return layout->values(l); }
};

// The default options are made in place: a defaulted argument (a std::function among its
// members) built and moved at every caller is taken by GCC 12's optimiser for a read of unset
// memory.
PostingSession::PostingSession(shell::Program& program) : program_(program) {
    open();
}

PostingSession::PostingSession(shell::Program& program, SessionOptions options)
    : program_(program), options_(std::move(options)) {
    open();
}

void PostingSession::open() {
    if (openSessions > 0) throw std::logic_error("a posting session is already open in this run");
    ++openSessions;
    // When a constructor throws, the destructor does not run, so this guard takes the count back.
    // Without it, one failed opening would make every later session in the process look like a
    // second one.
    struct Guard {
        bool done = false;
        ~Guard() {
            if (!done) --openSessions;
        }
    } guard;
    fs::path data = program_.dataFolder();
    balances_ = std::make_unique<MonthBalances>(
        data, suite::flavourOf(program_.text("g_versionnuv")), options_.wait);
    // Month tables are opened as balances need them, possibly in the middle of a transaction, so
    // each one joins the current transaction on opening. Those already open are added again by
    // beginTransaction().
    balances_->onOpen = [this](Table& t) {
        if (txn_) txn_->add(t);
    };
    for (std::string_view name : kStagingNames) {
        auto s = std::make_unique<Staging>();
        fs::path path = platform::resolveInFolder(data, std::string(name) + ".DBF");
        s->table = Table::open(path, xbase::OpenMode::Shared);
        // The hold: tried at once, then waited for with a word to the user.
        s->table->setLockPolicy({0, std::chrono::milliseconds(20), {}});
        if (!s->table->lockTable()) {
            if (!options_.waitNotice.empty()) program_.ui().notice(options_.waitNotice);
            s->table->setLockPolicy(options_.wait);
            if (!s->table->lockTable())
                throw xbase::Error(
                    xbase::ErrorCode::Locked,
                    "otra estación tiene las tablas de integración (" + std::string(name) + ")");
        }
        // Needed when the first try succeeded: the table would otherwise keep the policy that does
        // not wait. After a wait it sets the same policy again.
        s->table->setLockPolicy(options_.wait);
        s->resolve();
        staging_.push_back(std::move(s));
    }
    // The transaction must exist before the settling, which may empty tables and commit. The guard
    // is marked done last because settling can throw as well.
    beginTransaction();
    settleHandOver();
    guard.done = true;
}

// Rows not yet committed are rolled back while the directory and balance tables are still open,
// since endTransaction() has to detach them. Errors are swallowed because a destructor must not
// throw. The staging tables are unlocked last, so nobody else gets them before the rollback has
// been tried.
PostingSession::~PostingSession() {
    --openSessions;
    try {
        endTransaction(false);
    } catch (...) {
    }
    kvdir_.reset();
    balances_.reset();
    for (auto& s : staging_)
        if (s->table) s->table->unlockAll();
}

PostingSession::Staging& PostingSession::staging(Staged t) {
    return *staging_[slotOf(t)];
}

Table& PostingSession::table(Staged t) {
    return *staging(t).table;
}

// Every table is added anew each time, because endTransaction() detaches them all. A table opened
// later has to be added where it is opened, as directory() and onOpen do.
void PostingSession::beginTransaction() {
    txn_ = std::make_unique<xbase::Transaction>();
    for (auto& s : staging_) txn_->add(*s->table);
    for (Table* t : joined_) txn_->add(*t);
    if (kvdir_) txn_->add(*kvdir_);
    if (balances_) balances_->forEachTable([&](Table& t) { txn_->add(t); });
}

void PostingSession::endTransaction(bool commit) {
    if (!txn_) return;
    // txn_ is emptied before the transaction ends, so a second call finds nothing to do even if
    // this one throws. Both outcomes go through leave(), which detaches every table but unlocks
    // only the directory and the balance tables; the staging tables are deliberately not unlocked
    // there.
    std::unique_ptr<xbase::Transaction> txn = std::move(txn_);
    auto leave = [&] {
        for (auto& s : staging_) s->table->joinTransaction(nullptr);
        for (Table* t : joined_) t->joinTransaction(nullptr);
        if (kvdir_) {
            kvdir_->joinTransaction(nullptr);
            kvdir_->unlockAll();  // the transfer program adds to it next
        }
        if (balances_)
            balances_->forEachTable([](Table& t) {
                t.joinTransaction(nullptr);
                t.unlockAll();
            });
    };
    try {
        if (commit)
            txn->commit();
        else
            txn->rollback();
    } catch (...) {
        leave();
        // What the failed commit left in memory (the directory's known keys) is read again.
        kvdirKeys_.clear();
        kvdirScanned_ = 0;
        throw;
    }
    leave();
}

void PostingSession::join(Table& table) {
    joined_.push_back(&table);
    if (txn_) txn_->add(table);
}

void PostingSession::leave(Table& table) {
    // Nothing is pending after a commit: the session's transaction starts again without it.
    std::erase(joined_, &table);
    // This rolls back, so rows written to any joined table since the last commit would be undone;
    // call leave() straight after a commit. Lines waiting in memory are not touched. The table has
    // already been taken off joined_, so beginTransaction() does not pick it up again.
    endTransaction(false);
    table.joinTransaction(nullptr);
    table.unlockAll();
    beginTransaction();
}

void PostingSession::say(const desk::Message& m) {
    if (defer_)
        deferred_.push_back(m);
    else
        program_.ui().message(m);
}

void PostingSession::addPayer(const PayerRow& payer) {
    payers_.push_back(payer);
}

bool PostingSession::addPayerOf(std::string_view account) {
    fs::path path = platform::resolveInFolder(program_.dataFolder(),
                                              std::string(templates::IPMAE::kTable) + ".DBF");
    auto ipmae = Table::open(path, xbase::OpenMode::ReadOnly);
    std::optional<uint32_t> row = findProperty(*ipmae, account);
    if (!row) return false;
    addPayer(PayerRow::fromProperty(*ipmae, *row));
    return true;
}

Table& PostingSession::directory() {
    if (!kvdir_) {
        fs::path path = platform::resolveInFolder(program_.dataFolder(),
                                                  std::string(templates::KVDIR::kTable) + ".DBF");
        kvdir_ = Table::open(path, xbase::OpenMode::Shared, options_.wait);
        if (txn_) txn_->add(*kvdir_);
    }
    return *kvdir_;
}

bool PostingSession::addToDirectory(const PayerRow& payer) {
    Table& dir = directory();
    // Held until the commit, so nobody adds the same account in between.
    if (!dir.lockTable())
        throw xbase::Error(xbase::ErrorCode::Locked, "KVDIR está bloqueada por otro usuario");
    int clave = dir.fieldIndex(templates::KVDIR::clave);
    if (clave < 0) throw xbase::Error(xbase::ErrorCode::NotFound, "KVDIR no tiene el campo CLAVE");
    uint32_t count = dir.recordCount();
    // Only rows added since the last look are read: with 200 scanned and 203 present, rows 201 to
    // 203. Deleted rows give no key, so an account whose row was deleted can be added again. Keys
    // are compared without trailing blanks.
    for (uint32_t r = kvdirScanned_ + 1; r <= count; ++r)
        if (!dir.isDeleted(r)) kvdirKeys_.insert(trimmedRight(dir.get(r, clave).str()));
    kvdirScanned_ = count;
    std::string key = trimmedRight(payer.clave);
    if (kvdirKeys_.count(key)) return false;
    if (kvdirLayout_.empty()) kvdirLayout_ = payerLayout(dir);
    dir.append(payerValues(dir, kvdirLayout_, payer));
    kvdirKeys_.insert(key);
    // Counts the row just appended as scanned, its key being in the set already.
    kvdirScanned_ = dir.recordCount();
    return true;
}

// The new line is already queued when it is returned, and the caller fills it in place. It reaches
// the table at the next commit, which then destroys it, so the reference must not be used after a
// commit or rollback.
AccountingLine& PostingSession::line(Staged t) {
    if (t == Staged::Dir) throw std::logic_error("IPDIR holds payer rows, not lines");
    return staging(t).pending.emplace_back();
}

AccountingLine* PostingSession::lastLine(Staged t) {
    auto& p = staging(t).pending;
    return p.empty() ? nullptr : &p.back();
}

size_t PostingSession::pendingLines() const {
    size_t n = 0;
    for (const auto& s : staging_) n += s->pending.size();
    return n;
}

void PostingSession::actsaldodaa(std::string_view mm, std::string_view account, double amount) {
    balances_->move(BalanceApp::Con, mm, account, amount);
}

void PostingSession::actualizadaa(std::string_view mm, std::string_view receivable,
                                  std::string_view income, double amount) {
    // Equal and opposite movements: an amount of 150 moves the receivable by 150 and the income
    // account by -150.
    actsaldodaa(mm, receivable, amount);
    actsaldodaa(mm, income, -amount);
}

void PostingSession::takeOutOfBalance(std::string_view mm, std::string_view account,
                                      double amount) {
    balances_->takeOut(BalanceApp::Con, mm, account, amount);
}

// Marks as deleted the rows of one voucher in the three line tables and returns how many there
// were. It works on rows already in the tables, not on lines still pending in memory. The
// deletions belong to the open transaction, so a rollback before the next commit undoes them.
int PostingSession::withdraw(std::string_view tipoComp, std::string_view comproba) {
    const std::string type = trimmed(tipoComp), number = trimmed(comproba);
    int count = 0;
    for (Staged t : {Staged::Tracon, Staged::Trapre, Staged::Traban}) {
        Table& tab = *staging(t).table;
        tab.refresh();
        int tc = tab.fieldIndex(F::tipo_comp.name), cp = tab.fieldIndex(F::comproba.name),
            cod = tab.fieldIndex(F::codigo.name), mon = tab.fieldIndex(F::monto.name),
            tip = tab.fieldIndex(F::tipo.name), fec = tab.fieldIndex(F::fecha_com.name);
        // Without both voucher fields no row can be matched, so the table is passed over.
        if (tc < 0 || cp < 0) continue;
        std::vector<uint32_t> rows;
        tab.scan([&](const xbase::RecordRef& r) {
            if (r.deleted() || trimmed(r.text(tc)) != type || trimmed(r.text(cp)) != number)
                return true;
            rows.push_back(r.recno());
            // Only "FC" rows of IPTRACON are taken out of the balances; rows of other types, and
            // those of the other two tables, are just deleted. The month comes from the row's own
            // fecha_com, so a row without a date leaves the balances alone.
            if (t != Staged::Tracon || cod < 0 || mon < 0 || tip < 0 ||
                trimmed(r.text(tip)) != "FC")
                return true;
            Value d = fec >= 0 ? r.value(fec) : Value();
            if (d.isDate() && !d.date().empty())
                takeOutOfBalance(suite::twoDigitMonth(d.date().month()), r.text(cod),
                                 r.number(mon));
            return true;
        });
        // Deleting waits until the scan is over, so the table does not change while it is being
        // walked.
        for (uint32_t r : rows) tab.setDeleted(r, true);
        count += static_cast<int>(rows.size());
    }
    return count;
}

void PostingSession::writePending() {
    balances_->write();
    Staging& dir = staging(Staged::Dir);
    if (!payers_.empty()) {
        const PayerLayout layout = payerLayout(*dir.table);
        for (const auto& p : payers_) dir.table->append(payerValues(*dir.table, layout, p));
    }
    // IPDIR goes through this loop with nothing pending, because line() refuses it; its rows come
    // from payers_ above.
    for (auto& s : staging_)
        for (const auto& l : s->pending) s->table->append(s->values(l));
}

void PostingSession::checkBalanced() const {
    // IPTRACON and IPTRAPRE: each voucher's lines sum to zero on their own.
    for (size_t slot : {size_t{0}, size_t{1}}) {
        // Sums start afresh for each table, so 100 in IPTRACON is not offset by -100 in IPTRAPRE.
        // Only the first unbalanced voucher is reported. Bank lines are not checked.
        VoucherSums sums;
        for (const auto& l : staging_[slot]->pending) sums.add(l);
        auto bad = sums.unbalanced();
        if (!bad.empty())
            throw UnbalancedVoucher(bad[0].tipo_comp, bad[0].comproba,
                                    std::string(kStagingNames[slot]), bad[0].difference);
    }
}

void PostingSession::commit() {
    try {
        // Checked before anything pending is written. On failure the rollback also undoes what
        // went straight into joined tables, such as ledger rows, so a voucher that does not
        // balance leaves none of its movement behind.
        checkBalanced();
    } catch (...) {
        rollback();
        throw;
    }
    try {
        writePending();
        endTransaction(true);
    } catch (...) {
        dropPending();
        beginTransaction();
        throw;
    }
    dropPending();
    beginTransaction();
}

// Forgets only what is held in memory; rows already written to a table are the transaction's to
// undo.
void PostingSession::dropPending() {
    payers_.clear();
    for (auto& s : staging_) s->pending.clear();
    balances_->drop();
}

void PostingSession::rollback() {
    dropPending();
    endTransaction(false);
    // A KVDIR row appended in this transaction is gone now. If its key stayed in the set,
    // addToDirectory() would refuse an account the table no longer has.
    kvdirKeys_.clear();
    kvdirScanned_ = 0;
    beginTransaction();
}

void PostingSession::empty(StagedSet tables) {
    // Pending lines are written first, so those bound for a chosen table are emptied with the
    // rest. The second commit then makes the deletions permanent.
    commit();
    for (Staged t : {Staged::Tracon, Staged::Trapre, Staged::Traban, Staged::Dir}) {
        // The set is a mask of Staged values, so each enumerator has to be a bit of its own; the
        // position in staging_ comes from slotOf instead.
        if (!(tables & static_cast<unsigned>(t))) continue;
        Table& tab = *staging(t).table;
        std::vector<uint32_t> rows;
        tab.scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) rows.push_back(r.recno());
            return true;
        });
        for (uint32_t r : rows) tab.setDeleted(r, true);
    }
    commit();
}

SuiteRun PostingSession::transfer(std::string_view mm, ProgramChoice choice) {
    // The program reads the tables, not this session's memory, so pending lines must be written
    // first. Unlike handOver(), this neither records the transfer nor empties anything afterwards.
    commit();
    return IPINTRACON(program_, mm, choice);
}

// What the staged line tables hold, recorded before the transfer program may book it.
bool PostingSession::recordHandOver(std::string_view mm, StagedSet empties, ProgramChoice choice) {
    // With no program to run, nothing can be booked, so there is nothing to record.
    if (!findSuiteProgram(program_.programFolder(), choice)) return false;
    fs::path data = program_.dataFolder();
    HandOverRecord record;
    record.mm = std::string(mm);
    record.empties = empties;
    // The month files the transfer books into: of the flavour whose lines file is there.
    suite::Flavour flavour = suite::flavourOf(program_.text("g_versionnuv"));
    suite::Flavour other =
        flavour == suite::Flavour::Win ? suite::Flavour::Dos : suite::Flavour::Win;
    if (!platform::findInFolder(
            data, suite::monthFileName(suite::MonthFile::AccountingLines, mm, flavour)) &&
        platform::findInFolder(data,
                               suite::monthFileName(suite::MonthFile::AccountingLines, mm, other)))
        flavour = other;
    const std::pair<Staged, suite::MonthFile> kinds[] = {
        {Staged::Tracon, suite::MonthFile::AccountingLines},
        {Staged::Trapre, suite::MonthFile::BudgetLines},
        {Staged::Traban, suite::MonthFile::BankLines}};
    for (const auto& [staged, kind] : kinds) {
        HandOverRecord::Lines lines;
        lines.vouchers = stagedVouchers(table(staged));
        if (lines.vouchers.empty()) continue;
        lines.monthFile = suite::monthFileName(kind, mm, flavour);
        // Has to be counted before the program runs, as the booking itself adds rows to the file.
        lines.rowsBefore = monthFileRows(data, lines.monthFile);
        record.lines.push_back(std::move(lines));
    }
    if (record.lines.empty()) return false;  // payer rows alone: the suite takes each once
    writeHandOverRecord(data, record);
    reachHandOver(HandOverStep::Recorded);
    return true;
}

// A hand-over another run left under way (it died before its record went): its lines are
// emptied when the month files hold them, and stay for the next transfer otherwise.
void PostingSession::settleHandOver() {
    fs::path data = program_.dataFolder();
    std::optional<HandOverRecord> record = readHandOverRecord(data);
    if (record && handOverBooked(data, *record)) empty(record->empties);
    // The record goes last. If the run dies after the emptying, the next session finds the record
    // again and repeats the step before any new line can be staged.
    removeHandOverRecord(data);
}

SuiteRun PostingSession::handOver(std::string_view mm, StagedSet empties, const desk::Message& done,
                                  ProgramChoice choice) {
    commit();
    // Written after the commit, so it lists the rows really in the tables, and before the program
    // starts, so a run that dies during the transfer leaves a trace for settleHandOver().
    const bool recorded = recordHandOver(mm, empties, choice);
    SuiteRun run = IPINTRACON(program_, mm, choice);
    reachHandOver(HandOverStep::Transferred);
    fs::path data = program_.dataFolder();
    if (recorded && run.kind == SuiteRun::Kind::Failed) {
        // A program that says it failed after booking the lines: the month files tell.
        std::optional<HandOverRecord> record = readHandOverRecord(data);
        if (record && handOverBooked(data, *record)) {
            run.kind = SuiteRun::Kind::Done;
        } else {
            removeHandOverRecord(data);
        }
    }
    // A failed run keeps its lines staged for the next transfer. When no program was found they
    // are emptied too, unless a failure hook is set, in which case they stay.
    const bool emptied = run.kind != SuiteRun::Kind::Failed &&
                         !(failureHook_ && run.kind == SuiteRun::Kind::NoProgram);
    if (emptied) {
        empty(empties);
        reachHandOver(HandOverStep::Emptied);
        // Removed only once the emptying is committed; if the run dies before that, the next
        // opening still knows which tables to empty.
        if (recorded) removeHandOverRecord(data);
    }
    if (failureHook_ &&
        (run.kind == SuiteRun::Kind::Failed || run.kind == SuiteRun::Kind::NoProgram)) {
        // The hook supplies the message in place of the standard ones below, and `done` is not
        // shown. The lines are still staged at this point, since both kinds leave `emptied` false
        // when a hook is set.
        say(failureHook_(*this, run));
        return run;
    }
    switch (run.kind) {
        case SuiteRun::Kind::Done:
        case SuiteRun::Kind::Started:
            say(done);
            break;
        case SuiteRun::Kind::NoProgram:
            say(done);
            say({"No se encontró el programa de contabilidad (" +
                     std::string(choice == ProgramChoice::KlOnly ? "KL.EXE"
                                                                 : "MELSAK.EXE o KL.EXE") +
                     ") en la carpeta del programa " + program_.programFolder().string() +
                     ": el movimiento no llegó a la contabilidad. Puede enviarlo más tarde "
                     "reintegrando el mes " +
                     std::string(mm) + ".",
                 shell::kTitle, shell::Icon::Exclamation});
            break;
        case SuiteRun::Kind::Failed: {
            // A negative exit code stands for a program that could not be run: 3 gives "terminó
            // con el código 3", -1 gives "no se pudo ejecutar".
            std::string why = run.exitCode >= 0
                                  ? " terminó con el código " + std::to_string(run.exitCode)
                                  : " no se pudo ejecutar";
            std::string program = run.program.filename().string();
            say({"La integración a contabilidad no se realizó: " + program + why +
                     (run.error.empty() ? std::string() : " (" + run.error + ")") +
                     ".\nLos movimientos quedan pendientes y se enviarán en la próxima "
                     "integración.",
                 shell::kTitle, shell::Icon::Stop});
            break;
        }
    }
    return run;
}

}  // namespace posting
