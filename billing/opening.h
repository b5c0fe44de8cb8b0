#pragma once
// Opening balances: the import "Traer Saldos" (IMP14), which stores the assessed values of
// earlier years that the office placed in IPSALDOS and bills every assessed value of every
// active property by the concept rules, and the capture "Captura de Saldos" without its window
// (FrmCaptuSaldo, billing/ui/frmcaptusaldo.h): the rows typed per year, property and concept, their
// number proposal, the save into IPTRASAL and "Procesar", which turns the stored rows into charge
// rows and assessed values. Neither stages accounting lines, writes payer rows or runs the
// transfer.
//
// Neither charges twice: the import leaves out a property and year that already has a ledger
// row of that year, and an assessed value of an account and year already stored; "Procesar"
// leaves out a stored row whose account, year, concept and number are already in the ledger.
// So a second run adds nothing, and a run stopped half way is completed by running it again.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shell {
class Program;
}

namespace billing {

// -- the import -------------------------------------------------------------------------------

struct ImportOptions {
    // Pairs written per transaction: each batch is all or nothing, and the numbering lock is
    // held across every batch until the last row is written.
    size_t pairsPerCommit = 2000;
};

struct ImportSummary {
    enum class End {
        Cancelled,    // No to the confirmation
        NoLines,      // no liquidation line marked for billing
        NoFile,       // no IPSALDOS.DBF in the data folder
        NumberingNo,  // No to a numbering question (or the numbers are used up)
        Failed,       // a write failed: the batches before it stay, told to the user
        Done,
    };
    End end = End::Cancelled;
    size_t saldos = 0;          // visible rows of IPSALDOS
    size_t unknownCodes = 0;    // rows whose code is not in the register (empty account)
    size_t badYears = 0;        // rows whose year is not a year: no assessed value
    size_t avaluosStored = 0;   // IPAVALUO rows added
    size_t avaluosSkipped = 0;  // account and year already stored
    size_t pairs = 0;           // active property and assessed value
    size_t pairsBilled = 0;     // pairs that took a bill number
    size_t pairsSkipped = 0;    // a ledger row of that account and year was there
    size_t rows = 0;            // ledger rows written
    std::string firstBill, lastBill;
    std::set<int> years;  // the tax years billed
};

// The import's question, with the property-years it will bill, and what it tells at its end.
std::string importQuestion(size_t billable);
std::string importSummaryText(const ImportSummary& sum);

// The whole import, with its confirmation, checks, questions and progress.
ImportSummary traerSaldos(shell::Program& program, const ImportOptions& options = {});

// -- the capture ------------------------------------------------------------------------------

// One row of the capture grid (the working copy of IPTRASAL).
struct CapturedBalance {
    int prdopago = 0;
    std::string codpre;
    double avaluo = 0;
    std::string codcon, numero;
    double monto = 0;
    friend bool operator==(const CapturedBalance&, const CapturedBalance&) = default;
};

// What "Procesar" did.
struct ProcessSummary {
    bool done = false;                 // false: nothing written (told to the user)
    size_t written = 0;                // ledger rows
    size_t avaluos = 0;                // IPAVALUO rows
    size_t already = 0;                // stored rows already in the ledger
    std::vector<std::string> skipped;  // rows left out: property or concept not found
};

class BalanceCapture {
  public:
    explicit BalanceCapture(shell::Program& program);

    // The working copy filled from IPTRASAL, in stored order.
    void load();
    std::vector<CapturedBalance>& rows() { return rows_; }
    const std::vector<CapturedBalance>& rows() const { return rows_; }

    // "Nuevo": an empty row at the end; its position.
    size_t append();
    // "Eliminar": the row out of the grid (the stored rows follow at the next save).
    void remove(size_t row);

    // The number proposed on entering the "Número" cell of `row`. With no number in the grid
    // it is "IP000001", stored in the row at once; otherwise, with Y the highest year and P the
    // highest cadastral code of the grid, the highest number when more than one row has both
    // (the row continues that bill), else the highest number plus one.
    std::string proposeNumber(size_t row);

    // "Guardar": every stored row of IPTRASAL replaced by the grid's rows, in one transaction.
    // On failure the table keeps its former rows and the error box says so; false then.
    bool guardar();

    // "Procesar" over the rows stored in IPTRASAL (not the grid), in one transaction; rows left
    // out are listed, then the success message. The screen closes after it.
    ProcessSummary procesar();

  private:
    shell::Program& program_;
    std::vector<CapturedBalance> rows_;
};

}  // namespace billing
