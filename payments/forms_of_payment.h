#pragma once
// The forms of payment of one payment on the payments screen (payments/payment_session.h),
// headless: cash, card, cheque, deposit and the special discount, each taken by a small dialog
// (`gestion` "PAGOS1" … "PAGOS5") whose completing box runs complete(). What is recorded goes to
// three places together: the rows of the working table TMPAGOPREDIAL (its name in TEMPREDIAL,
// shown in the grid "FORMA DE PAGO"), the record `arrforpag` that the payment rows carry, and
// the screen's running totals.
//
//   payments::FormsOfPayment forms(program, totals);
//   auto proposed = forms.open(payments::FormKind::Cash);   // nothing: no dialog opens
//   auto next = forms.complete(FormKind::Cash, {"110505", "", "", "85000"});
//   forms.close(FormKind::Cash, payments::DialogEnd::Completed);
//
// Card, cheque and deposit are held to the net to pay: the other rows' amounts (a deposit row
// being replaced left out) plus the new one may not pass `totalneto`. An amount of zero records
// nothing in any dialog.

#include <optional>
#include <string>
#include <vector>

#include "payments/payment_rows.h"

namespace shell {
class Program;
}

namespace payments {

enum class FormKind { Cash, Card, Cheque, Deposit, Discount };

// "PAGOS1" … "PAGOS5", the dialog's caption, the look-up purpose F4DE ("" for the discount).
std::string gestionOf(FormKind kind);
std::string captionOf(FormKind kind);
std::string lookupOf(FormKind kind);

// The running values of the payments screen that the dialogs read and change.
struct RunningTotals {
    double totalint = 0;     // "Interés"
    double totaldes = 0;     // "Descuento", zero or negative
    double totalneto = 0;    // "Neto a Pagar"
    double sumacum = 0;      // the net of the marked years
    double suma = 0;         // _suma: the balance still to receive
    double saldo = 0;        // what the box "Saldo:" shows
    double deudaTotal = 0;   // Label1: the net of every year
    double descuentoF9 = 0;  // the special discount, zero or negative
    bool dctoF9 = false;     // the special-discount mark
    double ttalrecibido = 0;
};

// A row of TMPAGOPREDIAL.
struct FormRow {
    std::string tipo, numero, detalle;
    double monto = 0;
};

// What a dialog's boxes hold when its completing box is left: the entity box (the discount's
// only box in the discount dialog), the cheque's bank, the number box and the amount box.
struct DialogEntry {
    std::string entity, bank, numero, amount;
};

enum class DialogNext { StayOpen, Close };
// How a dialog ended: its check closed it, Esc on the dialog, or its close box.
enum class DialogEnd { Completed, Escape, CloseBox };

class FormsOfPayment {
  public:
    FormsOfPayment(shell::Program& program, RunningTotals& totals);

    // The step before a dialog: the proposed amount, or nothing when no dialog opens (cash with
    // no cash box "FE" in IPEBADE, after its message). Sets F4DE.
    std::optional<double> open(FormKind kind);
    // The completing box's check. Refused card, cheque and deposit amounts keep the dialog open.
    DialogNext complete(FormKind kind, const DialogEntry& entry);
    // Esc in an amount, number or discount box, or on the dialog: the received total is zero.
    void escape() { totals_.ttalrecibido = 0; }
    // The step after the dialog has closed: the balance and "Saldo:".
    void close(FormKind kind, DialogEnd end);

    // "Limpiar Forma de Pago", the last year unmarked, a new property.
    void clear();
    // A mark or unmark: the special discount goes (the mark stays).
    void cancelSpecialDiscount();
    // After a posting: nothing recorded, no special discount, the mark cleared.
    void reset();

    const std::vector<FormRow>& rows() const { return rows_; }
    // arrforpag: its single empty row until the first entry.
    const std::vector<FormOfPayment>& record() const { return record_; }
    // The record as the payment rows take it: empty when nothing was recorded.
    std::vector<FormOfPayment> recorded() const;
    double received() const;  // the total of `monto`
    bool any() const { return !rows_.empty() && !rows_.front().tipo.empty(); }
    // The years grid is locked once a form has been recorded, until another property.
    bool recordedOnce() const { return recordedOnce_; }
    void unlockYears() { recordedOnce_ = false; }

    // TMPAGOPREDIAL made anew, empty, with IPFRMPGO's fields, its name in TEMPREDIAL; a table
    // that cannot be written is a line of the run log.
    void newTable();
    const std::string& tableName() const { return table_; }

  private:
    FormRow* rowOf(const char* tipo);
    double othersThan(const FormRow* skip) const;
    void fill(const FormOfPayment& f, bool replaceSameType);
    void stop(const std::string& text, bool titled = true);
    void writeTable();

    shell::Program& program_;
    RunningTotals& totals_;
    std::vector<FormRow> rows_;
    std::vector<FormOfPayment> record_;
    std::string table_;
    bool recordedOnce_ = false;
    // The dialog open now: the balance it started from, what it recorded.
    double before_ = 0, opened_ = 0, typed_ = 0, former_ = 0;
    bool recorded_ = false;
};

}  // namespace payments
