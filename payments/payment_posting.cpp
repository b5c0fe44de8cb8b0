// The posting of a payment: see payment_posting.h. FrmAbonos (payments/ui/frmabonos.cpp) is its
// screen.
#include "payments/payment_posting.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "posting/interest_budget.h"
#include "posting/numbering.h"
#include "posting/posting.h"
#include "posting/suite_programs.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace payments {

using posting::AccountingLine;
using posting::LedgerRow;
using posting::Staged;
using templates::trimmed;

namespace {

desk::Message stop(std::string text) {
    return {std::move(text), desk::kTitle, desk::Icon::Stop};
}

std::string twoDigits(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

struct Stager {
    posting::PostingSession& s;
    const posting::InterestBudget& budget;
    bool income = true;
    bool budgetLines = true;
    std::vector<desk::Message>& notices;
    std::set<std::string> noticed;

    AccountingLine& tracLine() { return s.line(Staged::Tracon); }

    void cash(const LedgerRow& r, const std::string& entity, double monto, const std::string& tipo,
              const std::string& numero, const std::string& detalle) {
        AccountingLine& c = tracLine();
        c.codigo = entity;
        c.monto = monto;
        posting::llenarresto(c, r);
        c.tipo = tipo;
        c.numero = numero;
        c.detalle = detalle;
        AccountingLine& b = s.line(Staged::Traban);
        b = c;
        b.setBankDate(r.emision);
    }

    void row(const LedgerRow& r) {
        if (!r.codigo_ban.empty())
            cash(r, r.codigo_ban, r.monto_ban, r.tipo_ban, r.numero_ban, r.detall_ban);
        if (r.monto != 0) {
            AccountingLine& l = tracLine();
            l.codigo = r.codigo;
            l.monto = r.monto;
            posting::llenarresto(l, r);
        }
        if (r.interes != 0 && income) {
            AccountingLine& l = tracLine();
            l.codigo = r.cod_int;
            l.monto = -r.interes;
            posting::llenarresto(l, r);
            l.tipo = "IN";
            l.detalle = "Interés " + r.detalle;
            l.cod = r.in;
        }
        if (AccountingLine* last = s.lastLine(Staged::Tracon))
            last->nro_oper = posting::nroOperText(r.de);
        if (r.de != 0) {
            AccountingLine& l = tracLine();
            l.codigo = r.cod_de;
            l.monto = r.de;
            posting::llenardscto(l, r);
            l.tipo = "DE";
        }
        if (budgetLines && !r.cod.prc.empty() && !r.cod.prd.empty()) {
            double n = std::fabs(std::fabs(r.monto) - std::fabs(r.de));
            for (auto [code, m] : {std::pair{r.cod.prd, n}, std::pair{r.cod.prc, -n}}) {
                AccountingLine& l = s.line(Staged::Trapre);
                l.codigo = code;
                l.monto = m;
                posting::llenarresto(l, r);
            }
            if (r.interes != 0) {
                if (const auto* pair = budget.find(trimmed(r.cod_int))) {
                    for (auto [code, m] : {std::pair{pair->first, r.interes},
                                           std::pair{pair->second, -std::fabs(r.interes)}}) {
                        AccountingLine& l = s.line(Staged::Trapre);
                        l.codigo = code;
                        l.monto = m;
                        posting::llenarresto(l, r);
                        l.tipo = "IN";
                        l.detalle = "Interés " + r.detalle;
                    }
                } else if (noticed.insert(trimmed(r.cod_int)).second) {
                    notices.push_back(
                        stop("No existe tabla de integración para la cuenta de "
                             "interés " +
                             r.cod_int +
                             " revise la tabla de integracion de presupuesto en "
                             "Kelvo"));
                }
            }
        }
    }
};

bool keptOutOfAccounting(const LedgerRow& r) {
    std::string c = trimmed(r.codcon);
    return (c == "CAS" || c == "RECOF") &&
           (r.detall_ban == "ANULACION" || r.detall_ban == "PRESCRIPCION");
}

}  // namespace

PostResult postPayment(shell::Program& program, const PaymentRequest& request,
                       const PaymentRows& built, const PostingCaller& caller) {
    PostResult result;
    std::vector<desk::Message> after;  // shown once the session has ended
    const bool income = request.mode == PaymentMode::Payment;
    const auto sequence =
        income ? posting::VoucherSequence::Income : posting::VoucherSequence::Note;
    const xbase::Date month = request.lafecha.empty() ? request.paymentDate : request.lafecha;
    const std::string mm = twoDigits(month.empty() ? 1 : month.month());
    if (!built.built || built.rows.empty()) {
        program.ui().message(stop("No hay valores para registrar en este pago."));
        return result;
    }
    {
        auto ledger = templates::openTable(program.dataFolder(), templates::IPTRAIDC::kTable);
        posting::Posting post(program, *ledger);
        auto& s = post.session();
        s.deferMessages();
        if (caller.check && !caller.check()) {
            result.declined = true;
            return result;
        }
        if (ledgerStamp(program, request.account) != request.stamp) {
            result.outcome = PostOutcome::Stale;
            after.push_back(stop(kStaleText));
        } else if (!posting::monthOpen(program, mm)) {
            post.keepPayerOf(request.account);
            result.outcome = PostOutcome::MonthClosed;
            after.push_back(stop("Mes " + mm + " inexistente o no está en línea."));
        } else {
            s.addPayerOf(request.account);
            for (xbase::Table* t : caller.tables) s.join(*t);
            std::optional<posting::NumberingLock> lock(std::in_place, program.dataFolder());
            s.join(lock->table());
            auto spec = posting::scanOf(program);
            std::optional<posting::FixedVoucher> fixed;
            try {
                fixed = posting::confirmVoucher(*lock, *ledger, sequence, request.voucher, spec);
            } catch (const shell::NumberingExhausted& e) {
                after.push_back(stop(e.what()));
            }
            if (fixed) {
                std::vector<LedgerRow> rows = built.rows;
                for (auto& r : rows) {
                    r.comproba = r.rferen = fixed->voucher;
                    r.emision = request.paymentDate;
                    r.tipo_comp = income ? "IN" : "NC";
                }
                std::vector<LedgerRow> staged;
                for (const auto& r : rows)
                    if (!keptOutOfAccounting(r)) staged.push_back(r);
                std::stable_sort(
                    staged.begin(), staged.end(),
                    [](const LedgerRow& a, const LedgerRow& b) { return a.codigo < b.codigo; });
                posting::InterestBudget budget(program.dataFolder());
                std::vector<desk::Message> notices;
                Stager st{s, budget, income, income, notices, {}};
                for (const auto& r : staged) st.row(r);
                if (!staged.empty())
                    for (const auto& f : built.formsLeft)
                        st.cash(staged.back(), f.entity, f.monto, f.tipo, f.numero, f.detalle);
                posting::LedgerWriter writer(*ledger);
                for (const auto& r : rows) writer.append(r);
                if (caller.record) caller.record(fixed->voucher);
                posting::advanceVoucher(*lock, sequence, spec, *fixed);
                bool committed = false;
                try {
                    // An unbalanced voucher is refused before any write; what the payment had
                    // written (rows, counter, payer row) is undone with it.
                    s.commit();
                    committed = true;
                } catch (const posting::UnbalancedVoucher& e) {
                    after.push_back(stop(e.what()));
                }
                if (committed) {
                    s.leave(lock->table());
                    lock.reset();
                    result.outcome = PostOutcome::Posted;
                    result.voucher = fixed->voucher;
                    s.handOver(mm, posting::kPaymentEmpties,
                               {"Movimiento Integrado satisfactoriamente", desk::kTitle,
                                desk::Icon::None});
                    for (auto& m : s.takeMessages()) after.push_back(std::move(m));
                    for (auto& m : notices) after.push_back(std::move(m));
                    if (fixed->voucher != trimmed(request.voucher))
                        after.push_back(
                            {"El comprobante quedó registrado con el número " + fixed->voucher,
                             desk::kTitle, desk::Icon::Information});
                }
            }
            for (xbase::Table* t : caller.tables) s.leave(*t);
            if (lock) s.leave(lock->table());
        }
        if (result.outcome == PostOutcome::Posted && caller.reset) caller.reset();
    }
    for (const auto& m : after) program.ui().message(m);
    return result;
}

void releaseShownVoucher(shell::Program& program, const std::string& voucher) {
    namespace P = templates::IPCONSE;
    auto t = templates::openIfPresent(program.dataFolder(), P::kTable);
    if (!t) return;
    int fn = t->fieldIndex(P::numerocon.name), fe = t->fieldIndex(P::estado.name);
    if (fn < 0 || fe < 0) return;
    std::string v = trimmed(voucher);
    for (uint32_t r = 1; r <= t->recordCount(); ++r) {
        if (t->isDeleted(r)) continue;
        xbase::Value n = t->get(r, fn);
        if (n.isCharacter() && trimmed(n.str()) == v) {
            t->put(r, fe, xbase::Value(std::string("E")));
            return;
        }
    }
}

}  // namespace payments
