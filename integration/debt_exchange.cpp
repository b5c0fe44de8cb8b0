#include "integration/debt_exchange.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "billing/movement_console.h"
#include "platform/folders.h"
#include "posting/numbering.h"
#include "posting/posting_session.h"
#include "posting/suite_programs.h"
#include "posting/voucher_sums.h"
#include "shell/console_bridge.h"
#include "shell/funciones.h"
#include "shell/modules.h"
#include "shell/program.h"
#include "suite/delimited.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace integration {

namespace fs = std::filesystem;
using desk::Message;
using shell::Icon;
using xbase::Table;
using xbase::Value;
using Rows = std::vector<std::vector<Value>>;

namespace {

const char* const kNothingDone = "No se registró nada de la devolución de deuda.";

Message stop(std::string text) {
    return {std::move(text), shell::kTitle, Icon::Stop};
}

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The exchange's lock: an open-file-description lock on a file of the program folder, which
// every workstation and data folder shares, as the exchange's files are. It goes with the object
// (or with the process, however it ends).
class ExchangeLock {
  public:
    explicit ExchangeLock(const fs::path& programFolder) {
        const fs::path path = platform::resolveInFolder(programFolder, kExchangeLock);
        try {
            file_ = xbase::File::openRegular(path, xbase::File::Mode::Create);
        } catch (const xbase::Error&) {
            file_ = xbase::File::openRegular(path, xbase::File::Mode::ReadWrite);  // it is there
        }
        held_ = file_->tryLock(0, 1, true);
    }
    ~ExchangeLock() {
        if (held_) file_->unlock(0, 1);
    }
    ExchangeLock(const ExchangeLock&) = delete;
    ExchangeLock& operator=(const ExchangeLock&) = delete;
    bool held() const { return held_; }

  private:
    std::unique_ptr<xbase::File> file_;
    bool held_ = false;
};

void removeIfThere(const fs::path& folder, const char* name) {
    if (auto file = platform::findInFolder(folder, name)) {
        std::error_code ec;
        fs::remove(*file, ec);
    }
}

// A returned file read whole for a table of `fields`; nothing and the refusal when it does not
// read.
std::optional<Rows> readReturned(const fs::path& file, const xbase::FieldList& fields,
                                 std::vector<Message>& said) {
    try {
        return suite::readDelimited(file, fields);
    } catch (const suite::DelimitedError& e) {
        said.push_back(
            stop("No se pudo leer el archivo " + file.string() +
                 (e.line() ? " en la línea " + std::to_string(e.line()) : std::string()) + ": " +
                 e.what() + ".\n" + kNothingDone));
        return std::nullopt;
    }
}

// The vouchers of the returned accounting lines that do not sum to zero, named with their
// difference; empty when all balance.
std::string unbalancedText(const Table& tracon, const std::vector<const Rows*>& files) {
    namespace T = templates::IPTRACON;
    const int tc = tracon.fieldIndex(T::tipo_comp.name), cp = tracon.fieldIndex(T::comproba.name),
              mo = tracon.fieldIndex(T::monto.name);
    auto text = [](const Value& v) { return v.isCharacter() ? v.str() : std::string(); };
    posting::VoucherSums sums;
    for (const Rows* rows : files)
        for (const auto& row : *rows) {
            const Value& monto = row[static_cast<size_t>(mo)];
            sums.add(text(row[static_cast<size_t>(tc)]), text(row[static_cast<size_t>(cp)]),
                     monto.isNumeric() ? monto.num() : 0.0);
        }
    auto bad = sums.unbalanced();
    if (bad.empty()) return {};
    std::string out = "Los comprobantes de la devolución de deuda no están balanceados:";
    for (const auto& v : bad)
        out += "\n" + v.tipo_comp + " " + v.comproba + ": diferencia " +
               xbase::formatAmount(v.difference, 2);
    return out + "\n" + kNothingDone;
}

}  // namespace

ExchangeVouchers exchangeVouchers(int base) {
    ExchangeVouchers v;
    v.cancellations = posting::nextNumber(posting::ipNumber(base));
    v.debts = posting::nextNumber(v.cancellations);
    return v;
}

std::string exchangeArguments(const ExchangeVouchers& v, xbase::Date fecha) {
    return " NC " + v.cancellations + " NC " + v.debts + " " + twoDigits(fecha.month()) + "/" +
           std::to_string(fecha.day()) + "/" + std::to_string(fecha.year());
}

std::string exchangeDoneText(const ExchangeVouchers& v, xbase::Date fecha) {
    return "Proceso Finalizado. Notas NC" + v.cancellations + ", NC" + v.debts +
           "  Fecha:" + std::to_string(fecha.day()) + "-" + twoDigits(fecha.month()) + "-" +
           std::to_string(fecha.year());
}

DebtExchange::DebtExchange(shell::Program& program) : program_(program) {}

