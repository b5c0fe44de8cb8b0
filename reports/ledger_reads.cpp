#include "reports/ledger_reads.h"

#include <algorithm>
#include <cctype>

#include "desk/ui.h"
#include "platform/launcher.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace reports {

namespace fs = std::filesystem;
namespace T = templates;

namespace {

void noticeSheets(shell::Program& program, const platform::WrittenBook& book) {
    if (book.sheets.size() < 2) return;
    program.ui().inform("El informe tiene " + std::to_string(book.rows) +
                        " filas; se escribió en " + std::to_string(book.sheets.size()) +
                        " hojas de Excel 5.0");
}

// The desktop's program with a launcher of its own that outlives the steps.
class OwnedDesktopSpreadsheet : public platform::DesktopSpreadsheet {
  public:
    OwnedDesktopSpreadsheet() : DesktopSpreadsheet(launcher_) {}

  private:
    platform::ProcessLauncher launcher_;
};

}  // namespace

std::string Owner::nombreCompleto() const {
    return apellidos + " " + nombres;
}

std::unordered_map<std::string, Owner> registerByAccount(const fs::path& dataFolder) {
    auto t = T::openShared(dataFolder, T::IPMAE::kTable);
    const int cod = T::fieldIn(*t, T::IPMAE::codpre), cta = T::fieldIn(*t, T::IPMAE::cuentapre),
              ape = T::fieldIn(*t, T::IPMAE::apellidos), nom = T::fieldIn(*t, T::IPMAE::nombres),
              dir = T::fieldIn(*t, T::IPMAE::direccion),
              npre = T::fieldIn(*t, T::IPMAE::nombre_pre),
              ide = T::fieldIn(*t, T::IPMAE::numero_ide), act = T::fieldIn(*t, T::IPMAE::activo);
    std::unordered_map<std::string, Owner> out;
    t->recordCount();
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Owner o;
        o.cuentapre = T::strippedAt(r, cta);
        if (o.cuentapre.empty() || out.count(o.cuentapre)) return true;
        o.codpre = T::strippedAt(r, cod);
        o.apellidos = T::strippedAt(r, ape);
        o.nombres = T::strippedAt(r, nom);
        o.direccion = T::trimmedAt(r, dir);
        o.nombrePre = T::trimmedAt(r, npre);
        o.numeroIde = ide >= 0 ? r.value(ide) : xbase::Value(0.0);
        o.activo = T::logicalAt(r, act);
        out.emplace(o.cuentapre, std::move(o));
        return true;
    });
    return out;
}

bool propertyExists(const fs::path& dataFolder, std::string_view codpre) {
    auto t = T::openShared(dataFolder, T::IPMAE::kTable);
    const int cod = T::fieldIn(*t, T::IPMAE::codpre);
    bool found = false;
    t->recordCount();
    t->scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && T::strippedAt(r, cod) == codpre) found = true;
        return !found;
    });
    return found;
}

std::vector<std::string> conceptCodes(const fs::path& dataFolder) {
    auto t = T::openShared(dataFolder, T::IPCONCEP::kTable);
    const int codcon = T::fieldIn(*t, T::IPCONCEP::codcon);
    std::vector<std::string> out;
    t->recordCount();
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string code = upper(T::strippedAt(r, codcon));
        if (!code.empty() && std::find(out.begin(), out.end(), code) == out.end())
            out.push_back(std::move(code));
        return true;
    });
    return out;
}

int columnOf(const ReportRows& rows, std::string_view name) {
    for (size_t i = 0; i < rows.names.size(); ++i)
        if (xbase::sameName(rows.names[i], name)) return int(i);
    return -1;
}

SpreadsheetFactory desktopSpreadsheet() {
    return [] { return std::make_unique<OwnedDesktopSpreadsheet>(); };
}

platform::Exported exportResult(shell::Program& program, const ReportRows& rows,
                                std::string_view baseName, platform::XlsFormat format) {
    platform::Exported e = platform::EXPORTA_XLS(rows, program.dataFolder(), baseName, format);
    noticeSheets(program, e.book);
    return e;
}

platform::Exported exportResultTo(shell::Program& program, const ReportRows& rows,
                                  std::string_view typedName, platform::XlsFormat format) {
    platform::Exported e = platform::exportTableTo(rows, program.dataFolder(), typedName, format);
    noticeSheets(program, e.book);
    return e;
}

void openResult(shell::Program& program, platform::SpreadsheetApp& app,
                const platform::Exported& written, std::string_view baseName,
                std::vector<desk::HeaderText> headers, std::string_view headerRange, bool guarded) {
    desk::ABRE_EXCEL(program.ui(), app, program.dataFolder(), baseName, std::move(headers),
                     headerRange, guarded, written.book.sheets);
}

std::string stripped(std::string_view s) {
    return T::trimmed(s);
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

double cents(double v) {
    return xbase::roundHalfAway(v, 2);
}

}  // namespace reports
