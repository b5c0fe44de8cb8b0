// The bank collection run: see collection_run.h.
#include "bank/collection_run.h"

#include <unistd.h>

#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "payments/debt.h"
#include "platform/folders.h"
#include "posting/suite_programs.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/field.h"
#include "xbase/table.h"

namespace bank {

namespace fs = std::filesystem;
using templates::trimmed;
using xbase::Value;

namespace {

int64_t cents(double v) {
    return std::llround(v * 100);
}

// What identifies a payment of a bank: the property, the day, the amount and which of the equal
// lines of its file it was.
using PaymentKey = std::tuple<std::string, int32_t, int64_t, int>;

PaymentKey keyOf(const PaidLine& l) {
    return {trimmed(l.code), l.fecha.jdn, cents(l.amount), l.occurrence};
}

// The collection log of the data folder, made from its template on first use. Rows are only ever
// appended; what was read stays known and only the rows added since are read again.
class CollectionLog {
  public:
    explicit CollectionLog(shell::Program& program) {
        fs::path data = program.dataFolder();
        if (!templates::findTable(data, kLogTable)) {
            // Made under another name and linked into place, so that two workstations making it
            // at once never replace each other's rows.
            fs::path tpl = platform::resolveInFolder(program.programFolder(), kLogTable + ".ORG");
            fs::path tmp = data / ("~RB" + std::to_string(::getpid()) + ".DBF");
            xbase::Table::copyFiles(tpl, tmp);
            std::error_code ec;
            fs::create_hard_link(tmp, data / (kLogTable + ".DBF"), ec);
            fs::remove(tmp, ec);
        }
        table_ = templates::openShared(data, kLogTable);
        namespace L = templates::IPRECBAN;
        f_ = {table_->fieldIndex(L::huella.name),  table_->fieldIndex(L::archivo.name),
              table_->fieldIndex(L::linea.name),   table_->fieldIndex(L::codpre.name),
              table_->fieldIndex(L::valor.name),   table_->fieldIndex(L::fecha.name),
              table_->fieldIndex(L::ocurre.name),  table_->fieldIndex(L::comproba.name),
              table_->fieldIndex(L::fec_reg.name), table_->fieldIndex(L::hora.name)};
        readNew();
    }

    xbase::Table& table() { return *table_; }

    // Reads the rows appended since the last read (by this run or another workstation).
    void readNew() {
        uint32_t n = table_->recordCount();
        for (uint32_t r = read_ + 1; r <= n; ++r) {
            if (table_->isDeleted(r)) continue;
            auto text = [&](int i) { return trimmed(table_->get(r, f_[i]).str()); };
            PaymentKey k{text(3), table_->get(r, f_[5]).date().jdn,
                         cents(table_->get(r, f_[4]).num()), int(table_->get(r, f_[6]).num())};
            vouchers_[k] = text(7);
            auto& file = files_[text(0)];
            file.lines.insert(int(table_->get(r, f_[2]).num()));
            file.applied = std::max(file.applied, table_->get(r, f_[8]).date());
        }
        read_ = n;
    }

    // The voucher a payment was posted under, when it is in the log.
    std::optional<std::string> voucherOf(const PaymentKey& k) const {
        auto it = vouchers_.find(k);
        if (it == vouchers_.end()) return std::nullopt;
        return it->second;
    }
    struct FileRows {
        std::set<int> lines;
        xbase::Date applied;
    };
    const FileRows* file(const std::string& fingerprint) const {
        auto it = files_.find(fingerprint);
        return it == files_.end() ? nullptr : &it->second;
    }

