#include "integration/ledger_audit.h"

#include <cctype>

#include "platform/folders.h"
#include "platform/report.h"
#include "platform/report_expr.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "suite/transfer_program.h"
#include "templates/table_access.h"
#include "templates/tables.h"

namespace integration {

using xbase::Row;
using xbase::Rowset;
using xbase::Value;

namespace {

namespace T = templates::IPTRAIDC;

std::string text(const Value& v) {
    return v.isCharacter() ? templates::trimmed(v.str()) : std::string();
}

// The pairing key: type, number and date, the texts without their blanks.
Row voucherKey(const Row& r) {
    return {Value(text(r[0])), Value(text(r[1])), r[2]};
}

// A box of digits only, as a number; -1 when it is not `digits` long (one or two for months).
int digitsValue(const std::string& typed, size_t minDigits, size_t maxDigits) {
    std::string s = templates::trimmed(typed);
    if (s.size() < minDigits || s.size() > maxDigits) return -1;
    int n = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

LedgerAudit::LedgerAudit(shell::Program& program) : program_(program) {}

Rowset LedgerAudit::differences(int desde, int hasta, int year, std::string& missing) {
    missing.clear();
    const auto data = program_.dataFolder();
    const suite::Flavour flavour = suite::flavourOf(program_.text("g_versionnuv"));

    // The ledger side: its vouchers in the months of the range, in any year.
    Rowset ledger;
    {
        auto t = templates::openShared(data, T::kTable);
        xbase::TableScan scan(*t, {"TIPO_COMP", "COMPROBA", "EMISION", "ORIGEN"});
        const int emision = scan.field("EMISION");
        scan.where([&](const xbase::RecordRef& r) {
            Value d = r.value(emision);
            return d.isDate() && !d.date().empty() && d.date().month() >= desde &&
                   d.date().month() <= hasta;
        });
        ledger = xbase::distinct(scan);
    }

    // The accounting side: the vouchers the suite booked from this system, over every month.
    std::optional<Rowset> booked;
    for (int m = desde; m <= hasta; ++m) {
        const std::string mm = suite::twoDigitMonth(m);
        const std::string name =
            suite::monthFileName(suite::MonthFile::AccountingLines, mm, flavour);
        if (!platform::findInFolder(data, name)) {
            missing = name;
            return {};
        }
        auto t = suite::openMonthFile(data, suite::MonthFile::AccountingLines, mm, flavour,
                                      xbase::OpenMode::ReadOnly);
        xbase::TableScan scan(*t, {"TIPO_COMP", "COMPROBA", "FECHA_COM", "ORIGEN"});
        const int origen = scan.field("ORIGEN");
        scan.where([&](const xbase::RecordRef& r) {
            return templates::trimmedAt(r, origen) == suite::kBookedOrigin;
        });
        Rowset month = xbase::materialize(scan);
        booked = booked ? xbase::unionOf(*booked, month, true) : std::move(month);
    }
    Rowset accounting = booked ? xbase::distinct(*booked) : Rowset();

    Rowset notBooked = xbase::antiJoin(ledger, accounting, voucherKey, voucherKey);
    Rowset notInLedger = xbase::antiJoin(accounting, ledger, voucherKey, voucherKey);

    Rowset out({xbase::makeField("TIPO_COMP", 'C', 2), xbase::makeField("COMPROBA", 'C', 8),
                xbase::makeField("EMISION", 'D', 8), xbase::makeField("ORIGEN", 'C', 1),
                xbase::makeField("ORIGENO", 'C', 1)});
    auto report = [&](const Rowset& side, const char* mark, bool ofYearOnly) {
        for (const Row& r : side.rows()) {
            if (text(r[0]) != "IN") continue;
            if (ofYearOnly && (!r[2].isDate() || r[2].date().year() != year)) continue;
            const std::string origen = r[3].isCharacter() ? r[3].str() : std::string();
            out.add({Value(text(r[0])), Value(text(r[1])), r[2],
                     Value(origen.substr(0, origen.empty() ? 0 : 1)), Value(mark)});
        }
    };
    report(notBooked, "P", true);
    report(notInLedger, "C", false);
    return out;
}

bool LedgerAudit::aceptar(const std::string& mesDesde, const std::string& mesHasta,
                          const std::string& ano) {
    auto refuse = [&](const std::string& message, AuditBox box) {
        program_.ui().message({message, desk::kTitle, desk::Icon::Exclamation});
        focus = box;
        return false;
    };
    focus = AuditBox::None;
    const int desde = digitsValue(mesDesde, 1, 2), hasta = digitsValue(mesHasta, 1, 2),
              year = digitsValue(ano, 4, 4);
    if (templates::trimmed(mesDesde).empty())
        return refuse("Debe indicar el mes desde", AuditBox::MesDesde);
    if (desde < 1 || desde > 12)
        return refuse("El mes desde debe ser un mes de 01 a 12", AuditBox::MesDesde);
    if (templates::trimmed(mesHasta).empty())
        return refuse("Debe indicar el mes hasta", AuditBox::MesHasta);
    if (hasta < 1 || hasta > 12)
        return refuse("El mes hasta debe ser un mes de 01 a 12", AuditBox::MesHasta);
    if (desde > hasta)
        return refuse("El mes desde no puede ser posterior al mes hasta", AuditBox::MesDesde);
    if (templates::trimmed(ano).empty())
        return refuse("Debe indicar el año a auditar", AuditBox::Ano);
    if (year < 0) return refuse("El año a auditar debe tener cuatro dígitos", AuditBox::Ano);

    std::string missing;
    Rowset crauditoria = differences(desde, hasta, year, missing);
    if (!missing.empty()) {
        program_.ui().message({"El archivo " + missing + " no existe", desk::kTitle});
        return false;
    }
    if (crauditoria.empty()) {
        program_.ui().message({"No se encontro inconsistencia alguna", desk::kTitle});
        return true;
    }
    const platform::ExprReportEvaluator evaluator(&program_.procedures(), program_.clock);
    platform::ReportInput input;
    input.evaluator = &evaluator;
    platform::ReportRows rows;
    for (const auto& f : crauditoria.columns()) rows.names.push_back(f.name);
    rows.rows = crauditoria.rows();
    input.rows = std::move(rows);
    input.programValues = [this](std::string_view name) -> std::optional<Value> {
        if (const Value* v = program_.get(name)) return *v;
        return std::nullopt;
    };
    auto doc = platform::reportByName(
        platform::LayoutPlaces{program_.dataFolder(), program_.programFolder(), "frmauditoria"},
        "auditoria", std::move(input));
    program_.ui().preview(*doc);
    return true;
}

}  // namespace integration
