#pragma once
// The debt liquidation of a property account: its open debt by year and concept as of a date,
// with late-payment interest, prompt-payment discounts and the concepts charged only at payment
// (`valipagos`, `interdesc`, `otrosconcep`). The one engine behind the payments screen, the
// receipts and certificates, the reports and the bank collection: each caller states how it
// differs in one DebtSettings and reads the Debt; none repeats a rule of its own.
//
//   payments::DebtSettings s;              // the payments screen's values
//   s.asOf = paymentDate;
//   payments::DebtEngine engine(program, s);   // reads the rate and line tables once
//   payments::Debt d = engine.liquidate("A0001", ipmaeRecno);
//
// The engine only reads shared tables, takes no locks and changes no program-wide value: the
// working year, the emission date handed to stored formulas, XAVALUO and the concept values live
// in its own liquidation scope.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "liquidation/line_accounts.h"
#include "xbase/value.h"

namespace shell {
class Program;
}

namespace payments {

// How one caller runs the engine. Every value defaults to the payments screen's.
struct DebtSettings {
    // The date of the debt: years are earlier or current against its year, interest runs up to
    // it, its month picks the current-year rates. Empty: the working date `g_fecha`.
    xbase::Date asOf;

    enum class InterestBasis {
        Parameter,  // by days when `g_liqinteres` is 1, by months otherwise
        Days,       // by days whatever the parameter says
    };
    InterestBasis interestBasis = InterestBasis::Parameter;

    enum class Grouping {
        Year,         // one year row and one concept row per tax year; closed per year
        DueDateRows,  // concept rows per due date and year; closed per year
        DueDate,      // concept rows per due date and year; closed per due date
        Bill,         // one year row per bill and due date, one concept row per tax year;
                      // closed per year
    };
    Grouping grouping = Grouping::Year;

    // A payment agreement (`actapago` with `acuerdopag`) freezes interest.
    bool agreementFreeze = true;

    enum class Surcharge {
        Parameter,         // when `g_sobta` is 2: added to `vlrliq` and to the interest base
        InterestBaseOnly,  // when `g_sobta` is 2: the interest base only; IPSOBTA is not read
        Off,
    };
    Surcharge surcharge = Surcharge::Parameter;

    // A concept paid in part (or with a credit note) in its year bears no discount.
    bool partialPaymentRule = true;
    // IPPRRIDA must have rows when the account has payments or notes.
    bool priorityCheck = true;

    enum class CorpoExclusion {
        ByFolder,  // when the upper-cased data folder holds "PELMAR"
        Always,
        Off,
    };
    CorpoExclusion corpoExclusion = CorpoExclusion::ByFolder;

    // Concepts charged at payment enter the year vectors (payment mode, `varprescri`).
    bool atPaymentInVectors = true;

    // The automatic interest reduction: by `percent` when on. Empty: as the parameter row reads
    // (`autodesc` 1 with `porcenta`), as the payments screen takes it when it opens.
    struct Reduction {
        bool on = false;
        double percent = 0;
        // ByYearAndConcept: earlier years' interest by months is reduced on IMPRE of tax years
        // up to this one (`G_AñoDescuento`).
        int year = 0;
    };
    std::optional<Reduction> reduction;

    // The concepts listed in AUXICONCEPTO.MEM are liquidated once a run.
    bool onceOnly = true;

    // -- the points where other callers differ ------------------------------------------------
    // Netting: what a payment or note nets against. Debit notes netted, or kept as debt of their
    // due date (neither netted nor removed). Interest already paid: by priority, row by row, or
    // row by row with the interest of the rows without an amount summed. `extraMonth`: one
    // month more by months from an earlier year. The reduction on the engine's interest, or on
    // every interest. The interest of concepts charged at payment for "CAS…" and "CORPO", or
    // "CAS…" alone. Ledger rows grouped per tax year, concept and bill, or each on its own (bills
    // of nothing dropped, no date adjustment of old notes).
    enum class ChargeOrder { YearConceptBill, DueDate };
    ChargeOrder chargeOrder = ChargeOrder::YearConceptBill;
    enum class Netting { BillOrNote, BillOnly };  // what a payment or note nets against
    Netting netting = Netting::BillOrNote;
    enum class DebitNotes { Netted, AsDebt };
    DebitNotes debitNotes = DebitNotes::Netted;
    enum class InterestPaid { ByPriority, RowByRow, RowByRowSummed };
    InterestPaid interestPaid = InterestPaid::ByPriority;
    // Row by row: the debit notes of negative amount, dropped from the debt, still give the
    // interest they carry.
    bool interestOfNegativeNotes = false;
    bool extraMonth = false;  // one month more by months from an earlier year
    enum class ReductionScope { Engine, EveryInterest, ByYearAndConcept };
    ReductionScope reductionScope = ReductionScope::Engine;
    enum class AtPaymentInterest { CasAndCorpo, CasOnly };
    AtPaymentInterest atPaymentInterest = AtPaymentInterest::CasAndCorpo;
    // The as-of year re-liquidated less what was paid of it; the latest year of debt
    // re-liquidated whole (not for a year assessed at zero); or no year re-liquidated.
    enum class Reliquidation { AsOfYearNetOfPayments, LatestYear, None };
    Reliquidation reliquidation = Reliquidation::AsOfYearNetOfPayments;
    bool sobtaInNeto = true;  // the concept "SOBTA" charged at payment enters `neto`
    enum class LedgerRows { Grouped, EachRow };
    LedgerRows ledgerRows = LedgerRows::Grouped;
    enum class AtPaymentRun { OnFlag, EveryOwing };
    AtPaymentRun atPaymentRun = AtPaymentRun::OnFlag;
    // In due-date order a tax year's charges may be split by another year's: closed once over
    // all of them (true), or at each run of its charges, the later closing replacing the earlier.
    bool closeYearOnce = false;