    // The row of a posted line, written in the posting's transaction.
    void append(const CollectionFile& file, const PaidLine& l, const std::string& voucher,
                const xbase::expr::ClockReading& now) {
        uint32_t r = table_->appendBlank();
        table_->put(r, f_[0], Value(file.fingerprint));
        table_->put(r, f_[1], Value(file.path.filename().string()));
        table_->put(r, f_[2], Value(l.line));
        table_->put(r, f_[3], Value(trimmed(l.code)));
        table_->put(r, f_[4], Value(l.amount));
        table_->put(r, f_[5], Value(l.fecha));
        table_->put(r, f_[6], Value(l.occurrence));
        table_->put(r, f_[7], Value(voucher));
        table_->put(r, f_[8], Value(now.date));
        char hora[16];
        int secs = now.msec / 1000;
        std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
        table_->put(r, f_[9], Value(std::string(hora)));
    }

  private:
    std::unique_ptr<xbase::Table> table_;
    std::vector<int> f_;
    uint32_t read_ = 0;
    std::map<PaymentKey, std::string> vouchers_;
    std::map<std::string, FileRows> files_;
};

struct Property {
    uint32_t recno = 0;
    std::string cuentapre, codpre;
    payments::Debt debt;
};

class Run {
  public:
    Run(shell::Program& program, CollectionFile file, CollectionLog& log)
        : program_(program), ui_(program.ui()), file_(std::move(file)), log_(log) {}

    // The file-level checks: false when nothing is to run (after its message or answer).
    bool mayRun(std::set<int>& skip) {
        const std::string name = file_.path.filename().string();
        const auto* applied = log_.file(file_.fingerprint);
        if (!applied) return true;
        const size_t n = file_.lines.size(), k = applied->lines.size();
        if (k >= n) {
            ui_.message({"El archivo de recaudo " + name + " ya fue aplicado el " +
                             posting::dateText(applied->applied) + " (" + std::to_string(n) +
                             " pagos).",
                         desk::kTitle, desk::Icon::Stop});
            return false;
        }
        desk::Message q{"El archivo de recaudo " + name +
                            " ya fue aplicado en parte: " + std::to_string(k) + " de " +
                            std::to_string(n) + " pagos.\n¿Desea aplicar los pagos que faltan?",
                        desk::kTitle, desk::Icon::Question, desk::Buttons::YesNo, desk::Answer::No};
        if (ui_.message(q) != desk::Answer::Yes) return false;
        skip = applied->lines;
        return true;
    }

    void lines(const std::set<int>& skip, const Deposit& deposit, const OpenConfirmation& open) {
        registerIndex();
        makeDatosPago();
        const size_t n = file_.lines.size();
        for (const auto& line : file_.lines) {
            ui_.notice("Recaudo banco: línea " + std::to_string(line.line) + " de " +
                       std::to_string(n));
            if (skip.count(line.line)) continue;
            const PaymentKey key = keyOf(line);
            if (auto v = log_.voucherOf(key)) {
                alreadyApplied(line, *v);
                continue;
            }
            auto property = Pago_Bancos(line);
            if (!property) continue;
            Step step = post(*property, line, deposit, open);
            appendDatosPago(*property);
            if (step == Step::EndRun) break;
        }
        ui_.message({kFinishedText, desk::kTitle, desk::Icon::None});
    }

  private:
    void alreadyApplied(const PaidLine& line, const std::string& voucher) {
        ui_.message({"PAGO YA APLICADO " + trimmed(line.code) + " comprobante " + voucher,
                     desk::kTitle, desk::Icon::Information});
    }

    // IPMAE by its cadastral code, read once for the run.
    void registerIndex() {
        namespace M = templates::IPMAE;
        auto t = templates::openShared(program_.dataFolder(), M::kTable);
        int fc = t->fieldIndex(M::codpre.name);
        for (uint32_t r = 1, n = t->recordCount(); r <= n; ++r) {
            if (t->isDeleted(r)) continue;
            codes_.emplace(trimmed(t->get(r, fc).str()), r);
        }
    }

