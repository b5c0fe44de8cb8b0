// DBCIERRA: closes one table of the main window's context and selects again the table that was
// current before, when it is still open.

#include "shell/funciones.h"
#include "shell/program.h"

#include "xbase/context.h"

namespace shell {

bool DBCIERRA(xbase::TableContext& context, const xbase::Value& aliasOrArea) {
    std::string remembered = context.currentAlias();
    std::string alias;
    if (aliasOrArea.isNumeric()) {
        context.select(static_cast<int>(aliasOrArea.num()));
        alias = context.currentAlias();
    } else if (aliasOrArea.isCharacter()) {
        alias = aliasOrArea.str();
    }
    if (!alias.empty() && context.find(alias)) context.close(alias);
    if (!remembered.empty() && context.find(remembered)) context.select(remembered);
    return true;
}

}  // namespace shell
