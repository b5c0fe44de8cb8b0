#include "posting/numbering.h"

#include <algorithm>
#include <stdexcept>

#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"

namespace posting {

using templates::trimmed;

using xbase::Value;

namespace {

std::string text(const xbase::RecordRef& r, int field) {
    if (field < 0) return {};
    Value v = r.value(field);
    return v.isCharacter() ? trimmed(v.str()) : std::string();
}

shell::Message question(const std::string& text) {
    return {text, shell::kTitle, shell::Icon::Information, shell::Buttons::YesNo,
            shell::Answer::Yes};
}

}  // namespace

ScanSpec scanOf(shell::Program& program) {
    ScanSpec s;
    if (!program.workingYearText().empty()) {
        s.periodo = program.workingYear();
    } else {
        xbase::Date fecha = program.date("g_fecha");
        s.periodo = fecha.empty() ? program.now().date.year() : fecha.year();
    }
    return s;
}

bool isIpNumber(std::string_view number) {
    std::string n = trimmed(number);
    if (n.size() != 8 || n[0] != 'I' || n[1] != 'P') return false;
    return std::all_of(n.begin() + 2, n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int ipValue(std::string_view number) {
    return isIpNumber(number) ? std::atoi(trimmed(number).c_str() + 2) : 0;
}

std::string ipNumber(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "IP%06d", value);
    return buf;
}

std::string nextNumber(std::string_view number) {
    return trimmed(shell::SIG_DOC(isIpNumber(number) ? trimmed(number) : ipNumber(0)));
}

namespace {

// The highest "IP" + six digits value of a character field of the ledger: backwards through the
// field's tag from the first key above the "IP" ones, past rows marked deleted and keys that are
// not such a number; the whole table where the ledger has no such tag. Nothing when none.
std::optional<int> highestIp(xbase::Table& ledger, int field, std::string_view tagName) {
    if (field < 0) return std::nullopt;
    xbase::Order* order = ledger.indexes() ? ledger.indexes()->tag(std::string(tagName)) : nullptr;
    if (order && order->keyType() == 'C') {
        uint32_t nearest = 0;
        uint32_t at = order->seek(Value(std::string("IQ")), true, &nearest);
        if (!at) at = nearest;
        for (uint32_t r = at ? order->prev(at) : order->last(); r; r = order->prev(r)) {
            Value v = ledger.get(r, field);
            std::string key = v.isCharacter() ? v.str() : std::string();
            if (key.compare(0, 2, "IP") != 0) break;  // below the "IP" keys
            if (!ledger.isDeleted(r) && isIpNumber(key)) return ipValue(key);
        }
        return std::nullopt;
    }
    std::optional<int> best;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string v = text(r, field);
        if (isIpNumber(v)) best = std::max(best.value_or(0), ipValue(v));
        return true;
    });
    return best;
}

}  // namespace

ScanResult scanLedger(xbase::Table& ledger) {
    namespace L = templates::IPTRAIDC;
    ScanResult res;
    auto bill = highestIp(ledger, ledger.fieldIndex(L::numero.name), L::numero.name);
    auto voucher = highestIp(ledger, ledger.fieldIndex(L::comproba.name), L::comproba.name);
    res.any = bill || voucher;
    res.bill = bill.value_or(0);
    res.voucher = voucher.value_or(0);
    return res;
}

// -- the lock -----------------------------------------------------------------------------------

namespace {

std::optional<uint32_t> findYear(xbase::Table& consec, std::string_view periodo) {
    int fp = consec.fieldIndex(templates::IPCONSEC::periodo.name);
    std::optional<uint32_t> found;
    std::string year = trimmed(periodo);
    consec.refresh();
    consec.scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || text(r, fp) != year) return true;
        found = r.recno();
        return false;
    });
    return found;
}

}  // namespace

NumberingLock::NumberingLock(const std::filesystem::path& dataFolder, xbase::LockPolicy policy) {
    table_ = templates::openTable(dataFolder, templates::IPCONSEC::kTable, xbase::OpenMode::Shared,
                                  policy);
    held_ = table_->lockTable();
    if (held_) table_->refresh();
}

NumberingLock::~NumberingLock() {
    release();
}

void NumberingLock::release() {
    if (!held_) return;
    table_->flush();
    table_->unlockTable();
    held_ = false;
}

std::optional<Floors> readFloors(xbase::Table& consec, std::string_view periodo) {
    auto row = findYear(consec, periodo);
    if (!row) return std::nullopt;
    namespace C = templates::IPCONSEC;
    Floors f;
    Value a = consec.get(*row, consec.fieldIndex(C::numfc.name));
    Value b = consec.get(*row, consec.fieldIndex(C::numnc.name));
    f.numfc = a.isCharacter() ? trimmed(a.str()) : std::string();
    f.numnc = b.isCharacter() ? trimmed(b.str()) : std::string();
    return f;
}

// -- the rule -----------------------------------------------------------------------------------