DebtExchange::Outcome DebtExchange::IMP37() {
    const xbase::Date fecha = program_.date("g_fecha");
    const std::string mm = twoDigits(fecha.month());
    if (!posting::monthOpen(program_, mm)) {
        program_.ui().message({"Periodo no abierto " + mm, std::nullopt, Icon::None});
        return Outcome::MonthClosed;
    }
    const fs::path folder = program_.programFolder(), data = program_.dataFolder();
    if (!platform::findInFolder(folder, "KVCONSE.EXE")) return Outcome::NoConsole;
    // The lines go to KL.EXE alone: without it they would be emptied unbooked.
    if (!posting::findSuiteProgram(folder, posting::ProgramChoice::KlOnly)) {
        program_.ui().message(
            stop("No se encontró el programa de contabilidad KL.EXE en la "
                 "carpeta del programa " +
                 folder.string() + ": no se hizo la devolución de deuda."));
        return Outcome::NoTransfer;
    }
    const posting::ScanSpec spec = posting::scanOf(program_);
    const std::string periodo = std::to_string(spec.periodo);
    const Message noNumbering =
        stop("No se han definido los numeros iniciales de los consecutivos para el año " + periodo);
    {
        auto consec = templates::openTable(data, templates::IPCONSEC::kTable);
        if (!posting::readFloors(*consec, periodo)) {
            program_.ui().message(noNumbering);
            return Outcome::NoNumbering;
        }
    }
    ExchangeLock exchangeLock(folder);
    if (!exchangeLock.held()) {
        program_.ui().message(
            stop("Otra estación está haciendo una devolución de deuda. Espere "
                 "a que termine e intente de nuevo."));
        return Outcome::Busy;
    }

    std::vector<Message> said;  // told once every lock is let go
    Outcome outcome = Outcome::NothingBack;
    {
        auto ledger = templates::openTable(data, templates::IPTRAIDC::kTable);
        posting::PostingSession s(program_);
        s.deferMessages();
        s.join(*ledger);
        std::optional<posting::NumberingLock> lock(std::in_place, data);
        s.join(lock->table());
        // The numbering lock goes before the hold, its table out of the session first (what was
        // not committed is undone with it), also when an error unwinds.
        auto letNumberingGo = [&] {
            if (!lock) return;
            s.leave(lock->table());
            lock.reset();
        };
        struct Release {
            decltype(letNumberingGo)& go;
            ~Release() {
                try {
                    go();
                } catch (...) {
                }
            }
        } release{letNumberingGo};
        outcome = [&] {
            auto floors = posting::readFloors(lock->table(), periodo);
            if (!floors) {
                said.push_back(noNumbering);
                return Outcome::NoNumbering;
            }
            // After the highest voucher of the series in the ledger as well as the counter:
            // billing takes its vouchers from the ledger and never advances the counter.
            ledger->refresh();
            const int base =
                std::max(posting::ipValue(floors->numnc), posting::scanLedger(*ledger).voucher);
            try {
                vouchers = exchangeVouchers(base);
            } catch (const shell::NumberingExhausted& e) {
                said.push_back(stop(e.what()));
                return Outcome::Exhausted;
            }
            for (const char* name :
                 {kCancelaciones, kDeudas, kCancelacionesTracon, kDeudasTracon, kExchangeFlag})
                removeIfThere(folder, name);

            std::string why;
            if (!billing::startFormatoPy(program_, "cambiodeudacancelacion",
                                         exchangeArguments(vouchers, fecha), &why)) {
                said.push_back(stop(why));
                return Outcome::NotStarted;
            }
            {
                auto notice = program_.ui().progress("Devolución de deuda en proceso...", 0);
                if (notice) notice->step(0, "Esperando al programa de consola...");
                if (!shell::flagArrived(folder / kExchangeFlag, flagWait)) {
                    said.push_back({shell::flagTimeoutText(folder / kExchangeFlag, flagWait,
                                                           "la devolución de deuda"),
                                    shell::kTitle, Icon::Exclamation});
                    return Outcome::TimedOut;
                }
            }

            auto returned = [&](const char* name) { return platform::findInFolder(folder, name); };
            const auto canc = returned(kCancelaciones), deud = returned(kDeudas),
                       cancLines = returned(kCancelacionesTracon),
                       deudLines = returned(kDeudasTracon);
            if (!canc && !deud) return Outcome::NothingBack;

            // Everything read and checked before the first write.
            Table& tracon = s.table(posting::Staged::Tracon);
            Rows cancRows, deudRows, cancLineRows, deudLineRows;
            const std::pair<const std::optional<fs::path>*, std::pair<Rows*, Table*>> files[] = {
                {&canc, {&cancRows, ledger.get()}},
                {&deud, {&deudRows, ledger.get()}},
                {&cancLines, {&cancLineRows, &tracon}},
                {&deudLines, {&deudLineRows, &tracon}}};
            for (const auto& [file, into] : files) {
                if (!*file) continue;
                auto rows = readReturned(**file, into.second->fields(), said);
                if (!rows) return Outcome::Unreadable;
                *into.first = std::move(*rows);
            }
            if (std::string bad = unbalancedText(tracon, {&cancLineRows, &deudLineRows});
                !bad.empty()) {
                said.push_back(stop(bad));
                return Outcome::Unbalanced;
            }

            // One transaction: the counter, the ledger rows and the staged lines.
            auto setCounter = [&](const std::string& voucher) {
                posting::advanceVoucher(*lock, posting::VoucherSequence::Note, spec,
                                        {voucher, voucher});
            };
            if (canc) {
                setCounter(vouchers.cancellations);
                for (const auto& row : cancRows) ledger->append(row);
            }
            if (deud) {
                setCounter(vouchers.debts);
                for (const auto& row : deudRows) ledger->append(row);
            }
            for (const Rows* rows : {&cancLineRows, &deudLineRows})
                for (const auto& row : *rows) tracon.append(row);
            s.commit();
            letNumberingGo();
            s.handOver(mm, static_cast<posting::StagedSet>(posting::Staged::Tracon),
                       {exchangeDoneText(vouchers, fecha), std::nullopt, Icon::None},
                       posting::ProgramChoice::KlOnly);
            for (auto& m : s.takeMessages()) said.push_back(std::move(m));
            return Outcome::Exchanged;
        }();
        letNumberingGo();
    }
    for (const Message& m : said) program_.ui().message(m);
    return outcome;
}

void registerDebtExchange(shell::ModuleRegistry& modules, shell::Program&) {
    modules.entry("IMP37",
                  [](shell::Program& program, std::string_view) { DebtExchange(program).IMP37(); });
}

}  // namespace integration
