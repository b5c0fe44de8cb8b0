#pragma once
// The fields of one table's row as a scan hands it over, before the variables: for filters typed
// by users (the table query), computed columns and index keys. A field is decoded the first time
// an expression reads it on a row, and only then.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xbase/expr/environment.h"
#include "xbase/table.h"

namespace xbase::expr {

class RecordEnvironment : public BasicEnvironment {
  public:
    // `alias`: the name `alias.field` may use besides the table's own name.
    RecordEnvironment(const Table& table, Variables& vars, const ProcedureRegistry* procs = nullptr,
                      std::string alias = {});

    // The row the fields read now; its bytes must stay valid while expressions read it.
    void setRecord(const RecordRef& record);

  protected:
    std::optional<int> resolveField(std::string_view alias, std::string_view name) override;
    const Value* fieldValue(int slot) override;

  private:
    const Table& table_;
    std::string alias_;
    std::string tableName_;
    std::optional<RecordRef> record_;
    std::vector<Value> cache_;
    std::vector<uint64_t> stamp_;
    uint64_t row_ = 1;
};

}  // namespace xbase::expr