namespace {

// The year has no counter row: asks whether to start every sequence at IP000001 and, on Yes,
// adds the row under the numbering lock (unless another workstation added it meanwhile).
bool startNumbers(shell::Program& program, std::string_view periodo) {
    if (program.ui().message(
            question("No se han definido los numeros iniciales de los consecutivos\n"
                     "¿Desea que se inicien automáticamente en IP000001?")) != shell::Answer::Yes)
        return false;
    NumberingLock lock(program.dataFolder());
    auto& t = lock.table();
    if (!readFloors(t, periodo)) {
        namespace C = templates::IPCONSEC;
        uint32_t r = t.appendBlank();
        t.put(r, t.fieldIndex(C::periodo.name), Value(std::string(periodo)));
        t.put(r, t.fieldIndex(C::numfc.name), Value(ipNumber(1)));
        t.put(r, t.fieldIndex(C::numnc.name), Value(ipNumber(1)));
        t.put(r, t.fieldIndex(C::numin.name), Value(ipNumber(1)));
        t.settleAppend();
    }
    return true;
}

}  // namespace

std::optional<NumberPair> proposeNumbers(shell::Program& program, const ScanSpec& spec) {
    auto& ui = program.ui();
    std::string periodo = std::to_string(spec.periodo);
    auto ledger = templates::openTable(program.dataFolder(), templates::IPTRAIDC::kTable);
    auto consec = templates::openTable(program.dataFolder(), templates::IPCONSEC::kTable);
    ScanResult s = scanLedger(*ledger);
    auto floors = readFloors(*consec, periodo);
    NumberPair p;
    try {
        if (s.any) {
            p.bill = nextNumber(ipNumber(s.bill));
            p.voucher = nextNumber(ipNumber(s.voucher));
            if (floors) {
                // A floor that is not "IP" + six digits is no floor.
                bool fc = isIpNumber(floors->numfc) && floors->numfc >= p.bill;
                bool nc = isIpNumber(floors->numnc) && floors->numnc >= p.voucher;
                if (fc && nc) {
                    if (ui.message(question(
                            "Se han modificado las secuencias del número de factura y "
                            "comprobante \nAhora las secuencias comenzarán así: \nNo. Factura : " +
                            floors->numfc + " y No. Comprobante :" + floors->numnc +
                            "\n¿Desea continuar?")) != shell::Answer::Yes)
                        return std::nullopt;
                    p.bill = floors->numfc;
                    p.voucher = floors->numnc;
                } else if (fc) {
                    if (ui.message(question("Se ha modificado la secuencia del número de "
                                            "factura\nAhora la secuencia comenzara con: " +
                                            floors->numfc + "\n¿Desea continuar?")) !=
                        shell::Answer::Yes)
                        return std::nullopt;
                    p.bill = floors->numfc;
                } else if (nc) {
                    if (ui.message(question("Se ha modificado la secuencia del número de "
                                            "comprobante\nAhora la secuencia comenzara con: " +
                                            floors->numnc + "\n¿Desea continuar?")) !=
                        shell::Answer::Yes)
                        return std::nullopt;
                    p.voucher = floors->numnc;
                }
            }
            return p;
        }
        if (floors) {
            p.bill = isIpNumber(floors->numfc) ? floors->numfc : ipNumber(1);
            p.voucher = isIpNumber(floors->numnc) ? floors->numnc : ipNumber(1);
            return p;
        }
        if (!startNumbers(program, periodo)) return std::nullopt;
        p.bill = p.voucher = ipNumber(1);
        return p;
    } catch (const shell::NumberingExhausted& e) {
        ui.message({e.what(), shell::kTitle, shell::Icon::Stop});
        return std::nullopt;
    }
}

NumberPair confirmNumbers(const NumberingLock& lock, xbase::Table& ledger,
                          const NumberPair& proposal) {
    if (!lock.held()) throw std::logic_error("confirmNumbers without the numbering lock");
    ledger.refresh();
    ScanResult s = scanLedger(ledger);
    NumberPair p = proposal;
    if (s.any) {
        std::string nb = nextNumber(ipNumber(s.bill));
        std::string nv = nextNumber(ipNumber(s.voucher));
        if (nb > p.bill) p.bill = nb;
        if (nv > p.voucher) p.voucher = nv;
    }
    return p;
}

// -- payment vouchers --------------------------------------------------------------------------

int highestVoucher(xbase::Table& ledger, std::string_view tipoComp) {
    namespace L = templates::IPTRAIDC;
    int fc = ledger.fieldIndex(L::comproba.name), ft = ledger.fieldIndex(L::tipo_comp.name);
    if (fc < 0 || ft < 0) return 0;
    xbase::Order* order =
        ledger.indexes() ? ledger.indexes()->tag(std::string(L::comproba.name)) : nullptr;
    if (order && order->keyType() == 'C') {
        // The walk passes every voucher of the other types above the answer: one read a row.
        std::string bytes(size_t(ledger.recordLength()), ' ');
        uint32_t nearest = 0;
        uint32_t at = order->seek(Value(std::string("IQ")), true, &nearest);
        if (!at) at = nearest;
        for (uint32_t r = at ? order->prev(at) : order->last(); r; r = order->prev(r)) {
            if (ledger.readRecords(r, 1, bytes.data()) != 1) continue;
            xbase::RecordRef row(ledger, r, bytes.data());
            std::string_view key = row.raw(fc);
            if (key.compare(0, 2, "IP") != 0) break;
            if (!row.deleted() && isIpNumber(key) && trimmed(row.raw(ft)) == tipoComp)
                return ipValue(key);
        }
        return 0;
    }
    int best = 0;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || text(r, ft) != tipoComp) return true;
        std::string v = text(r, fc);
        if (isIpNumber(v)) best = std::max(best, ipValue(v));
        return true;
    });
    return best;
}

