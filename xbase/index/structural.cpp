#include "xbase/index/structural.h"

#include "xbase/error.h"
#include "xbase/table.h"

namespace xbase {

// Placeholder until the compound index lands: tables open without their tags.
std::unique_ptr<IndexSet> openStructuralIndex(Table&) {
    return nullptr;
}

IndexSet& createStructuralIndex(Table& table) {
    throw Error(ErrorCode::Invalid, "compound index files are not available for " + table.name());
}

}  // namespace xbase
