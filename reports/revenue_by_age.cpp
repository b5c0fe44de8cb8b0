#include "reports/revenue_by_age.h"

#include <algorithm>
#include <map>

#include "desk/ui.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"
#include "xbase/query.h"
#include "xbase/table.h"

namespace reports {

namespace fs = std::filesystem;
namespace T = templates;
using xbase::Value;

namespace {

int digits(const std::string& s) {
    return int(xbase::parseDecimal(stripped(s)));
}

struct Bands {
    int uno1, uno2, dos1, dos2, tres;
};

Bands bandsOf(const RevenueInput& in) {
    return {digits(in.uno1), digits(in.uno2), digits(in.dos1), digits(in.dos2), digits(in.tres)};
}

}  // namespace

std::string bandTwoFrom(std::string_view bandOneTo) {
    const std::string t = stripped(bandOneTo);
    if (t.empty()) return {};
    return std::to_string(int(xbase::parseDecimal(t)) + 1);
}

std::vector<std::string> bandNames(const RevenueInput& in) {
    return {"De_" + stripped(in.uno1) + "_a_" + stripped(in.uno2),
            "De_" + stripped(in.dos1) + "_a_" + stripped(in.dos2), "Mayor_de_" + stripped(in.tres)};
}

ReportRows revenueRows(const fs::path& dataFolder, int workingYear, const RevenueInput& in) {
    const Bands b = bandsOf(in);
    // The document balances: every row whatever its type, by account, bill and tax year.
    auto ledger = T::openShared(dataFolder, T::IPTRAIDC::kTable);
    ledger->recordCount();
    xbase::TableScan scan(*ledger, {"apu_dir", "numero", "prdopago", "monto"});
    xbase::Rowset documents =
        xbase::groupBy(scan, {"apu_dir", "numero", "prdopago"}, {xbase::sumAgg(scan, "monto")});

    const auto owners = registerByAccount(dataFolder);
    struct Sums {
        const Owner* owner = nullptr;
        double act = 0, ant = 0, band[3] = {0, 0, 0};
    };
    std::map<std::string, Sums> accounts;  // in account order
    for (const auto& d : documents.rows()) {
        const double balance = cents(d[3].num());
        if (balance <= 0) continue;  // paid in full or overpaid: counts nowhere
        const std::string account = stripped(d[0].str());
        const auto it = owners.find(account);
        if (it == owners.end() || !it->second.activo) continue;
        Sums& s = accounts[account];
        s.owner = &it->second;
        const int age = workingYear - int(d[2].num());
        if (age == 0) s.act += balance;
        if (age > 0) s.ant += balance;
        if (age >= b.uno1 && age <= b.uno2 && age > 0) s.band[0] += balance;
        if (age >= b.dos1 && age <= b.dos2 && age > 0) s.band[1] += balance;
        if (age > b.tres && age > 0) s.band[2] += balance;
    }
    ReportRows out;
    out.names = {"PREDIO", "NOMBRECOMPLETO", "NUMERO_IDE", "NOMBRE_PRE", "VIG_ACT", "VIG_ANT"};
    for (auto& n : bandNames(in)) out.names.push_back(std::move(n));
    out.names.push_back("TOTAL");
    double act = 0, ant = 0, band[3] = {0, 0, 0};
    for (const auto& [account, s] : accounts) {
        const double total = s.act + s.band[0] + s.band[1] + s.band[2];
        out.rows.push_back({Value(s.owner->codpre), Value(s.owner->nombreCompleto()),
                            s.owner->numeroIde, Value(s.owner->nombrePre), Value(cents(s.act)),
                            Value(cents(s.ant)), Value(cents(s.band[0])), Value(cents(s.band[1])),
                            Value(cents(s.band[2])), Value(cents(total))});
        act += s.act;
        ant += s.ant;
        for (int i = 0; i < 3; ++i) band[i] += s.band[i];
    }
    // The totals row's TOTAL is the current plus all the earlier years, as the office reads it.
    out.rows.push_back({Value(""), Value(""), Value(""), Value(""), Value(cents(act)),
                        Value(cents(ant)), Value(cents(band[0])), Value(cents(band[1])),
                        Value(cents(band[2])), Value(cents(act + ant))});
    return out;
}

RevenueByAge::RevenueByAge(shell::Program& program, SpreadsheetFactory spreadsheet)
    : program_(program), spreadsheet_(std::move(spreadsheet)) {}

std::string RevenueByAge::refusal(const RevenueInput& in) const {
    if (stripped(in.uno1).empty()) return "Falta Llenar el Vigencia Anterior 1 Desde";
    if (stripped(in.uno2).empty()) return "Falta Llenar el Vigencia Anterior 1 Hasta";
    if (stripped(in.dos1).empty()) return "Falta Llenar el Vigencia Anterior 2 Desde";
    if (stripped(in.dos2).empty()) return "Falta Llenar el Vigencia Anterior 2 Hasta";
    if (stripped(in.tres).empty()) return "Falta Llenar el Vigencia Anterior 3 ";
    const Bands b = bandsOf(in);
    // The bands hold earlier years only: an age of 0 would count the working year twice.
    if (b.uno1 <= 0) return "La Vigencia Anterior 1 Desde debe ser mayor que 0";
    if (b.uno1 > b.uno2) return "En vigencia Anterior 1 Desde debe ser menor que Hasta";
    if (b.dos1 > b.dos2) return "En vigencia Anterior 2 Desde debe ser menor que Hasta";
    if (b.uno1 > b.dos1 || b.uno1 >= b.tres)
        return "Debe Existir una Secuencia Coherente en los Años";
    if (b.uno2 >= b.dos2) return "Debe Existir una Secuencia Coherente en los Años";
    return {};
}

bool RevenueByAge::aceptar(const RevenueInput& in) {
    if (const std::string r = refusal(in); !r.empty()) {
        program_.ui().inform(r, std::nullopt, desk::Icon::Stop);
        return false;
    }
    result_ = revenueRows(program_.dataFolder(), program_.workingYear(), in);
    const platform::Exported written =
        exportResult(program_, result_, "SALDOSRENTAS", platform::XlsFormat::Excel2);
    auto app = spreadsheet_();
    openResult(program_, *app, written, "SALDOSRENTAS",
               {{"A", "Código Predio"},
                {"B", "Propietario"},
                {"C", "Número Documento"},
                {"D", "Nombre Predio"},
                {"E", "Vigencia Actual"},
                {"F", "Vigencia Anterior"},
                {"J", "TOTAL"}},
               "A1:J1", true);
    return true;
}

}  // namespace reports
