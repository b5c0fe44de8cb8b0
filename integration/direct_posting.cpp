#include "integration/direct_posting.h"

#include <chrono>
#include <cmath>
#include <functional>

#include "posting/interest_budget.h"
#include "posting/month_posting.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"

namespace integration {

using posting::AccountingLine;
using posting::BalanceApp;
using posting::LedgerRow;
using suite::MonthFile;

namespace {

namespace T = templates::IPTRAIDC;

bool isZero(double v) {
    return xbase::roundHalfAway(v, 2) == 0;
}

// Minus an amount, never "-0".
double minus(double v) {
    return v == 0 ? 0.0 : -v;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The ledger rows of the range with the voucher type and row type given, in the ledger's order.
void forLedgerRows(shell::Program& program, const EntryRange& range, const std::string& tipoComp,
                   const std::string& tipo, const std::function<void(const LedgerRow&)>& fn) {
    auto ledger = templates::openShared(program.dataFolder(), T::kTable);
    const int emision = ledger->fieldIndex(T::emision), tc = ledger->fieldIndex(T::tipo_comp),
              tp = ledger->fieldIndex(T::tipo);
    const posting::LedgerReader reader(*ledger);
    ledger->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        xbase::Value d = r.value(emision);
        if (!d.isDate() || !inRange(range, d.date())) return true;
        if (templates::strippedAt(r, tc) != tipoComp || templates::strippedAt(r, tp) != tipo)
            return true;
        fn(reader.read(r));
        return true;
    });
}

std::string unbalancedText(const std::vector<posting::MonthPosting::Difference>& bad,
                           const std::string& mm) {
    std::string text = "No se guardaron los asientos del mes " + mm +
                       ": estos comprobantes del libro de movimientos no suman cero:";
    for (const auto& d : bad)
        text += "\n" + d.voucher.tipo_comp + " " + d.voucher.comproba +
                (d.file == MonthFile::BudgetLines ? " (presupuesto)" : " (contabilidad)") +
                ": diferencia " + xbase::formatAmount(d.voucher.difference, 2);
    return text + "\nNada cambió.";
}

}  // namespace

void fillDirectBill(AccountingLine& line, const LedgerRow& row, posting::LineCounter& counter) {
    line.tipo_comp = "NC";
    line.comproba = row.comproba;
    line.fecha_com = row.emision;
    line.tipo = "FC";
    line.numero = row.numero;
    line.cta_dir = row.apu_dir;
    line.detalle = row.detalle;
    line.origen = row.origen;
    line.tipo_oper = "FC";
    line.impr = "N";
    line.vence = row.vence;
    line.cod = row.cod;
    line.hora = row.hora;
    line.tipo_cta = "I";
    line.forma_pre = "D";
    line.cta_natu = "I";
    line.fec_fac = row.fec_fac;
    line.codcon = row.codcon;
    line.hora2 = counter.next();
}

void fillDirectPayment(AccountingLine& line, const LedgerRow& row, const std::string& g_origen) {
    posting::llenarresto(line, row);
    line.origen = g_origen;
}

DirectPosting::DirectPosting(shell::Program& program) : program_(program) {}

AceptarResult DirectPosting::aceptar(const EntryRange& range) {
    AceptarResult result;
    const std::string mm = checkEntryRange(program_, range, result.focus);
    if (mm.empty()) return result;
    const bool posted = range.tipoComp == "NC" ? factura(range, mm) : pago(range, mm);
    if (!posted) return result;
    program_.ui().message(
        {"Reindexar Bancos, Presupuesto y Contabilidad", desk::kTitle, desk::Icon::Information});
    result.done = true;
    return result;
}

// The lines worked out since `start`, checked and written.
bool DirectPosting::write(posting::MonthPosting& month, const std::string& mm,
                          std::chrono::steady_clock::time_point start) {
    last.lines = month.pendingLines();
    last.built = secondsSince(start);
    if (auto bad = month.unbalanced(); !bad.empty()) {
        program_.ui().message({unbalancedText(bad, mm), desk::kTitle, desk::Icon::Stop});
        return false;
    }
    start = std::chrono::steady_clock::now();
    if (last.lines) month.commit();
    last.written = secondsSince(start);
    return true;
}

