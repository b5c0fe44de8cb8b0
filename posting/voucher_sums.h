#pragma once
// The balance check of every posting: the lines of one voucher (type and number, without the
// blanks around them) sum to zero, in whole cents. Posters add their lines before any write and
// refuse what does not balance.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posting/accounting_line.h"

namespace posting {

// A voucher whose lines do not sum to zero, and by how much (debits less credits).
struct VoucherDifference {
    std::string tipo_comp, comproba;
    double difference = 0;
};

class VoucherSums {
  public:
    void add(std::string_view tipoComp, std::string_view comproba, double monto);
    void add(const AccountingLine& line) { add(line.tipo_comp, line.comproba, line.monto); }
    // The vouchers that do not sum to zero, in the order of their first line.
    std::vector<VoucherDifference> unbalanced() const;

  private:
    std::vector<std::pair<std::string, std::string>> order_;
    std::map<std::pair<std::string, std::string>, int64_t> cents_;
};

}  // namespace posting
