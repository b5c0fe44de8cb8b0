// The posting rows of a payment: see payment_rows.h.
#include "payments/payment_rows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "shell/parameters.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace payments {

using liquidation::ConceptLine;
using posting::LedgerRow;
using templates::trimmed;
using templates::trimmedRight;

namespace {

const std::string kRecof = "RECOF", kRecib = "RECIB", kSobta = "SOBTA", kCas = "CAS";

double whole(double v) {
    return std::round(v);
}

desk::Message stopMessage(std::string text, desk::Icon icon = desk::Icon::Stop) {
    return desk::Message{std::move(text), desk::kTitle, icon};
}

std::string noAccountText(const std::string& codcon) {
    return "Debe llenar la cuenta de ingresos en la tabla de conceptos a liquidar para el "
           "concepto " +
           codcon;
}

// One charge of a concept in a year, as the build credits it.
struct Item {
    std::string codcon, cuenta, cuentaInteres, cuentaDescuento, numero, detalle;
    double monto = 0, interes = 0, descuento = 0, base = 0;
    xbase::Date emision, vence;
    liquidation::BudgetCodes codes;
};

// The items of a year in priority order: the listed concepts, then the others in vector order;
// a concept with several open charges gives one item per charge, by due date.
std::vector<Item> itemsOf(const YearVector& v, const std::vector<std::string>& priorities,
                          const RowSources& src, bool surcharge) {
    std::vector<const ConceptEntry*> order;
    std::set<std::string> listed;
    for (const auto& p : priorities) {
        listed.insert(p);
        for (const auto& e : v.entries)
            if (e.codcon == p) order.push_back(&e);
    }
    for (const auto& e : v.entries)
        if (!listed.count(e.codcon)) order.push_back(&e);

    std::vector<Item> items;
    auto add = [&](const ConceptEntry& e) {
        Item base{e.codcon,  e.cuenta, e.cuentaInteres,  e.cuentaDescuento,  e.numero,
                  e.detalle, e.monto,  whole(e.interes), whole(e.descuento), e.base,
                  e.emision, e.vence,  e.codes};
        if (e.charges.size() < 2) {
            items.push_back(base);
            return;
        }
        std::vector<Charge> charges = e.charges;
        std::stable_sort(charges.begin(), charges.end(),
                         [](const Charge& a, const Charge& b) { return a.vence < b.vence; });
        for (size_t i = 0; i < charges.size(); ++i) {
            const Charge& c = charges[i];
            Item it = base;
            if (!c.codigo.empty()) it.cuenta = c.codigo;
            it.numero = c.numero;
            it.emision = c.emision;
            it.vence = c.vence;
            it.monto = c.monto;
            it.interes = whole(c.interes);
            it.base = c.base;
            it.codes = c.codes;
            if (i > 0) it.descuento = 0;  // the concept's discount rides on its first charge
            items.push_back(it);
        }
    };
    bool sobtaPlaced = false;
    for (const ConceptEntry* e : order) {
        add(*e);
        if (e->codcon == kSobta) sobtaPlaced = true;
    }
    if (surcharge && v.sobretasa > 0 && !sobtaPlaced) {
        Item s;
        s.codcon = kSobta;
        const ConceptLine* l = src.line(kSobta);
        if (l) {
            s.cuenta = trimmed(l->ingvac);
            s.detalle = trimmedRight(l->actividad);
            s.cuentaInteres = trimmed(l->intvac);
        }
        s.monto = v.sobretasa;
        s.base = v.sobretasa;
        auto at = std::find(priorities.begin(), priorities.end(), kSobta);
        size_t pos = items.size();
        if (at != priorities.end()) {
            // After the items of every concept listed before it.
            std::set<std::string> before(priorities.begin(), at);
            pos = 0;
            while (pos < items.size() && before.count(items[pos].codcon)) ++pos;
        }
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), s);
    }
    return items;
}

class Builder {
  public:
    Builder(const PaymentRequest& r, const RowSources& s, const RowSettings& set)
        : req_(r), src_(s), set_(set) {}

    PaymentRows run();

  private:
    bool payment() const { return req_.mode == PaymentMode::Payment; }
    std::optional<std::string> accountOf(const Item& it) const;
    posting::Settlement settlement(const Item& it, int year) const;
    void takeForm(posting::Settlement& s);
    bool year(const YearVector& v);
    bool writeOffYear(const YearVector& v);

