#pragma once
// The debt-to-cancellation exchange, the movement module's procedure `IMP37` (Movimientos >
// "Devolución de Deuda"), which has no screen. The suite's console program, given two
// accounting-note vouchers and the working date, decides which debts become cancellations and
// leaves their ledger rows and accounting lines in four delimited files of the program folder;
// they are appended to IPTRAIDC and staged in IPTRACON, with the voucher counter of IPCONSEC, in
// one transaction, and handed to KL.EXE alone.
//
// Locks, in this order: the exchange's lock file in the program folder (tried at once: one
// exchange at a time across workstations and data folders), the posting hold, the numbering
// lock. The hold and the numbering lock are kept while the console program runs, for a bounded
// time, and let go before anything is said. Every returned file is read, and every returned
// voucher checked to balance, before the first write: the exchange is taken whole or not at all.

#include <chrono>
#include <string>

#include "xbase/value.h"

namespace shell {
class Program;
class ModuleRegistry;
}  // namespace shell

namespace integration {

// The run's two vouchers: the cancellations', then the debts'.
struct ExchangeVouchers {
    std::string cancellations, debts;
};

// The vouchers after the base number n: "IP" + six digits of n + 1 and n + 2. Throws
// shell::NumberingExhausted past IP999999.
ExchangeVouchers exchangeVouchers(int base);
// The argument text of the console template: " NC v1 NC v2 mm/d/yyyy".
std::string exchangeArguments(const ExchangeVouchers& v, xbase::Date fecha);
// The final message: "Proceso Finalizado. Notas NCv1, NCv2  Fecha:d-mm-yyyy".
std::string exchangeDoneText(const ExchangeVouchers& v, xbase::Date fecha);

// The exchange's files in the program folder: the four row files and the flag the console
// program writes last; and the lock file of the exchange.
inline constexpr const char* kCancelaciones = "IP_Cancelaciones.txt";
inline constexpr const char* kDeudas = "IP_Deudas.txt";
inline constexpr const char* kCancelacionesTracon = "IP_Cancelaciones_Tracon.txt";
inline constexpr const char* kDeudasTracon = "IP_Deudas_Tracon.txt";
inline constexpr const char* kExchangeFlag = "OK_IP_Deuda.py";
inline constexpr const char* kExchangeLock = "IP_Deuda.LCK";

class DebtExchange {
  public:
    explicit DebtExchange(shell::Program& program);

    enum class Outcome {
        MonthClosed,  // "Periodo no abierto mm"
        NoConsole,    // KVCONSE.EXE is not in the program folder: ends without a word
        NoTransfer,   // KL.EXE is not there: refused before anything is read
        NoNumbering,  // the working year has no IPCONSEC row
        Busy,         // another exchange holds the lock file
        NotStarted,   // the console program could not be started
        TimedOut,     // its flag did not come within the bound
        NothingBack,  // neither ledger file came back: nothing appended, nothing said
        Unreadable,   // a returned file does not read: nothing appended
        Unbalanced,   // a returned voucher does not sum to zero: nothing appended
        Exhausted,    // the vouchers would pass IP999999
        Exchanged,    // appended and handed over (or left staged when KL.EXE failed)
    };

    // `IMP37`.
    Outcome IMP37();

    // How long the console program is waited for.
    std::chrono::milliseconds flagWait = std::chrono::minutes(10);
    // The vouchers the last run gave the console program.
    ExchangeVouchers vouchers;

  private:
    shell::Program& program_;
};

// `IMP37` as the dispatcher's entry of the movement module.
void registerDebtExchange(shell::ModuleRegistry& modules, shell::Program& program);

}  // namespace integration
