#pragma once
// The payments screen `pagos` (screen FrmPagos, payments/ui/frmpagos.h), headless: one payment,
// prescription or annulment on a property's debt. The module code picks the mode; a property is
// loaded through the debt engine with the screen's settings; the years are marked under the
// ordering rule (`g_validar`), the prescription and annulment limits and the supervisor's
// override; the forms of payment (payments/forms_of_payment.h) are taken in payment mode; and
// finishing hands a PaymentRequest and its rows to the posting confirmation.
//
//   payments::PaymentSession s(program, "IMP34", askCode);   // askCode: the prompt `clave`
//   if (s.load("0001000100010001") == payments::PaymentSession::Load::Loaded) {
//       s.toggle(0);                                          // Enter on the first year
//       if (s.gate(payments::FormKind::Cash)) ...             // F5: the cash dialog may open
//       auto built = s.finish();                              // the request and its rows
//   }
//   s.close();
//
// Every message goes through the program's Ui.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payments/debt.h"
#include "payments/debt_tables.h"
#include "payments/forms_of_payment.h"
#include "payments/payment_rows.h"

namespace shell {
class Program;
}

namespace payments {

// The mode of a module code: IMP35 prescription, IMP36 annulment, any other payment.
PaymentMode paymentModeOf(std::string_view moduleCode);
std::string captionOf(PaymentMode mode);     // "Pagos", "Prescripción de Deuda", …
std::string screenNameOf(PaymentMode mode);  // "PAGOS", "PRESCRIPCION", "ANULACION"

// The supervisor's override code: an Argon2id hash in the data folder. Until one is set no code
// matches.
inline constexpr const char* kOverrideFile = "ipclavesup.dat";
bool overrideCodeMatches(const std::filesystem::path& dataFolder, std::string_view typed);
// Four upper-case letters and four digits.
bool isOverrideCode(std::string_view code);
// Stores the hash of a valid code; false for an invalid one. Throws when it cannot be written.
bool setOverrideCode(const std::filesystem::path& dataFolder, std::string_view code);

// The property as the boxes show it.
struct PropertyShown {
    uint32_t recno = 0;  // its IPMAE record
    std::string codpre, account;
    std::string label5, label8;  // " name ", " surnames names "
    std::string text7;           // the agreement date, day/month/year; empty when none
};

// What finishing hands to the posting confirmation.
struct BuiltPayment {
    PaymentRequest request;
    PaymentRows rows;
};

class PaymentSession {
  public:
    // `askCode`: the override prompt; what it returns (ten blanks when closed otherwise).
    PaymentSession(shell::Program& program, std::string_view moduleCode,
                   std::function<std::string()> askCode);

    PaymentMode mode() const { return mode_; }
    bool paymentMode() const { return mode_ == PaymentMode::Payment; }

    // The date box: an empty date is refused and the previous one stays.
    bool setDate(xbase::Date date);
    xbase::Date date() const { return date_; }

    enum class Load { Loaded, Empty, NotFound, NoRates, NoDebt, Failed };
    // Leaving the property box with `codpre`.
    Load load(const std::string& codpre);
    bool loaded() const { return loaded_; }
    const PropertyShown& property() const { return property_; }
    const Debt& debt() const { return debt_; }
    const DebtTables& tables() const { return tables_; }

    // The highlighted row of the years grid (0-based); false, after "Matrícula sin deuda", when
    // it has no due date.
    bool highlight(int row);
    int highlighted() const { return current_; }
    const ConceptRow* currentConcepts() const;
    const YearSums* currentSums() const;

    // Enter on a year: the limits, the ordering rule, then the mark or unmark. False when
    // refused.
    bool toggle(int row);
    bool marked(int row) const;
    const std::vector<int>& markedRows() const { return marks_; }  // in marking order
    std::vector<std::string> arrfilas() const;                     // row number and year: "32014"

    RunningTotals& totals() { return totals_; }
    const RunningTotals& totals() const { return totals_; }
    // The boxes "Interés" and "Descuento": the highlighted year's while none is marked.
    double shownInteres() const;
    double shownDescuento() const;
    FormsOfPayment& forms() { return forms_; }

    bool yearsEnabled() const { return loaded_ && !forms_.recordedOnce(); }
    bool formButtonsEnabled() const { return loaded_ && paymentMode(); }
    bool printEnabled() const { return printEnabled_; }

    // F5-F9: whether the dialog may open (payment mode, a balance, a year marked), after the
    // message when not.
    bool gate(FormKind kind);
    // "Limpiar Forma de Pago".
    void limpiar();

    // "Aceptar" or "T": the request and its rows, or nothing after the message.
    std::optional<BuiltPayment> finish();
    // After a posting: the screen empty again.
    void afterPosting();
    // "Cancelar", Esc: G_AñoDescuento saved into its settings file.
    void close();

  private:
    bool allowedByLimits(int row);
    void recompute();
    void clearProperty();
    void writeFixedTables();

    shell::Program& program_;
    PaymentMode mode_;
    std::function<std::string()> askCode_;
    xbase::Date date_;
    bool loaded_ = false, printEnabled_ = false;
    PropertyShown property_;
    Debt debt_;
    DebtTables tables_;
    int current_ = -1;
    std::vector<int> marks_;
    RunningTotals totals_;
    FormsOfPayment forms_;
    double anoDescuento_ = 0;
};

}  // namespace payments