    const PaymentRequest& req_;
    const RowSources& src_;
    const RowSettings& set_;
    PaymentRows out_;
    double left_ = 0;
    double special_ = 0;  // pending, as a positive amount
    bool partial_ = false;
    size_t form_ = 0;
    int highestFila_ = 0;
};

std::optional<std::string> Builder::accountOf(const Item& it) const {
    std::string a = trimmed(it.cuenta);
    if (src_.atPaymentConcepts.count(it.codcon)) {
        const ConceptLine* l = src_.line(it.codcon);
        if (l && !trimmed(l->ingvac).empty()) a = trimmed(l->ingvac);
    }
    if (a.empty()) return std::nullopt;
    return a;
}

posting::Settlement Builder::settlement(const Item& it, int year) const {
    posting::Settlement s;
    s.apu_dir = req_.account;
    s.numero = it.numero;
    s.comproba = req_.voucher;
    s.codcon = it.codcon;
    s.hora = src_.hora;
    s.emision = req_.paymentDate;
    s.vence = it.vence;
    s.fec_fac = it.emision;
    s.prdopago = year;
    s.base_imp = it.base;
    return s;
}

void Builder::takeForm(posting::Settlement& s) {
    if (!payment()) return;
    if (form_ < req_.forms.size()) {
        const FormOfPayment& f = req_.forms[form_++];
        s.codigo_ban = f.entity;
        s.tipo_ban = f.tipo;
        s.monto_ban = f.monto;
        s.numero_ban = f.numero;
        s.detall_ban = f.detalle;
    } else if (!req_.forms.empty() && set_.formAfterLast) {
        s.monto_ban = req_.forms.back().monto;
    }
}

bool Builder::year(const YearVector& v) {
    const ConceptLine* none = nullptr;
    std::vector<Item> items = itemsOf(v, src_.priorities, src_, true);
    std::vector<std::optional<size_t>> written(items.size());
    double lastNoted = 0;

    // Interest step.
    for (size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if (left_ <= 0) break;
        double own = it.descuento;
        if (partial_ || src_.paidBefore.count({v.year, it.codcon})) own = 0;
        double disc = own, take = 0;
        if (special_ > 0 && !partial_) {
            double room = std::max(0.0, it.monto + it.interes + own);
            take = std::min(special_, room);
            disc = own - take;
            special_ -= take;
        }
        // Whether the entry is passed over, and the discount noted for the official-receipt
        // minimum, go by its discount before a partial payment or an earlier payment cancels it.
        const double noted = it.descuento - take;
        it.descuento = disc;
        if (it.interes == 0 && noted == 0 && it.codcon != kRecof) continue;
        lastNoted = std::fabs(noted);
        double credited = it.interes > 0 ? std::min(it.interes, left_) : 0;
        left_ -= credited;
        auto account = accountOf(it);
        if (!account) {
            out_.stop = stopMessage(noAccountText(it.codcon));
            return false;
        }
        if (it.codcon == kRecof && it.vence.empty()) continue;
        posting::Settlement s = settlement(it, v.year);
        s.codigo = *account;
        s.monto = 0;
        s.interes = credited;
        s.neto = credited;
        s.detalle = credited > 0 ? "Pago de Intereses " + it.detalle : std::string();
        s.cod_int = it.cuentaInteres;
        s.de = std::fabs(disc);
        s.cod_de = it.cuentaDescuento;
        const ConceptLine* l = src_.line(it.codcon);
        s.cod = it.codes;
        if (set_.crossFirstPassCodes) std::swap(s.cod.prdo, s.cod.prco);
        if (l) s.in = l->in;
        takeForm(s);
        written[i] = out_.rows.size();
        out_.rows.push_back(posting::paymentRow(s));
        (void)none;
        if (left_ <= 0) break;
    }

    // Capital step.
    for (size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if (it.monto <= 0) continue;
        if (left_ <= 0) break;
        if (set_.receiptMinimum && !req_.specialGiven && lastNoted != 0 && it.codcon == kRecof &&
            highestFila_ == 1 && req_.received < it.monto) {
            out_.stop = stopMessage("El Abono NO Puede ser MENOR al Valor del Recibo Oficial",
                                    desk::Icon::Exclamation);
            return false;
        }
        double disc = partial_ ? 0 : it.descuento;
        double capital = (left_ > it.monto || disc != 0) ? it.monto : left_;
        if (written[i]) {
            LedgerRow& r = out_.rows[*written[i]];
            r.monto = -capital;
            r.detalle = "Pago " + it.detalle;
            r.de = std::fabs(disc);
            r.neto = capital + r.interes + disc;
        } else {
            auto account = accountOf(it);
            if (!account) {
                out_.stop = stopMessage(noAccountText(it.codcon));
                return false;
            }
            posting::Settlement s = settlement(it, v.year);
            s.codigo = *account;
            s.monto = capital;
            s.detalle = "Pago " + it.detalle;
            s.interes = it.interes;
            s.neto = capital + it.interes + disc;
            s.de = std::fabs(disc);
            s.cod_de = it.cuentaDescuento;
            if (const ConceptLine* l = src_.line(it.codcon)) {
                s.cod = l->cod;
                s.in = l->in;
            }
            takeForm(s);
            LedgerRow r = posting::paymentRow(s);
            r.codigo_org.clear();
            out_.rows.push_back(r);
        }
        left_ -= capital - std::fabs(disc);
        if (left_ <= 0) break;
    }
    return true;
}