namespace {

std::string counterField(VoucherSequence s) {
    return std::string(s == VoucherSequence::Income ? templates::IPCONSEC::numin.name
                                                    : templates::IPCONSEC::numnc.name);
}

std::optional<std::string> counterOf(xbase::Table& consec, VoucherSequence s,
                                     std::string_view periodo) {
    auto row = findYear(consec, periodo);
    if (!row) return std::nullopt;
    Value v = consec.get(*row, consec.fieldIndex(counterField(s)));
    return v.isCharacter() ? trimmed(v.str()) : std::string();
}

// The next free voucher of a sequence: the counter, never below the one after the highest of
// its type in the ledger. Empty when neither says anything.
std::string nextFree(xbase::Table& ledger, VoucherSequence s,
                     const std::optional<std::string>& counter) {
    int high = highestVoucher(ledger, s == VoucherSequence::Income ? "IN" : "NC");
    std::string next = high ? nextNumber(ipNumber(high)) : std::string();
    if (s == VoucherSequence::Income && counter && isIpNumber(*counter) && *counter > next)
        next = *counter;
    return next;
}

}  // namespace

std::optional<std::string> proposeVoucher(shell::Program& program, VoucherSequence sequence,
                                          const ScanSpec& spec) {
    auto& ui = program.ui();
    std::string periodo = std::to_string(spec.periodo);
    try {
        auto ledger = templates::openTable(program.dataFolder(), templates::IPTRAIDC::kTable);
        auto consec = templates::openTable(program.dataFolder(), templates::IPCONSEC::kTable);
        auto counter = counterOf(*consec, sequence, periodo);
        std::string next = nextFree(*ledger, sequence, counter);
        if (sequence == VoucherSequence::Note && !next.empty()) {
            if (counter && isIpNumber(*counter) && *counter >= next) {
                if (ui.message(question("Se han modificado las secuencia del número de "
                                        "comprobante \nAhora las secuencia comenzará así: \n "
                                        "No. Comprobante :" +
                                        *counter + "\n¿Desea continuar?")) == shell::Answer::Yes)
                    return *counter;
            }
            return next;
        }
        if (counter) {
            std::string own = isIpNumber(*counter) ? *counter : ipNumber(1);
            return next > own ? next : own;
        }
        if (!startNumbers(program, periodo)) return std::nullopt;
        return next > ipNumber(1) ? next : ipNumber(1);
    } catch (const shell::NumberingExhausted& e) {
        ui.message({e.what(), shell::kTitle, shell::Icon::Stop});
        return std::nullopt;
    }
}

FixedVoucher confirmVoucher(NumberingLock& lock, xbase::Table& ledger, VoucherSequence sequence,
                            std::string_view proposal, const ScanSpec& spec) {
    if (!lock.held()) throw std::logic_error("confirmVoucher without the numbering lock");
    ledger.refresh();
    auto counter = counterOf(lock.table(), sequence, std::to_string(spec.periodo));
    FixedVoucher f;
    f.voucher = trimmed(proposal);
    std::string next = nextFree(ledger, sequence, counter);
    if (next > f.voucher) f.voucher = next;
    if (!isIpNumber(f.voucher)) f.voucher = ipNumber(1);
    f.after = nextNumber(f.voucher);  // throws past IP999999
    return f;
}

void advanceVoucher(NumberingLock& lock, VoucherSequence sequence, const ScanSpec& spec,
                    const FixedVoucher& fixed) {
    if (!lock.held()) throw std::logic_error("advanceVoucher without the numbering lock");
    auto& t = lock.table();
    std::string periodo = std::to_string(spec.periodo);
    auto row = findYear(t, periodo);
    namespace C = templates::IPCONSEC;
    if (!row) {
        row = t.appendBlank();
        t.put(*row, t.fieldIndex(C::periodo.name), Value(periodo));
        for (auto f : {C::numfc.name, C::numnc.name, C::numin.name})
            t.put(*row, t.fieldIndex(f), Value(ipNumber(1)));
        t.settleAppend();
    }
    int field = t.fieldIndex(counterField(sequence));
    Value v = t.get(*row, field);
    std::string now = v.isCharacter() ? trimmed(v.str()) : std::string();
    if (!isIpNumber(now) || now < fixed.after) t.put(*row, field, Value(fixed.after));
}

}  // namespace posting
