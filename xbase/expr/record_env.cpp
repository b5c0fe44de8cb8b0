#include "xbase/expr/record_env.h"

namespace xbase::expr {

RecordEnvironment::RecordEnvironment(const Table& table, Variables& vars,
                                     const ProcedureRegistry* procs, std::string alias)
    : BasicEnvironment(vars, procs),
      table_(table),
      alias_(nameKey(alias)),
      tableName_(nameKey(table.name())),
      cache_(static_cast<size_t>(table.fieldCount())),
      stamp_(static_cast<size_t>(table.fieldCount()), 0) {}

void RecordEnvironment::setRecord(const RecordRef& record) {
    record_.emplace(record);
    ++row_;
}

std::optional<int> RecordEnvironment::resolveField(std::string_view alias, std::string_view name) {
    if (!alias.empty()) {
        std::string a = nameKey(alias);
        if (a != tableName_ && a != alias_) return std::nullopt;
    }
    int f = table_.fieldIndex(name);
    if (f < 0) return std::nullopt;
    return -(f + 1);
}

const Value* RecordEnvironment::fieldValue(int slot) {
    auto f = static_cast<size_t>(-slot - 1);
    if (!record_ || f >= cache_.size()) return nullptr;
    if (stamp_[f] != row_) {
        cache_[f] = record_->value(static_cast<int>(f));
        stamp_[f] = row_;
    }
    return &cache_[f];
}

}  // namespace xbase::expr