bool Builder::writeOffYear(const YearVector& v) {
    const bool presc = req_.mode == PaymentMode::Prescription;
    const std::string& account = presc ? src_.prescriptionAccount : src_.annulmentAccount;
    for (const Item& it : itemsOf(v, src_.priorities, src_, false)) {
        if (it.monto <= 0) continue;
        auto codigo = accountOf(it);
        if (!codigo) {
            out_.stop = stopMessage(noAccountText(it.codcon));
            return false;
        }
        posting::Settlement s = settlement(it, v.year);
        s.codigo = *codigo;
        s.monto = it.monto;
        s.detalle = "Pago " + it.detalle;
        s.cod_int = it.cuentaInteres;
        s.de = it.monto;
        s.cod_de = trimmed(account);
        s.neto = it.monto + it.interes;
        out_.rows.push_back(posting::writeOffRow(
            s, presc ? posting::WriteOff::Prescripcion : posting::WriteOff::Anulacion));
    }
    return true;
}

PaymentRows Builder::run() {
    if (src_.priorities.empty()) {
        out_.stop = stopMessage("No se ha parametrizado la tabla de prioridades");
        return std::move(out_);
    }
    if (!payment()) {
        const bool presc = req_.mode == PaymentMode::Prescription;
        const std::string& a = presc ? src_.prescriptionAccount : src_.annulmentAccount;
        if (!src_.parameterRow || trimmed(a).empty()) {
            out_.stop = stopMessage(presc ? "Debe llenar la cuenta de Prescripción"
                                          : "Debe llenar la cuenta de Anulación",
                                    desk::Icon::Information);
            return std::move(out_);
        }
    }
    left_ = payment() ? req_.received : req_.sumacum;
    partial_ = payment() && req_.shown > req_.received;
    special_ = payment() && set_.specialDiscount ? std::fabs(req_.specialDiscount) : 0;
    for (const auto& m : req_.marked) highestFila_ = std::max(highestFila_, m.fila);

    for (const auto& m : req_.marked) {
        const YearVector* v = nullptr;
        for (const auto& x : req_.vectors)
            if (x.fila == m.fila && x.year == m.year) v = &x;
        if (!v) continue;
        if (!(payment() ? year(*v) : writeOffYear(*v))) {
            out_.rows.clear();
            return std::move(out_);
        }
    }
    if (!payment())
        std::erase_if(out_.rows, [](const LedgerRow& r) { return trimmed(r.codcon) == kRecib; });
    const std::string vigente = " Vigencia actual ";
    for (auto& r : out_.rows)
        if (r.prdopago == src_.periodo) r.detalle = trimmedRight(r.detalle + vigente);
    if (out_.rows.empty()) {
        out_.stop =
            stopMessage("No hay valores para registrar en este pago.", desk::Icon::Information);
        return std::move(out_);
    }
    for (size_t i = form_; payment() && i < req_.forms.size(); ++i)
        out_.formsLeft.push_back(req_.forms[i]);
    out_.built = true;
    return std::move(out_);
}

}  // namespace

