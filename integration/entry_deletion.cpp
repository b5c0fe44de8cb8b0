#include "integration/entry_deletion.h"

#include "platform/folders.h"
#include "posting/month_posting.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "templates/table_access.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

namespace integration {

using suite::MonthFile;
using xbase::Table;

EntryDeletion::EntryDeletion(shell::Program& program) : program_(program) {}

AceptarResult EntryDeletion::aceptar(const EntryRange& range, const std::string& prefijo) {
    AceptarResult result;
    marked = 0;
    const std::string prefix = templates::trimmed(prefijo);
    // An empty prefix would take every voucher of the type and dates, whatever its origin.
    if (!range.desde.empty() && !range.hasta.empty() && !range.tipoComp.empty() &&
        prefix.size() != 2) {
        program_.ui().message({prefix.empty() ? "Debe indicar el prefijo del comprobante"
                                              : "El prefijo del comprobante debe tener dos "
                                                "caracteres",
                               desk::kTitle, desk::Icon::Exclamation});
        result.focus = Box::Prefijo;
        return result;
    }
    const std::string mm = checkEntryRange(program_, range, result.focus);
    if (mm.empty()) return result;

    const suite::Flavour flavour = suite::flavourOf(program_.text("g_versionnuv"));
    const auto data = program_.dataFolder();
    const xbase::LockPolicy wait = posting::MonthPosting::boundedWait();
    {
        std::vector<std::unique_ptr<Table>> open;  // closed after the transaction
        xbase::Transaction txn;
        for (MonthFile file :
             {MonthFile::AccountingLines, MonthFile::BudgetLines, MonthFile::BankLines}) {
            // A line file the month lacks holds nothing to delete.
            if (!platform::findInFolder(data, suite::monthFileName(file, mm, flavour))) continue;
            auto t = suite::openMonthFile(data, file, mm, flavour, xbase::OpenMode::Shared, wait);
            const int tc = t->fieldIndex("TIPO_COMP"), cp = t->fieldIndex("COMPROBA"),
                      fc = t->fieldIndex("FECHA_COM");
            if (tc < 0 || cp < 0 || fc < 0) continue;
            if (!t->lockTable())
                throw xbase::Error(xbase::ErrorCode::Locked,
                                   "otro usuario tiene el archivo del mes " + t->name());
            txn.add(*t);
            std::vector<uint32_t> rows;
            t->scan([&](const xbase::RecordRef& r) {
                if (r.deleted()) return true;
                xbase::Value d = r.value(fc);
                if (!d.isDate() || !inRange(range, d.date())) return true;
                if (templates::strippedAt(r, tc) != range.tipoComp) return true;
                if (templates::strippedAt(r, cp).substr(0, 2) != prefix) return true;
                rows.push_back(r.recno());
                return true;
            });
            for (uint32_t r : rows) t->setDeleted(r, true);
            marked += rows.size();
            open.push_back(std::move(t));
        }
        txn.commit();
        for (auto& t : open) t->joinTransaction(nullptr), t->unlockAll();
    }
    program_.ui().message(
        {"Reorganizar y Reindexar los modulos de Bancos, Presupuesto y "
         "Contabilidad",
         desk::kTitle, desk::Icon::Information});
    result.done = true;
    return result;
}

}  // namespace integration