bool DirectPosting::factura(const EntryRange& range, const std::string& mm) {
    auto start = std::chrono::steady_clock::now();
    last = {};
    posting::MonthPosting month(program_, mm);
    posting::LineCounter counter;
    bool header = false;
    forLedgerRows(program_, range, "NC", "FC", [&](const LedgerRow& r) {
        ++last.rows;
        if (isZero(r.monto)) return;
        auto line = [&](MonthFile file, const std::string& codigo, double monto) {
            AccountingLine& l = month.line(file);
            l.codigo = codigo;
            l.monto = monto;
            fillDirectBill(l, r, counter);
        };
        if (!header) {
            line(MonthFile::VoucherHeaders, r.codigo, r.monto);
            header = true;
        }
        line(MonthFile::AccountingLines, r.codigo, r.monto);
        line(MonthFile::AccountingLines, r.conta_cont, minus(r.monto));
        // `actualizadaa`
        month.move(BalanceApp::Con, r.codigo, r.monto);
        month.move(BalanceApp::Con, r.conta_cont, minus(r.monto));
        last.moves += 2;
    });
    return write(month, mm, start);
}

bool DirectPosting::pago(const EntryRange& range, const std::string& mm) {
    auto start = std::chrono::steady_clock::now();
    last = {};
    posting::MonthPosting month(program_, mm);
    posting::InterestBudget interest(program_.dataFolder());
    const std::string origen = program_.text("g_origen");
    bool header = false;
    forLedgerRows(program_, range, range.tipoComp, "CA", [&](const LedgerRow& r) {
        ++last.rows;
        auto line = [&](MonthFile file, const std::string& codigo,
                        double monto) -> AccountingLine& {
            AccountingLine& l = month.line(file);
            l.codigo = codigo;
            l.monto = monto;
            fillDirectPayment(l, r, origen);
            return l;
        };
        auto moved = [&](BalanceApp app, const std::string& account, double amount) {
            month.move(app, account, amount);
            ++last.moves;
        };
        if (!header) {
            line(MonthFile::VoucherHeaders, r.codigo, r.monto);
            header = true;
        }
        if (!r.codigo_ban.empty()) {
            for (MonthFile file : {MonthFile::AccountingLines, MonthFile::BankLines}) {
                AccountingLine& l = line(file, r.codigo_ban, r.monto_ban);
                l.tipo = r.tipo_ban;
                if (file == MonthFile::BankLines) l.setBankDate(r.emision);
                l.numero = r.numero_ban;
                l.detalle = r.detall_ban;
            }
            moved(BalanceApp::Con, r.codigo_ban, r.monto_ban);
            moved(BalanceApp::Ban, r.codigo_ban, r.monto_ban);
        }
        if (!isZero(r.monto)) {
            line(MonthFile::AccountingLines, r.codigo, r.monto);
            moved(BalanceApp::Con, r.codigo, r.monto);
        }
        if (!isZero(r.interes)) {
            AccountingLine& l = line(MonthFile::AccountingLines, r.cod_int, minus(r.interes));
            l.tipo = "IN";
            l.detalle = "Interés " + r.detalle;
            moved(BalanceApp::Con, r.cod_int, minus(r.interes));
        }
        if (!isZero(r.de)) {
            AccountingLine& l = line(MonthFile::AccountingLines, r.cod_de, r.de);
            l.tipo = "DE";
            l.detalle = "Descuento " + r.detalle;
            moved(BalanceApp::Con, r.cod_de, r.de);
        }
        if (r.cod.prc.empty() || r.cod.prd.empty()) return;
        // The collected amount as the budget takes it: the amount less the discount, both
        // without their signs.
        const double collected = std::fabs(r.monto) - std::fabs(r.de);
        line(MonthFile::BudgetLines, r.cod.prd, collected);
        moved(BalanceApp::Pre, r.cod.prd, collected);
        line(MonthFile::BudgetLines, r.cod.prc, minus(collected));
        moved(BalanceApp::Pre, r.cod.prc, minus(collected));
        if (isZero(r.interes)) return;
        const auto* pair = interest.find(r.cod_int);
        if (!pair) {
            program_.ui().message(
                {"No existe tabla de integración para la cuenta de interés " + r.cod_int,
                 desk::kTitle, desk::Icon::Stop});
            return;
        }
        for (const auto& [codigo, monto] : {std::pair{pair->first, r.interes},
                                            std::pair{pair->second, minus(std::fabs(r.interes))}}) {
            AccountingLine& l = line(MonthFile::BudgetLines, codigo, monto);
            l.tipo = "IN";
            l.detalle = "Interés " + r.detalle;
            moved(BalanceApp::Pre, codigo, monto);
        }
    });
    return write(month, mm, start);
}

}  // namespace integration