const ConceptLine* RowSources::line(const std::string& codcon) const {
    for (const auto& l : lines)
        if (trimmed(l.codcon) == codcon) return &l;
    return nullptr;
}

std::vector<SummaryRow> PaymentRows::relacion() const {
    std::map<std::tuple<std::string, std::string, std::string>, SummaryRow> groups;
    for (const auto& r : rows) {
        auto& g = groups[{r.detalle, r.codigo, r.codcon}];
        g.detalle = r.detalle;
        g.codigo = r.codigo;
        g.codcon = r.codcon;
        g.monto += r.monto;
        g.intereses += r.interes;
        g.descuentos += r.de;
        g.neto += r.neto;
    }
    std::vector<SummaryRow> out;
    for (auto& [k, g] : groups) {
        g.monto = std::fabs(g.monto);
        out.push_back(g);
    }
    return out;
}

PaymentRows buildPaymentRows(const PaymentRequest& request, const RowSources& sources,
                             const RowSettings& settings) {
    return Builder(request, sources, settings).run();
}

}  // namespace payments

namespace payments {

namespace {

void visibleRows(xbase::Table& t, const std::function<void(const xbase::RecordRef&)>& fn) {
    t.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted()) fn(r);
        return true;
    });
}

}  // namespace

RowSources readRowSources(shell::Program& program, const PaymentRequest& request) {
    RowSources s;
    const auto folder = program.dataFolder();
    using templates::numberAt;
    using templates::strippedAt;
    if (auto t = templates::openIfPresent(folder, "IPPRRIDA")) {
        std::vector<std::pair<double, std::string>> p;
        int fc = t->fieldIndex("codcon"), fn = t->fieldIndex("numeprio");
        visibleRows(*t, [&](const xbase::RecordRef& r) {
            std::string c = strippedAt(r, fc);
            if (!c.empty()) p.emplace_back(numberAt(r, fn), c);
        });
        std::stable_sort(p.begin(), p.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [n, c] : p) s.priorities.push_back(c);
    }
    if (auto t = templates::openIfPresent(folder, "IPMLQPRV")) {
        std::set<std::string> seen;
        for (uint32_t r = 1; r <= t->recordCount(); ++r) {
            if (t->isDeleted(r)) continue;
            ConceptLine l = ConceptLine::read(*t, r);
            std::string c = trimmed(l.codcon);
            if (c.empty() || !seen.insert(c).second) continue;
            s.lines.push_back(std::move(l));
        }
    }
    if (auto t = templates::openIfPresent(folder, "IPCONCEP")) {
        int fc = t->fieldIndex("codcon"), fa = t->fieldIndex("cntblzar"),
            fg = t->fieldIndex("generar");
        visibleRows(*t, [&](const xbase::RecordRef& r) {
            if (strippedAt(r, fa) == "P" && strippedAt(r, fg) == "P")
                s.atPaymentConcepts.insert(strippedAt(r, fc));
        });
    }
    if (auto t = templates::openIfPresent(folder, "IPTRAIDC")) {
        int fa = t->fieldIndex("apu_dir"), ft = t->fieldIndex("tipo"),
            fk = t->fieldIndex("tipo_comp"), fm = t->fieldIndex("monto"),
            fy = t->fieldIndex("prdopago"), fc = t->fieldIndex("codcon");
        visibleRows(*t, [&](const xbase::RecordRef& r) {
            if (strippedAt(r, fa) != request.account) return;
            std::string tipo = strippedAt(r, ft);
            bool paid = tipo == "CA" && strippedAt(r, fk) == "IN";
            bool note = tipo == "ND" && numberAt(r, fm) < 0;
            if (paid || note)
                s.paidBefore.insert({static_cast<int>(numberAt(r, fy)), strippedAt(r, fc)});
        });
    }
    if (auto t = templates::openIfPresent(folder, "IPPARAME")) {
        for (uint32_t r = 1; r <= t->recordCount() && !s.parameterRow; ++r)
            s.parameterRow = !t->isDeleted(r);
    }
    s.prescriptionAccount = trimmed(program.parameters().codprscrp);
    s.annulmentAccount = trimmed(program.parameters().codanulac);
    s.periodo = program.workingYear();
    s.hora = posting::horaText(program.now());
    return s;
}

}  // namespace payments