    // The engine of a payment date: the run's settings, the rest as the payments screen's.
    payments::DebtEngine& engine(xbase::Date fecha) {
        auto it = engines_.find(fecha.jdn);
        if (it != engines_.end()) return *it->second;
        payments::DebtSettings s;
        s.asOf = fecha;
        s.atPaymentInVectors = true;
        s.reduction = payments::DebtSettings::Reduction{program_.number("g_autodesc") == 1,
                                                        program_.number("g_porcenta")};
        auto e = std::make_unique<payments::DebtEngine>(program_, s);
        return *engines_.emplace(fecha.jdn, std::move(e)).first->second;
    }

    bool ratesDefined() {
        auto t = templates::openIfPresent(program_.dataFolder(), templates::IPDIAAC::kTable);
        if (!t) return false;
        for (uint32_t r = 1, n = t->recordCount(); r <= n; ++r)
            if (!t->isDeleted(r)) return true;
        return false;
    }

    std::optional<Property> Pago_Bancos(const PaidLine& line) {
        const std::string clave = trimmed(line.code);
        program_.set("g_fec_ca", Value(line.fecha));
        auto it = codes_.find(clave);
        if (it == codes_.end()) {
            ui_.message({"CODIGO NO EXISTE " + clave, desk::kTitle, desk::Icon::Stop});
            return std::nullopt;
        }
        if (!ratesDefined()) {
            ui_.message({kNoRatesText, desk::kTitle, desk::Icon::Stop});
            return std::nullopt;
        }
        Property p;
        p.recno = it->second;
        p.codpre = clave;
        {
            namespace M = templates::IPMAE;
            auto t = templates::openShared(program_.dataFolder(), M::kTable);
            p.cuentapre = trimmed(t->get(p.recno, t->fieldIndex(M::cuentapre.name)).str());
            writeEncabezado(*t, p.recno);
        }
        try {
            p.debt = engine(line.fecha).liquidate(p.cuentapre, p.recno);
        } catch (const payments::DebtError& e) {
            ui_.message({e.what(), desk::kTitle, desk::Icon::Stop});
            return std::nullopt;
        }
        if (!p.debt.liquidated) return std::nullopt;  // its own message was shown
        if (p.debt.yapago || p.debt.years.empty()) {
            ui_.message({"PREDIO SIN DEUDA " + clave, desk::kTitle, desk::Icon::Information});
            return std::nullopt;
        }
        writeCuerpoCampo(p.debt);
        return p;
    }

    Step post(Property& p, const PaidLine& line, const Deposit& deposit,
              const OpenConfirmation& open) {
        const PaymentKey key = keyOf(line);
        std::optional<std::string> foundUnderHold;
        payments::PostingCaller caller;
        caller.tables = {&log_.table()};
        caller.check = [&] {
            log_.readNew();
            foundUnderHold = log_.voucherOf(key);
            return !foundUnderHold;
        };
        caller.record = [&](const std::string& voucher) {
            log_.append(file_, line, voucher, program_.now());
        };
        CollectedPayment payment{p.cuentapre, p.codpre, line.fecha, line.amount, &p.debt};
        Step step = LLENAR_PREDIAL(program_, payment, deposit, open, caller);
        log_.readNew();
        if (foundUnderHold) alreadyApplied(line, *foundUnderHold);
        return step;
    }

    fs::path fixed(const char* name) const {
        return program_.dataFolder() / (std::string(name) + ".DBF");
    }

    void writeEncabezado(xbase::Table& ipmae, uint32_t recno) {
        try {
            auto t = xbase::Table::create(fixed("Encabezado"), ipmae.fields(), {}, true);
            std::vector<Value> row;
            for (int i = 0; i < ipmae.fieldCount(); ++i) row.push_back(ipmae.get(recno, i));
            t->append(row);
        } catch (const std::exception& e) {
            shell::logLine(program_, {"Recaudo bancario", "Encabezado"}, e.what());
        }
    }

