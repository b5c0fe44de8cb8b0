// The payments screen's core; see payment_session.h.
#include "payments/payment_session.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "payments/payment_tables.h"
#include "posting/numbering.h"
#include "shell/parameters.h"
#include "shell/password.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "xbase/table.h"

namespace payments {

namespace fs = std::filesystem;
using templates::trimmed;
using xbase::Value;

PaymentMode paymentModeOf(std::string_view code) {
    std::string c = shell::upperText(trimmed(code));
    if (c == "IMP35") return PaymentMode::Prescription;
    if (c == "IMP36") return PaymentMode::Annulment;
    return PaymentMode::Payment;
}

std::string captionOf(PaymentMode mode) {
    switch (mode) {
        case PaymentMode::Prescription:
            return "Prescripción de Deuda";
        case PaymentMode::Annulment:
            return "Anulación de Deuda";
        case PaymentMode::Payment:
            break;
    }
    return "Pagos";
}

std::string screenNameOf(PaymentMode mode) {
    switch (mode) {
        case PaymentMode::Prescription:
            return "PRESCRIPCION";
        case PaymentMode::Annulment:
            return "ANULACION";
        case PaymentMode::Payment:
            break;
    }
    return "PAGOS";
}

// -- the override code ------------------------------------------------------------------------

bool isOverrideCode(std::string_view code) {
    if (code.size() != 8) return false;
    for (size_t i = 0; i < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        if (i < 4 ? !(c >= 'A' && c <= 'Z') : !std::isdigit(c)) return false;
    }
    return true;
}

bool overrideCodeMatches(const fs::path& dataFolder, std::string_view typed) {
    std::ifstream in(dataFolder / kOverrideFile);
    std::string stored;
    if (!in || !std::getline(in, stored)) return false;
    std::string t(typed);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return !t.empty() && shell::passwordMatches(t, trimmed(stored));
}

bool setOverrideCode(const fs::path& dataFolder, std::string_view code) {
    if (!isOverrideCode(code)) return false;
    const fs::path file = dataFolder / kOverrideFile, part = dataFolder / "ipclavesup.tmp";
    {
        std::ofstream out(part, std::ios::trunc);
        out << shell::hashPassword(code) << "\n";
        out.flush();
        if (!out) throw std::runtime_error("No se pudo escribir " + part.string());
    }
    fs::rename(part, file);
    return true;
}

// -- the session ------------------------------------------------------------------------------

namespace {

desk::Message info(const std::string& text) {
    return {text, desk::kTitle, desk::Icon::Information};
}

std::string dmy(xbase::Date d) {
    if (d.empty()) return {};
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", d.day(), d.month(), d.year());
    return b;
}

}  // namespace

PaymentSession::PaymentSession(shell::Program& program, std::string_view moduleCode,
                               std::function<std::string()> askCode)
    : program_(program),
      mode_(paymentModeOf(moduleCode)),
      askCode_(std::move(askCode)),
      forms_(program, totals_) {
    program_.set("varprescri", Value(paymentMode()));
    program_.set("ESPRESCRIPCION", Value(false));
    program_.set("F4DE", Value("PAGOS"));
    program_.set("NOMBRE", Value("PAGOS"));
    program_.set("G_NOMREPORTE", Value("MODELO" + std::string(13, ' ')));
    program_.set("g_pagaen", Value(std::string(40, ' ')));
    program_.set("G_TEMPOPAGOS", Value(0.0));
    program_.set("ttalrecibido", Value(0.0));
    // The discount authorisation, read afresh at every opening.
    double autodesc = 2, porcenta = 0;
    try {
        auto p = shell::ParameterRecord::read(program_.dataFolder());
        if (p.autodesc == shell::kDiscountAuthorised) {
            autodesc = 1;
            porcenta = p.porcenta;
            anoDescuento_ = p.anodscto;
        }
    } catch (const std::exception& e) {
        shell::logLine(program_, {"Pagos", "IPPARAME"}, e.what());
    }
    program_.set("g_autodesc", Value(autodesc));
    program_.set("g_porcenta", Value(porcenta));
    program_.set("G_AñoDescuento", Value(anoDescuento_));
    forms_.newTable();
    date_ = program_.date("g_fecha");
    if (date_.empty()) date_ = program_.now().date;
    program_.set("G_FEC_CA", Value(date_));
}

bool PaymentSession::setDate(xbase::Date date) {
    if (date.empty()) return false;
    date_ = date;
    program_.set("G_FEC_CA", Value(date_));
    return true;
}

void PaymentSession::clearProperty() {
    loaded_ = printEnabled_ = false;
    debt_ = {};
    tables_ = {};
    current_ = -1;
    marks_.clear();
    totals_ = {};
    forms_.newTable();
}

PaymentSession::Load PaymentSession::load(const std::string& typed) {
    const std::string code = trimmed(typed);
    if (code.empty()) return Load::Empty;
    auto& ui = program_.ui();
    clearProperty();
    property_ = {};
    try {
        auto mae = templates::openShared(program_.dataFolder(), "IPMAE");
        const int fc = mae->fieldIndex("codpre");
        xbase::Order* tag = mae->indexes() ? mae->indexes()->tag("ipmaex1") : nullptr;
        eachOfKey(*mae, tag, fc, code, [&](const xbase::RecordRef& r) {
            if (!r.deleted() && !property_.recno) property_.recno = r.recno();
        });
        if (!property_.recno) {
            ui.message({"CODIGO NO EXISTE", desk::kTitle, desk::Icon::Stop});
            return Load::NotFound;
        }
        auto text = [&](const char* f) {
            return trimmed(mae->get(property_.recno, mae->fieldIndex(f)).str());
        };
        property_.codpre = code;
        property_.account = text("cuentapre");
        property_.label5 = " " + text("nombre_pre") + " ";
        property_.label8 = " " + text("apellidos") + " " + text("nombres") + " ";
        Value acuerdo = mae->get(property_.recno, mae->fieldIndex("acuerdopag"));
        property_.text7 = acuerdo.isDate() ? dmy(acuerdo.date()) : std::string();

        auto rates = templates::openIfPresent(program_.dataFolder(), "IPDIAAC");
        bool anyRate = false;
        if (rates)
            rates->scan([&](const xbase::RecordRef& r) {
                anyRate = !r.deleted();
                return !anyRate;
            });
        if (!anyRate) {
            ui.message(
                {"No ha parametrizado la tabla de intereses y descuentos para la vigencia "
                 "actual, \nen la opción parametrizar tablas del menu carita",
                 desk::kTitle, desk::Icon::Stop});
            property_ = {};
            return Load::NoRates;
        }

        DebtSettings settings;
        settings.asOf = date_;
        settings.atPaymentInVectors = paymentMode();
        settings.reduction = DebtSettings::Reduction{
            program_.number("g_autodesc") == 1, program_.number("g_porcenta"), int(anoDescuento_)};
        DebtEngine engine(program_, settings);
        debt_ = engine.liquidate(property_.account, property_.recno);
    } catch (const std::exception& e) {
        shell::reportUnexpected(program_, {"Pagos", "IPTRAIDC"}, e.what(),
                                std::current_exception());
        property_ = {};
        return Load::Failed;
    }
    for (const auto& n : debt_.notices) ui.message(info(n));
    if (!debt_.liquidated) {
        property_ = {};
        return Load::Failed;
    }
    program_.set("G_TEMPOPAGOS", Value(debt_.G_TEMPOPAGOS));
    if (debt_.yapago || debt_.years.empty()) {
        ui.message(info("PREDIO SIN DEUDA"));
        property_ = {};
        return Load::NoDebt;
    }
    try {
        tables_ = DebtTables::write(program_, debt_);
    } catch (const std::exception& e) {
        shell::logLine(program_, {"Pagos", "TEMPOPAGOS"}, e.what());
    }
    writeFixedTables();
    loaded_ = true;
    recompute();
    return Load::Loaded;
}

// Encabezado (the property's register row), Cuerpo (the years) and Campo (the concepts with an
// empty `Periodo`), under their fixed names; a failed write never stops the load.
void PaymentSession::writeFixedTables() {
    const fs::path data = program_.dataFolder();
    auto copy = [&](const std::string& name, const std::string& source,
                    const std::function<std::vector<uint32_t>(xbase::Table&)>& rows, bool periodo) {
        try {
            if (source.empty()) return;
            auto from = templates::openShared(data, source);
            xbase::FieldList fields = from->fields();
            if (periodo) fields.push_back(xbase::makeField("Periodo", 'C', 4));
            auto to = rewriteFixedTable(data, name, fields);
            for (uint32_t r : rows(*from)) {
                std::vector<Value> row = from->getRow(r);
                if (periodo) row.emplace_back(std::string());
                to->append(row);
            }
        } catch (const std::exception& e) {
            shell::logLine(program_, {"Pagos", name}, e.what());
        }
    };
    auto all = [](xbase::Table& t) {
        std::vector<uint32_t> r;
        for (uint32_t i = 1; i <= t.recordCount(); ++i)
            if (!t.isDeleted(i)) r.push_back(i);
        return r;
    };
    copy(
        "Encabezado", "IPMAE",
        [&](xbase::Table&) { return std::vector<uint32_t>{property_.recno}; }, false);
    copy("Cuerpo", tables_.tempopagos, all, false);
    copy("Campo", tables_.tempocampo, all, true);
}

bool PaymentSession::highlight(int row) {
    if (!loaded_) return false;
    if (row < 0 || row >= int(debt_.years.size()) || debt_.years[size_t(row)].vence.empty()) {
        program_.ui().message(info("Matrícula sin deuda"));
        return false;
    }
    current_ = row;
    printEnabled_ = true;
    return true;
}

const ConceptRow* PaymentSession::currentConcepts() const {
    if (current_ < 0) return nullptr;
    const YearRow& y = debt_.years[size_t(current_)];
    return debt_.conceptRow(std::atoi(y.periodo.c_str()), y.vence);
}

const YearSums* PaymentSession::currentSums() const {
    if (current_ < 0) return nullptr;
    return debt_.sumsOf(std::atoi(debt_.years[size_t(current_)].periodo.c_str()));
}

bool PaymentSession::marked(int row) const {
    return std::find(marks_.begin(), marks_.end(), row) != marks_.end();
}

std::vector<std::string> PaymentSession::arrfilas() const {
    std::vector<std::string> out;
    for (int r : marks_) {
        const YearRow& y = debt_.years[size_t(r)];
        out.push_back(std::to_string(y.fila) + trimmed(y.periodo));
    }
    return out;
}

bool PaymentSession::allowedByLimits(int row) {
    const int year = std::atoi(debt_.years[size_t(row)].periodo.c_str());
    const int reference = date_.year();
    std::string why;
    if (mode_ == PaymentMode::Prescription && year > reference - 5)
        why = "Sólo es posible prescribir hasta la vigencia " + std::to_string(reference - 5);
    else if (mode_ == PaymentMode::Annulment && year != reference)
        why = "No es posible anular vigencias anteriores";
    if (why.empty()) return true;
    auto& ui = program_.ui();
    ui.message({why, desk::kTitle});
    const std::string typed = askCode_ ? askCode_() : std::string(10, ' ');
    if (overrideCodeMatches(program_.dataFolder(), typed)) return true;
    ui.message({"Clave incorrecta", desk::kTitle});
    return false;
}

bool PaymentSession::toggle(int row) {
    if (!yearsEnabled() || row < 0 || row >= int(debt_.years.size())) return false;
    if (!allowedByLimits(row)) return false;
    auto& ui = program_.ui();
    const int fila = debt_.years[size_t(row)].fila;
    if (!marked(row)) {
        if (program_.number("g_validar") == shell::kOldestYearFirst &&
            mode_ != PaymentMode::Annulment) {
            for (size_t i = 0; i < debt_.years.size(); ++i) {
                if (marked(int(i))) continue;
                if (int(i) != row) {
                    ui.message(
                        info("El Registro a marcar es " + std::to_string(debt_.years[i].fila)));
                    return false;
                }
                break;
            }
        }
        forms_.cancelSpecialDiscount();
        marks_.push_back(row);
    } else {
        int highest = -1;
        for (int m : marks_)
            if (highest < 0 || debt_.years[size_t(m)].fila > debt_.years[size_t(highest)].fila)
                highest = m;
        if (highest != row) {
            ui.message(info("El Registro a desmarcar es " +
                            std::to_string(debt_.years[size_t(highest)].fila)));
            return false;
        }
        forms_.cancelSpecialDiscount();
        std::erase(marks_, row);
    }
    (void)fila;
    recompute();
    if (marks_.empty()) forms_.clear();
    return true;
}

void PaymentSession::recompute() {
    double interes = 0, descuen = 0, neto = 0, all = 0;
    for (int m : marks_) {
        const YearRow& y = debt_.years[size_t(m)];
        interes += y.interes;
        descuen += y.descuen;
        neto += y.neto;
    }
    for (const auto& y : debt_.years) all += y.neto;
    totals_.totalint = interes;
    totals_.totaldes = descuen;
    totals_.totalneto = neto;
    totals_.sumacum = totals_.suma = totals_.saldo = neto;
    totals_.deudaTotal = all;
    totals_.descuentoF9 = 0;
}

double PaymentSession::shownInteres() const {
    if (marks_.empty() && current_ >= 0) return debt_.years[size_t(current_)].interes;
    return totals_.totalint;
}

double PaymentSession::shownDescuento() const {
    if (marks_.empty() && current_ >= 0) return debt_.years[size_t(current_)].descuen;
    return totals_.totaldes;
}

bool PaymentSession::gate(FormKind kind) {
    if (!paymentMode() || !loaded_) return false;
    auto& ui = program_.ui();
    if (totals_.suma <= 0) {
        ui.message({"No existe saldo disponible para la forma de pago", std::nullopt});
        return false;
    }
    if (marks_.empty()) {
        ui.message(info(kind == FormKind::Cash ? "Seleccione año a pagar"
                                               : "Seleccione un registro a pagar"));
        return false;
    }
    return true;
}

void PaymentSession::limpiar() {
    forms_.clear();
    program_.set("F4DE", Value("PAGOS"));
}

std::optional<BuiltPayment> PaymentSession::finish() {
    auto& ui = program_.ui();
    program_.set("ESPRESCRIPCION", Value(!paymentMode()));
    if (!loaded_) return std::nullopt;
    if (paymentMode()) {
        if (!forms_.any()) {
            ui.message({"Debe llenar la forma de pago", desk::kTitle, desk::Icon::Stop});
            return std::nullopt;
        }
    } else if (marks_.empty()) {
        ui.message(info("Seleccione un registro a pagar"));
        return std::nullopt;
    }
    BuiltPayment b;
    PaymentRequest& req = b.request;
    req.mode = mode_;
    req.account = property_.account;
    for (int m : marks_) {
        const YearRow& y = debt_.years[size_t(m)];
        req.marked.push_back({y.fila, std::atoi(y.periodo.c_str())});
    }
    req.vectors = debt_.vectors;
    req.forms = forms_.recorded();
    req.specialDiscount = totals_.descuentoF9;
    req.specialGiven = totals_.dctoF9;
    req.received = forms_.received();
    req.shown = totals_.totalneto;
    req.sumacum = totals_.sumacum;
    req.paymentDate = req.lafecha = date_;
    req.stamp = debt_.stamp;
    program_.set("LAFECHA", Value(date_));
    program_.set("G_FEC_CA", Value(date_));
    std::optional<std::string> voucher;
    try {
        voucher = posting::proposeVoucher(
            program_,
            paymentMode() ? posting::VoucherSequence::Income : posting::VoucherSequence::Note,
            posting::scanOf(program_));
        if (!voucher) return std::nullopt;
        req.voucher = *voucher;
        program_.set(paymentMode() ? "elcomprobain" : "elcomprobaes", Value(*voucher));
        b.rows = buildPaymentRows(req, readRowSources(program_, req));
    } catch (const std::exception& e) {
        shell::reportUnexpected(program_, {"Pagos", "IPTRAIDC"}, e.what(),
                                std::current_exception());
        return std::nullopt;
    }
    if (!b.rows.built) {
        ui.message(b.rows.stop);
        return std::nullopt;
    }
    PaymentTables::write(program_, b.rows);
    return b;
}

void PaymentSession::afterPosting() {
    forms_.reset();
    clearProperty();
    property_ = {};
}

void PaymentSession::close() {
    try {
        shell::AnoDescuento s;
        s.G_AñoDescuento = anoDescuento_;
        s.save(program_.dataFolder());
    } catch (const std::exception& e) {
        shell::logLine(program_, {"Pagos", shell::AnoDescuento::kFile}, e.what());
    }
    program_.set("varprescri", Value(false));
}

}  // namespace payments
