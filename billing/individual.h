#pragma once
// Individual billing ("Liquidación Impuesto Predial") without its window, which is
// FrmMvmtos (billing/ui/frmmvmtos.h): the property
// picked with its validation chain and liquidation, and "Guardar" (payer row, month test,
// numbers, due dates, ledger rows per line and instalment, staged lines, transfer).
//
// The numbering lock is never held while a question or the due-date dialog is up: the numbers
// are proposed without it, and once the dialog is accepted the lock is taken, the ledger scanned
// again and the larger numbers used, the already-billed test repeated, the rows written, and the
// lock released.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "billing/instalments.h"

#include "liquidation/liquidation.h"
#include "posting/numbering.h"
#include "xbase/value.h"

namespace shell {
class Program;
}
namespace posting {
class Posting;
}

namespace billing {

// What the screen shows of the property picked.
struct PropertyShown {
    uint32_t recno = 0;
    std::string codpre, cuentapre, cod_barras, estrato, tipo_pre, direccion, zona, sector;
    std::string nombres, apellidos, cod_estrat;
    double numero_ide = 0;
    double cuotas = 0;
    int clase_pre = 0, tipo_ident = 0;
    double avaluo = 0;
};

// What the due-date dialog `vencimientos` shows.
struct DueDateRequest {
    std::string caption;  // the property code
    int cuotas = 1;
    double cuota = 0;  // the total of the coded lines over n, rounded to g_redondeo (shown only)
    std::string numero, comproba;
};

// The ledger text of a billing line: after "Mas" from its fourth character, after "Menos" from
// its sixth, else up to and including the first "=", else the whole text; trimmed.
std::string detailText(std::string_view actividad);
// A due date typed as dd/mm/yyyy; nothing when it is not a valid date.
std::optional<xbase::Date> parseDueDate(std::string_view text);

// Whether the property may be billed for the tax year: no "FC"/"ND" row of the year, or an "ND"
// row of 2012, or the first write-off of the year is an annulment.
bool mayBill(xbase::Table& ledger, std::string_view account, int year);

class IndividualBilling {
  public:
    explicit IndividualBilling(shell::Program& program);
    ~IndividualBilling();

    enum class Pick {
        Liquidated,  // lines shown, "Guardar" enabled
        Unknown,     // "Código no Existe": the box keeps the focus
        Inactive,    // "Código no esta activo": the box keeps the focus
        Billed,      // "ya fue liquidado": lines emptied, the box cleared, the focus moves on
        NoAvaluo,    // "no tiene avaluo": lines emptied
    };
    // The validation of the property box and `liq_predio`, for the code and year typed.
    // Each pick starts from nothing shown: a refused code leaves no lines and no property.
    Pick pick(std::string_view code, std::string_view yearText);
    // Forgets the property and its lines, as a new pick does before its checks.
    void clearShown();

    const std::vector<liquidation::LiquidationLine>& lines() const { return lines_; }
    const std::optional<PropertyShown>& property() const { return property_; }
    bool canGuardar() const { return canGuardar_; }
    liquidation::Liquidator& liquidator() { return liq_; }

    enum class Save {
        Saved,
        Refused,        // nothing written (year changed, too many instalments, no lines)
        MonthClosed,    // only the payer row written
        NumberingNo,    // only the payer row written
        NoDueDates,     // only the payer row written
        AlreadyBilled,  // found under the lock: only the payer row written
    };
    // "Guardar" with the year and emission date as the boxes read now. `dialog` shows the due
    // dates and returns their texts (one per instalment) when accepted.
    using DueDateDialog =
        std::function<std::optional<std::vector<std::string>>(const DueDateRequest&)>;
    Save guardar(std::string_view yearText, xbase::Date emision, const DueDateDialog& dialog);

    // The due dates of the last accepted dialog (`arrfecuotas`; "??" in the first place until
    // one is accepted).
    const std::vector<std::string>& arrfecuotas() const { return arrfecuotas_; }

  private:
    // What a save writes the rows with.
    struct Bill {
        int year = 0;    // the tax year
        int cuotas = 1;  // instalments
        xbase::Date emision;
        std::string mm;  // the emission month
        int currentYear = 0;
        std::vector<xbase::Date> due;  // one per instalment
    };
    void clearLines();
    // The checks before anything is written: the year liquidated, the instalments, the date.
    bool mayStartSaving(const std::string& yearS, xbase::Date emision);
    // The due-date dialog: one valid date per instalment, or none (`arrfecuotas` filled only
    // when accepted).
    std::vector<xbase::Date> askDueDates(const DueDateDialog& dialog,
                                         const posting::NumberPair& proposal, int n);
    // The rows of every line and instalment with their staged lines; the concepts billed in
    // fewer instalments than asked go into `fewer`.
    void writeBill(posting::Posting& post, xbase::Table& ledger, const posting::NumberPair& numbers,
                   const Bill& bill, std::vector<FewerInstalments>& fewer);

    shell::Program& program_;
    liquidation::Liquidator liq_;
    std::vector<liquidation::LiquidationLine> lines_;
    std::optional<PropertyShown> property_;
    std::string liquidatedYear_;
    bool canGuardar_ = false;
    std::vector<std::string> arrfecuotas_;
};

}  // namespace billing
