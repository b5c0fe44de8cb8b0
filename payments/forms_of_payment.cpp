// The forms of payment of the payments screen; see forms_of_payment.h.
#include "payments/forms_of_payment.h"

#include <cmath>
#include <cstdlib>

#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace payments {

using templates::trimmed;
using xbase::Value;

namespace {

constexpr double kCent = 0.005;

struct KindText {
    const char *gestion, *caption, *lookup;
};

const KindText& textOf(FormKind k) {
    static const KindText texts[] = {{"PAGOS1", "Pago en Efectivo", "EFECTIVO"},
                                     {"PAGOS2", "Pago con Tarjeta", "TARJETAS"},
                                     {"PAGOS3", "Pago con Cheque", "BANCOS"},
                                     {"PAGOS4", "Pago en Depósito", "EBADE"},
                                     {"PAGOS5", "Descuento", ""}};
    return texts[static_cast<int>(k)];
}

// The number at the start of a text, leading blanks skipped; none reads as zero.
double leadingNumber(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    std::string digits;
    if (text[i] == '-' || text[i] == '+') digits += text[i++];
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == '.' && !point) {
            point = true;
            digits += c;
        } else {
            break;
        }
    }
    return std::atof(digits.c_str());
}

std::string whole(double v) {
    return std::to_string(std::llround(v));
}

bool hasCashBox(shell::Program& program) {
    auto t = templates::openIfPresent(program.dataFolder(), "IPEBADE");
    if (!t) return false;
    const int ft = t->fieldIndex("tipo");
    bool found = false;
    t->scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && templates::strippedAt(r, ft) == "FE") found = true;
        return !found;
    });
    return found;
}

}  // namespace

std::string gestionOf(FormKind kind) {
    return textOf(kind).gestion;
}
std::string captionOf(FormKind kind) {
    return textOf(kind).caption;
}
std::string lookupOf(FormKind kind) {
    return textOf(kind).lookup;
}

FormsOfPayment::FormsOfPayment(shell::Program& program, RunningTotals& totals)
    : program_(program), totals_(totals), record_(1) {}

FormRow* FormsOfPayment::rowOf(const char* tipo) {
    for (auto& r : rows_)
        if (r.tipo == tipo) return &r;
    return nullptr;
}

double FormsOfPayment::othersThan(const FormRow* skip) const {
    double s = 0;
    for (const auto& r : rows_)
        if (&r != skip) s += r.monto;
    return s;
}

double FormsOfPayment::received() const {
    return othersThan(nullptr);
}

std::vector<FormOfPayment> FormsOfPayment::recorded() const {
    if (record_.size() == 1 && record_.front().tipo.empty()) return {};
    return record_;
}

void FormsOfPayment::stop(const std::string& text, bool titled) {
    desk::Message m{text, std::nullopt, desk::Icon::Stop};
    if (titled) m.title = desk::kTitle;
    program_.ui().message(m);
}

// The record: the single empty row becomes the entry; or the row of the same type takes the
// amount (its entity and number stay); or a row is added.
void FormsOfPayment::fill(const FormOfPayment& f, bool replaceSameType) {
    if (record_.size() == 1 && record_.front().tipo.empty()) {
        record_.front() = f;
        return;
    }
    if (replaceSameType)
        for (auto& r : record_)
            if (r.tipo == f.tipo) {
                r.monto = f.monto;
                return;
            }
    record_.push_back(f);
}

std::optional<double> FormsOfPayment::open(FormKind kind) {
    if (kind != FormKind::Discount) program_.set("F4DE", Value(lookupOf(kind)));
    recorded_ = false;
    typed_ = former_ = 0;
    before_ = totals_.suma;
    if (kind == FormKind::Cash) {
        if (!hasCashBox(program_)) {
            program_.ui().message(
                {"No se ha definido un código contable para el pago en "
                 "efectivo\nen la opción Parametrizar >> Entidades Bancarias "
                 "para Depósito\ndel menú Devodu",
                 desk::kTitle, desk::Icon::Stop});
            return std::nullopt;
        }
        if (FormRow* cash = rowOf("FE")) totals_.suma += cash->monto;
        if (totals_.dctoF9) totals_.suma = totals_.totalneto;
        if (rows_.empty()) totals_.totalneto = totals_.suma;
    }
    opened_ = totals_.suma;
    return kind == FormKind::Discount ? 0.0 : totals_.suma;
}