    static xbase::FieldList yearFields() {
        using xbase::makeField;
        auto amount = [](const char* n) { return makeField(n, 'N', 20); };
        return {makeField("fila", 'N', 4),
                makeField("periodo", 'C', 4),
                amount("totalbase"),
                amount("vlrliq"),
                makeField("emision", 'D'),
                makeField("vence", 'D'),
                amount("interes"),
                amount("descuen"),
                amount("neto"),
                makeField("dias", 'N', 6),
                makeField("marcar", 'L'),
                amount("inimpre"),
                amount("incon2")};
    }
    static std::vector<Value> yearValues(const payments::YearRow& r, bool marcar) {
        auto whole = [](double v) { return Value(std::round(v)); };
        return {Value(r.fila),    Value(r.periodo), whole(r.totalbase), whole(r.vlrliq),
                Value(r.emision), Value(r.vence),   whole(r.interes),   whole(r.descuen),
                whole(r.neto),    Value(r.dias),    Value(marcar),      whole(r.inimpre),
                whole(r.incon2)};
    }

    void writeCuerpoCampo(const payments::Debt& debt) {
        try {
            auto c = xbase::Table::create(fixed("Cuerpo"), yearFields(), {}, true);
            for (const auto& r : debt.years) c->append(yearValues(r, r.marcar));
            xbase::FieldList f;
            for (const auto& col : debt.columns) f.push_back(xbase::makeField(col, 'N', 20));
            f.push_back(xbase::makeField("vence", 'D'));
            f.push_back(xbase::makeField("ano", 'N', 4));
            f.push_back(xbase::makeField("periodo", 'C', 4));
            auto k = xbase::Table::create(fixed("Campo"), f, {}, true);
            for (const auto& r : debt.conceptRows) {
                std::vector<Value> row(r.amounts.size() + 3);
                for (size_t i = 0; i < r.amounts.size(); ++i)
                    row[i] = Value(std::round(r.amounts[i]));
                row[r.amounts.size()] = Value(r.vence);
                row[r.amounts.size() + 1] = Value(r.ano);
                row[r.amounts.size() + 2] = Value(std::string());
                k->append(row);
            }
        } catch (const std::exception& e) {
            shell::logLine(program_, {"Recaudo bancario", "Cuerpo"}, e.what());
        }
    }

    void makeDatosPago() {
        try {
            const std::string name = shell::Arctemp(program_);
            xbase::FieldList f = yearFields();
            f.insert(f.begin(), xbase::makeField("ctadir", 'C', 5));
            datosPago_ = xbase::Table::create(program_.dataFolder() / (name + ".DBF"), f, {}, true);
            program_.set("datos_pago", Value(name));
        } catch (const std::exception& e) {
            shell::logLine(program_, {"Recaudo bancario", "datos_pago"}, e.what());
        }
    }
    // What is left of the debt after the posting step: the debt of a payment not posted.
    void appendDatosPago(const Property& p) {
        if (!datosPago_) return;
        for (const auto& r : p.debt.years) {
            auto row = yearValues(r, true);
            row.insert(row.begin(), Value(p.cuentapre));
            datosPago_->append(row);
        }
    }

    shell::Program& program_;
    desk::Ui& ui_;
    CollectionFile file_;
    CollectionLog& log_;
    std::map<std::string, uint32_t> codes_;
    std::map<int32_t, std::unique_ptr<payments::DebtEngine>> engines_;
    std::unique_ptr<xbase::Table> datosPago_;
};

}  // namespace

void recaudo_bancos(shell::Program& program, const fs::path& archivo_banco, DepositPrompt& prompt,
                    const OpenConfirmation& open, const std::optional<std::string>&) {
    auto file = readCollectionFile(program, archivo_banco);
    if (!file) return;
    try {
        CollectionLog log(program);
        Run run(program, std::move(*file), log);
        std::set<int> skip;
        if (!run.mayRun(skip)) return;
        auto deposit = askDeposit(program, archivo_banco, prompt);
        if (!deposit) return;
        run.lines(skip, *deposit, open);
    } catch (const std::logic_error&) {
        throw;
    } catch (const std::exception& e) {
        program.ui().message({e.what(), desk::kTitle, desk::Icon::Stop});
    }
}

}  // namespace bank
