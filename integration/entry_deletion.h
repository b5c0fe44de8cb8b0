#pragma once
// "Borrar asientos": the accounting, budget and bank lines of the vouchers of one type whose
// number begins with a two-character prefix and whose date lies in a range within one month
// marked deleted in the suite's month files, in one transaction; the core of FrmBorrar
// (integration/ui/frmborrar.h). Voucher headers, balance files and the ledger are not touched;
// the marked lines stay in their files until the suite reorganises them. Lines of any origin are
// marked: the prefix "IP" takes this system's vouchers and another module's "IP..." ones alike.

#include <string>

#include "integration/entry_range.h"

namespace shell {
class Program;
}

namespace integration {

class EntryDeletion {
  public:
    explicit EntryDeletion(shell::Program& program);

    // "Aceptar": the range's checks; the prefix (blanks around dropped) must be two characters,
    // compared exactly with the first two of the voucher number; then the marks and
    // "Reorganizar y Reindexar los modulos de Bancos, Presupuesto y Contabilidad", also when no
    // line matched; done then.
    AceptarResult aceptar(const EntryRange& range, const std::string& prefijo);

    // How many lines the last run marked.
    size_t marked = 0;

  private:
    shell::Program& program_;
};

}  // namespace integration