DialogNext FormsOfPayment::complete(FormKind kind, const DialogEntry& e) {
    if (trimmed(e.entity).empty()) {
        stop("Debe Llenar el Código de la Entidad Bancaria y/o Caja", false);
        return DialogNext::StayOpen;
    }
    const std::string entity = trimmed(e.entity);
    if (kind == FormKind::Discount) {
        const double n = leadingNumber(e.entity);
        const bool percent = e.entity.find('%') != std::string::npos;
        const double undone = totals_.totalneto - totals_.descuentoF9;
        double special = 0;
        if (percent) {
            if (n > 100 + 1e-9) {
                stop("El descuento debe ser menor al 100%");
                return DialogNext::Close;
            }
            special = -xbase::roundHalfAway(undone * n / 100, int(program_.number("g_redondeo")));
        } else {
            if (n > totals_.totalneto + kCent) {
                stop("El descuento debe ser menor al Neto a Pagar");
                return DialogNext::Close;
            }
            special = n > 0 ? -n : 0;
        }
        // Never below what the forms already recorded.
        if (undone + special < received() - kCent) {
            stop("El descuento debe ser menor al Neto a Pagar");
            return DialogNext::Close;
        }
        totals_.totaldes += special - totals_.descuentoF9;
        totals_.totalneto = undone + special;
        totals_.descuentoF9 = special;
        return DialogNext::Close;
    }

    const double amount = leadingNumber(e.amount);
    if (amount <= 0) return DialogNext::Close;  // nothing recorded
    typed_ = amount;
    switch (kind) {
        case FormKind::Cash: {
            totals_.ttalrecibido = othersThan(rowOf("FE")) + amount;
            if (!rowOf("FE")) rows_.push_back({"FE", "EFECTIVO", "EFECTIVO", 0});
            double cash = amount;
            if (totals_.ttalrecibido > totals_.totalneto + kCent) {
                const double change = totals_.ttalrecibido - totals_.totalneto;
                program_.ui().message({"los vueltos son : " + whole(change), std::nullopt});
                cash = amount - change;
            }
            rowOf("FE")->monto = cash;
            fill({entity, "FE", cash, "EFECTIVO", "EFECTIVO"}, true);
            break;
        }
        case FormKind::Card:
        case FormKind::Cheque: {
            if (received() + amount > totals_.totalneto + kCent) {
                stop("El monto debe ser menor o igual al Neto a Pagar");
                return DialogNext::StayOpen;
            }
            const bool card = kind == FormKind::Card;
            const std::string bank = trimmed(e.bank);
            rows_.push_back(card ? FormRow{"TJ", "TARJETA", "TARJETA", amount}
                                 : FormRow{"CH", bank, "CHEQUE", amount});
            totals_.ttalrecibido = amount;
            fill({entity, card ? "TJ" : "CH", amount, trimmed(e.numero), card ? "TARJETA" : bank},
                 false);
            break;
        }
        case FormKind::Deposit: {
            FormRow* dp = rowOf("DP");
            if (othersThan(dp) + amount > totals_.totalneto + kCent) {
                stop(dp ? "El monto debe ser menor o igual al Neto a Pagar"
                        : "El monto debe ser menor o igual a la Deuda Total");
                return DialogNext::StayOpen;
            }
            if (dp) {
                former_ = dp->monto;
                dp->monto = amount;
            } else {
                rows_.push_back({"DP", "DEPOSITO", "DEPOSITO", amount});
            }
            totals_.ttalrecibido = amount;
            fill({entity, "DP", amount, trimmed(e.numero), "DEPOSITO"}, true);
            break;
        }
        case FormKind::Discount:
            break;
    }
    recorded_ = true;
    recordedOnce_ = true;
    writeTable();
    return DialogNext::Close;
}

void FormsOfPayment::close(FormKind kind, DialogEnd end) {
    if (end == DialogEnd::Escape) totals_.ttalrecibido = 0;
    if (kind == FormKind::Discount) {
        totals_.saldo = totals_.totalneto;
        totals_.dctoF9 = true;
        return;
    }
    if (!recorded_) {
        totals_.suma = before_;
        return;
    }
    totals_.suma = (kind == FormKind::Cash ? opened_ : before_) - typed_ + former_;
    totals_.saldo = totals_.suma;
    recorded_ = false;
}

void FormsOfPayment::clear() {
    rows_.clear();
    record_.assign(1, {});
    totals_.ttalrecibido = 0;
    totals_.suma = totals_.saldo = totals_.sumacum;
    writeTable();
}

void FormsOfPayment::cancelSpecialDiscount() {
    totals_.totaldes -= totals_.descuentoF9;
    totals_.totalneto -= totals_.descuentoF9;
    totals_.descuentoF9 = 0;
}

void FormsOfPayment::reset() {
    rows_.clear();
    record_.assign(1, {});
    totals_.ttalrecibido = 0;
    totals_.descuentoF9 = 0;
    totals_.dctoF9 = false;
    writeTable();
}

void FormsOfPayment::newTable() {
    rows_.clear();
    record_.assign(1, {});
    totals_.ttalrecibido = 0;
    recordedOnce_ = false;
    try {
        table_ = shell::Arctemp(program_);
        program_.set("TEMPREDIAL", Value(table_));
        program_.set("TMPAGOPREDIAL", Value(table_));
        writeTable();
    } catch (const std::exception& e) {
        shell::logLine(program_, {"Formas de pago", "TMPAGOPREDIAL"}, e.what());
    }
}

// The table is the run's own: made anew with the rows as they stand.
void FormsOfPayment::writeTable() {
    if (table_.empty()) return;
    try {
        xbase::FieldList fields;
        if (auto pattern = templates::openIfPresent(program_.dataFolder(), "IPFRMPGO"))
            fields = pattern->fields();
        if (fields.empty())
            fields = {xbase::makeField("tipo", 'C', 2), xbase::makeField("numero", 'C', 20),
                      xbase::makeField("detalle", 'C', 60), xbase::makeField("monto", 'N', 20, 2)};
        auto t = xbase::Table::create(program_.dataFolder() / (table_ + ".DBF"), fields, {}, true);
        const int ft = t->fieldIndex("tipo"), fn = t->fieldIndex("numero"),
                  fd = t->fieldIndex("detalle"), fm = t->fieldIndex("monto");
        for (const auto& r : rows_) {
            const uint32_t at = t->appendBlank();
            if (ft >= 0) t->put(at, ft, Value(r.tipo));
            if (fn >= 0) t->put(at, fn, Value(r.numero));
            if (fd >= 0) t->put(at, fd, Value(r.detalle));
            if (fm >= 0) t->put(at, fm, Value(r.monto));
        }
    } catch (const std::exception& e) {
        shell::logLine(program_, {"Formas de pago", table_}, e.what());
    }
}

}  // namespace payments
