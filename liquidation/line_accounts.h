#pragma once
// What a liquidation line of IPMLQPRV says about accounts: the concept, the line's text, the
// receivable, income, interest and discount accounts, the three groups of budget codes and
// whether the line is left out of the accounting. The rows a posting writes copy them.

#include <cstdint>
#include <string>

namespace xbase {
class Table;
}

namespace liquidation {

// The six budget codes of a line or row, in the names of the current-year group.
struct BudgetCodes {
    std::string prc, prd, prdo, prco, prdoc, prcoc;
    bool empty() const;
    friend bool operator==(const BudgetCodes&, const BudgetCodes&) = default;
};

// What a ledger row copies from a liquidation line of IPMLQPRV.
struct ConceptLine {
    std::string codcon;
    std::string actividad;  // the line's text
    std::string cxcvac, cxcvan, ingvac, intvac, intvan, descuento;
    BudgetCodes cod;  // cod_prc ... cod_prcoc
    BudgetCodes in;   // in_prc ... in_prcoc
    BudgetCodes an;   // an_prc ... an_prcoc
    bool nocntblzar = false;

    // The line at `recno` of a table with IPMLQPRV's fields; fields it lacks stay empty.
    static ConceptLine read(xbase::Table& table, uint32_t recno);
};

}  // namespace liquidation