    // Throws std::logic_error naming the first value the engine does not build.
    void check() const;
};

// A row of the years of debt (TEMPOPAGOS). The amounts are whole pesos, as the table stores them.
struct YearRow {
    int fila = 0;
    std::string periodo;  // "2015"
    std::string numero;   // the bill of the row's first charge
    double totalbase = 0, vlrliq = 0;
    xbase::Date emision, vence;
    double interes = 0, descuen = 0, neto = 0;
    int dias = 0;
    bool marcar = false;
    double inimpre = 0, incon2 = 0;
};

// The open amounts of the concepts of one year (TEMPOCAMPO), one per concept column.
struct ConceptRow {
    std::vector<double> amounts;  // in the order of Debt::columns
    xbase::Date vence;
    int ano = 0;
};

// A year's sums of the concept columns (LASSUMAS).
struct YearSums {
    std::vector<double> sums;
    int ano = 0;
};

// One open charge of a concept in a year, as it is posted.
struct Charge {
    std::string codigo, numero, detalle;
    xbase::Date emision, vence;
    double monto = 0, interes = 0, base = 0;
    liquidation::BudgetCodes codes;  // the previous-year codes for an earlier year
};

// A concept's entry of the year vector: the 19 slots of ARRTRAIDC, by name.
struct ConceptEntry {
    std::string codcon;              // 1
    std::string cuenta;              // 2 account of the charge
    double monto = 0;                // 3 amount owed
    std::string intvac;              // 4 current-year interest account
    xbase::Date emision;             // 5
    std::string cuentaInteres;       // 6 interest account to post to
    double interes = 0;              // 7
    std::string cuentaDescuento;     // 8
    double descuento = 0;            // 9 zero or negative
    std::string numero;              // 10 bill number
    liquidation::BudgetCodes codes;  // 11-16, taken by name
    std::string detalle;             // 17
    double base = 0;                 // 18
    xbase::Date vence;               // 19
    std::vector<Charge> charges;     // the open charges summed in slots 3 and 18, in scan order
    bool atPayment = false;          // a concept charged at payment entered it
    bool withoutLine = false;        // a ledger concept without a liquidation line
};

// The vector of one listed year ("ARRTRA" + fila + year).
struct YearVector {
    int fila = 0;
    int year = 0;
    std::vector<ConceptEntry> entries;  // one per coded liquidation line, then the others
    double sobretasa = 0;               // the environmental surcharge added to `vlrliq`
    std::string name() const { return "ARRTRA" + std::to_string(fila) + std::to_string(year); }
    const ConceptEntry* find(const std::string& codcon) const;
};

// A concept's interest already paid (losintereses1).
struct InterestPaid {
    std::string codcon;
    xbase::Date vence, countFrom;
    double interes = 0, monto = 0;
    xbase::Date latestEmission;
};

// What the account's ledger held when it was read: a posting compares it to know the debt it
// shows is still the debt on file.
struct LedgerStamp {
    uint32_t rows = 0;
    uint32_t highest = 0;    // the highest record number
    int64_t montoCents = 0;  // the sum of `monto`
    friend bool operator==(const LedgerStamp&, const LedgerStamp&) = default;
};

struct Debt {
    std::string account;
    // False when the run stopped (the priority table missing): nothing is listed or offered.
    bool liquidated = true;
    bool yapago = false;  // nothing owed
    // An assessed value is on file for some year up to the working year.
    bool assessed = false;
    // The concept columns (ARRCONCEP): the distinct codes of the coded lines in code order.
    std::vector<std::string> columns, captions;
    std::vector<YearRow> years;
    std::vector<ConceptRow> conceptRows;
    std::vector<YearSums> sums;
    std::vector<YearVector> vectors;
    std::vector<InterestPaid> losintereses1;
    bool otrosconceptos = false;  // the flag for the concepts charged at payment
    double G_TEMPOPAGOS = 0;      // the first once-only amount of the run
    LedgerStamp stamp;
    // What the run has to tell (Spanish, one line each); a screen shows them.
    std::vector<std::string> notices;

    int column(const std::string& codcon) const;  // -1 when none
    const ConceptRow* conceptRow(int ano, std::optional<xbase::Date> vence = {}) const;
    const YearSums* sumsOf(int ano) const;
    const YearVector* vector(int fila, int year) const;
    const YearRow* year(int ano) const;  // the first row of the year
    double total() const;                // vlrliq + interes + descuen over every row
};

// A table the engine needs cannot be read: the run stops. The text is the message shown.
class DebtError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class DebtEngine {
  public:
    // Reads the liquidation lines, concepts, priorities, rate tables, IPSOBTA and the once-only
    // settings. Throws std::logic_error for a settings value not built and DebtError for a table
    // that cannot be read.
    DebtEngine(shell::Program& program, DebtSettings settings);
    ~DebtEngine();
    DebtEngine(const DebtEngine&) = delete;
    DebtEngine& operator=(const DebtEngine&) = delete;

    const DebtSettings& settings() const;

    // The three steps for one account; `property` is its IPMAE record (0: none, so no field is
    // published and no agreement applies). The priority message goes through the program's Ui.
    // Throws DebtError when the ledger or the assessed values cannot be read.
    Debt liquidate(const std::string& account, uint32_t property = 0);
    // The IPMAE record of an account (its `cuentapre`, blanks trimmed), 0 when none.
    uint32_t propertyOf(const std::string& account);

    struct Impl;

  private:
    std::unique_ptr<Impl> d_;
};

// The ledger stamp of an account as it stands now.
LedgerStamp ledgerStamp(shell::Program& program, const std::string& account);

}  // namespace payments
