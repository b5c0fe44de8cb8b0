#include "bank/collection_receipts.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "payments/debt.h"
#include "platform/folders.h"
#include "posting/suite_programs.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"

namespace bank {

namespace fs = std::filesystem;
namespace T = collection_text;
using xbase::Value;

std::string collection_text::missingConcept(std::string_view code) {
    return "No existe el concepto " + std::string(code) + " en la tabla de conceptos";
}

namespace {

std::string upperTrimmedRight(std::string_view s) {
    std::string out(s);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string trimmedRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

}  // namespace

CollectionAction actionOf(std::string_view proceso) {
    static const std::set<std::string> others{"TARMEL",        "RECIBOTARMEL",  "TARMELMOROSOS",
                                              "VIRALA",        "RECIBOCORVENA", "RECIBOBRISAL",
                                              "BRISALMOROSOS", "RECIBOFISCAR"};
    const std::string name = upperTrimmedRight(proceso);
    if (name == T::Merlat) return CollectionAction::MerlatReceipts;
    if (others.count(name)) return CollectionAction::Nothing;
    return CollectionAction::HandOver;
}

payments::DebtSettings collectionSettings(xbase::Date fecha) {
    using S = payments::DebtSettings;
    S s;
    s.asOf = fecha;
    // One year row per bill, with its number.
    s.grouping = S::Grouping::Bill;
    s.agreementFreeze = false;
    s.surcharge = S::Surcharge::Off;
    s.corpoExclusion = S::CorpoExclusion::Always;
    // Interest already billed: row by row, negative notes included, no priority table.
    s.interestPaid = S::InterestPaid::RowByRow;
    s.interestOfNegativeNotes = true;
    s.priorityCheck = false;
    return s;
}

CollectionReceipts::CollectionReceipts(shell::Program& program,
                                       const receipts::ClientPrograms& programs,
                                       CollectionSteps steps)
    : program_(program), programs_(programs), steps_(std::move(steps)) {}

void CollectionReceipts::addRows(const payments::Debt& debt, const std::string& cuenta,
                                 int lastYear, receipts::Facturecibo& out) {
    // Where each facturecibo concept column takes its amount from: the printed concepts the
    // liquidation has a column of; -1 leaves it zero.
    const auto& printed = receipts::printedConcepts();
    std::vector<int> source(out.concepts.size(), -1);
    for (size_t i = 0; i < out.concepts.size(); ++i)
        if (std::find(printed.begin(), printed.end(), out.concepts[i]) != printed.end())
            source[i] = debt.column(out.concepts[i]);
    const bool everyYear = lastYear < 1980;
    bool first = true;
    double saldo = 0;
    for (const auto& y : debt.years) {
        const int ano = std::atoi(y.periodo.c_str());
        if (!everyYear && (ano < 1980 || ano > lastYear)) continue;
        for (const auto& c : debt.conceptRows) {
            if (c.ano != ano) continue;
            receipts::YearReceipt r;
            r.vlrliq = y.vlrliq;
            r.concepts.assign(out.concepts.size(), 0);
            for (size_t i = 0; i < source.size(); ++i)
                if (source[i] >= 0 && size_t(source[i]) < c.amounts.size())
                    r.concepts[i] = c.amounts[size_t(source[i])];
            r.emision = y.emision;
            r.vence = c.vence;
            r.interes = y.interes;
            r.descuen = y.descuen;
            r.neto = y.neto;
            r.dias = y.dias;
            r.ano = c.ano;
            r.cuenta = cuenta;
            r.inimpre = y.inimpre;
            r.incon2 = y.incon2;
            r.numero = y.numero;
            r.total_anio = y.neto;
            // The balance starts at the first row's net and each row's total comes off it.
            if (first) saldo = y.neto;
            first = false;
            saldo -= r.total_anio;
            r.saldo = saldo;
            out.rows.push_back(std::move(r));
        }
    }
}

CollectionReceipts::Result CollectionReceipts::aceptar(const CollectionInput& in) {
    const fs::path data = program_.dataFolder();
    // The data folder, a separator and the typed name without its trailing blanks.
    const std::string name = trimmedRight(in.nomfactura);
    const fs::path path =
        fs::path(data.string() + std::string(1, fs::path::preferred_separator) + name);
    std::optional<fs::path> found;
    if (!name.empty()) found = platform::findInFolder(data, name);
    std::error_code ec;
    if (!found || !fs::is_regular_file(*found, ec)) {
        program_.ui().message({std::string(T::NoFile) + path.string(), std::nullopt});
        return Result::Refused;
    }
    Result result = Result::Refused;
    shell::guarded(program_, {"Recaudo Bancos", name}, [&] {
        std::optional<std::vector<std::string>> codes;
        if (steps_.read) codes = steps_.read(*found);
        if (!codes) return;
        if (codes->empty()) {
            program_.ui().message({std::string(T::NoRecord), std::nullopt});
            return;
        }
        const CollectionAction action = actionOf(in.proceso);
        if (action != CollectionAction::HandOver) {
            // The receipt layout prints these two concepts: both must be in IPCONCEP.
            const std::vector<std::string> concepts = receipts::conceptCodes(data);
            for (const char* code : {"CAS", "RECIB"})
                if (std::find(concepts.begin(), concepts.end(), code) == concepts.end()) {
                    program_.ui().message(
                        {T::missingConcept(code), shell::kTitle, shell::Icon::Stop});
                    return;
                }
        }
        const std::string proceso = upperTrimmedRight(in.proceso);
        values_ = {};
        values_.fecvencimiento = in.fecha;
        values_.G_NOMFACTURA = found->string();
        receipts::readBanks(data, values_);
        program_.set("fecvencimiento", Value(values_.fecvencimiento));
        program_.set("G_NOMFACTURA", Value(values_.G_NOMFACTURA));
        program_.set("G_RECAUDA", Value(proceso));
        program_.set("nombrearchivo", Value(std::string(T::ReceiptFile)));
        program_.set("NombreBco1", Value(values_.NombreBco1));
        program_.set("NumeroCta1", Value(values_.NumeroCta1));
        program_.set("NombreBco2", Value(values_.NombreBco2));
        program_.set("NumeroCta2", Value(values_.NumeroCta2));
        program_.set("estaenpagos", Value(false));
        result = Result::Done;
        if (action == CollectionAction::HandOver) {
            if (steps_.handOver) steps_.handOver(*found, proceso);
            return;
        }
        if (!liquidateAll(in, *codes)) return;
        if (action == CollectionAction::MerlatReceipts) merlatReceipts();
    });
    return result;
}

bool CollectionReceipts::liquidateAll(const CollectionInput& in,
                                      const std::vector<std::string>& codes) {
    const fs::path data = program_.dataFolder();
    data_ = {};
    collected_.clear();
    liquidated_ = 0;
    data_.facturecibo.concepts = receipts::conceptCodes(data);

    // The collected properties by cadastral code, found in one pass over the register.
    std::set<std::string> wanted;
    for (const auto& c : codes) wanted.insert(templates::trimmed(c));
    std::map<std::string, receipts::PropertyRow> byCode;
    for (auto& p : receipts::propertiesWhere(data, [&](const std::string&, const std::string& c) {
             return wanted.count(templates::trimmed(c)) > 0;
         }))
        byCode.emplace(templates::trimmed(p.codpre), std::move(p));

    std::function<payments::Debt(const receipts::PropertyRow&)> liquidate = steps_.liquidate;
    if (!liquidate) {
        auto engine =
            std::make_shared<payments::DebtEngine>(program_, collectionSettings(in.fecha));
        liquidate = [engine](const receipts::PropertyRow& p) {
            return engine->liquidate(p.cuentapre, p.recno);
        };
    }
    const int lastYear = in.fecha.empty() ? 0 : in.fecha.year();
    auto progress = program_.ui().progress("Recaudo Bancos", int(codes.size()));
    const std::string count = std::to_string(codes.size());
    const size_t every = std::max<size_t>(1, codes.size() / 500);
    std::set<std::string> listed;
    for (size_t i = 0; i < codes.size(); ++i) {
        if ((i + 1) % every == 0 || i + 1 == codes.size())
            progress->step(int(i + 1), "Liquidando " + std::to_string(i + 1) + " / " + count);
        const auto it = byCode.find(templates::trimmed(codes[i]));
        if (it == byCode.end()) continue;
        const receipts::PropertyRow& p = it->second;
        if (listed.insert(p.cuentapre).second) collected_.push_back(p);
        // A fresh liquidation for every line: nothing of one property carries into the next.
        const payments::Debt debt = liquidate(p);
        ++liquidated_;
        if (!debt.liquidated || debt.yapago || debt.years.empty()) continue;
        if (lastYear < 1980)
            program_.ui().message({std::string(T::Years), shell::kTitle, shell::Icon::Information});
        addRows(debt, p.cuentapre, lastYear, data_.facturecibo);
    }
    return true;
}

void CollectionReceipts::merlatReceipts() {
    const fs::path data = program_.dataFolder();
    data_.establecimiento1 = receipts::propertyRows(data, collected_);
    // This screen does not number its receipts: every `numerorc` stays zero.
    data_.crFacturaip = receipts::receiptRows(data_.facturecibo, receipts::ColumnSet::Merlat);
    data_.establecimiento = receipts::joinProperties(data_.crFacturaip, data_.establecimiento1);
    values_.estaenpagos = false;
    const receipts::ClientProgram* recibomerlat = programs_.find("recibomerlat");
    if (!recibomerlat) return;
    receipts::ClientCall call{
        program_,
        data_,
        values_,
        std::string(T::ReceiptFile),
        {values_.NombreBco1, values_.NumeroCta1, values_.NombreBco2, values_.NumeroCta2}};
    (*recibomerlat)(call);
    posting::ALTF3(program_, data / std::string(T::ReceiptFile));
}

}  // namespace bank
