#include "reports/layout_reports.h"

#include <algorithm>
#include <map>

#include "desk/ui.h"
#include "platform/report_expr.h"
#include "platform/report_layout.h"
#include "shell/parameters.h"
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

// A box's text read as a number: blanks and what is not a number are 0.
double amountOf(const std::string& text) {
    const std::string t = stripped(text);
    return t.empty() ? 0 : xbase::parseDecimal(t);
}

}  // namespace

void showLayout(shell::Program& program, std::string_view screen, const LayoutCall& call,
                const ReportRows* rows) {
    for (const auto& [name, value] : call.variables) program.set(name, value);
    const platform::ExprReportEvaluator evaluator(&program.procedures(), program.clock);
    platform::ReportInput input;
    input.evaluator = &evaluator;
    if (rows) input.rows = *rows;
    input.openTableWhere = platform::tablesIn(program.dataFolder());
    input.programValues = [&program](std::string_view name) -> std::optional<xbase::Value> {
        if (const xbase::Value* v = program.get(name)) return *v;
        return std::nullopt;
    };
    const platform::LayoutPlaces places{program.dataFolder(), program.programFolder(),
                                        std::string(screen)};
    std::unique_ptr<platform::ReportDocument> doc;
    try {
        doc = platform::reportByName(places, call.layout, std::move(input));
    } catch (const platform::LayoutError& e) {
        program.ui().inform(e.what(), desk::kTitle, desk::Icon::Stop);
        return;
    }
    program.ui().preview(*doc);
}

// -- cash ---------------------------------------------------------------------------------------

LayoutCall cashCall(const CashInput& in) {
    return {"recibodecaja",
            {{"fec_desde", Value(in.desde)},
             {"fec_hasta", Value(in.hasta)},
             {"observaciones", Value(in.observaciones)}}};
}

// -- balances -----------------------------------------------------------------------------------

const std::vector<BalanceOption>& balanceOptions() {
    static const std::vector<BalanceOption> options{
        {"Saldos", "saldos"},
        {"Saldo neto de facturas", "saldo neto de facturas"},
        {"Estado de cuenta", "estado de cuentas"},
        {"Relación de cobro", "relacion de cobro"},
        {"Sólo Predial Vigencia Actual", "vigenciaactual"},
        {"Sólo Predial Vigencia Anterior", "vigenciante"},
        {"ResumidoTotal Vigencias", "totalvige"}};
    return options;
}

LayoutCall balanceCall(const BalanceInput& in) {
    const auto& options = balanceOptions();
    const size_t i = size_t(std::clamp(in.option, 1, int(options.size())) - 1);
    return {std::string(options[i].layout),
            {{"f_desde", Value(in.desde)},
             {"f_hasta", Value(in.hasta)},
             {"CodigoDeUsuario1", Value(in.cuenta1)},
             {"CodigoDeUsuario2", Value(in.cuenta2)},
             {"REPORTE", Value(in.reporte)}}};
}

std::string savedHeading(const fs::path& dataFolder) {
    if (shell::NomReport::exists(dataFolder)) return shell::NomReport::load(dataFolder).REPORTE;
    std::string h = "ALCALDIA";
    h.resize(21, ' ');
    return h;
}

void saveHeading(const fs::path& dataFolder, const std::string& reporte) {
    shell::NomReport n = shell::NomReport::load(dataFolder);
    n.REPORTE = reporte;
    n.save(dataFolder);
}

// -- debtors ------------------------------------------------------------------------------------

LayoutCall debtorCall(const DebtorInput& in) {
    return {"deudores",
            {{"vlruno", Value(amountOf(in.valor1))},
             {"vlrdos", Value(amountOf(in.valor2))},
             {"titulo", Value(in.titulo)},
             {"opcion1", Value(in.mayores ? 1 : 0)}}};
}

ReportRows debtorBalances(const fs::path& dataFolder) {
    auto ledger = T::openShared(dataFolder, T::IPTRAIDC::kTable);
    ledger->recordCount();
    xbase::TableScan scan(*ledger, {"apu_dir", "monto"});
    xbase::Rowset sums = xbase::groupBy(scan, {"apu_dir"}, {xbase::sumAgg(scan, "monto")});
    const auto owners = registerByAccount(dataFolder);
    struct Line {
        const Owner* owner;
        double saldo;
    };
    std::vector<Line> lines;
    for (const auto& r : sums.rows()) {
        const auto it = owners.find(stripped(r[0].str()));
        if (it != owners.end()) lines.push_back({&it->second, cents(r[1].num())});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.owner->codpre < b.owner->codpre;
    });
    ReportRows out;
    out.names = {"NombreCompleto", "Saldo", "apu_dir", "codpre", "direccion", "numero_ide"};
    for (const auto& l : lines)
        out.rows.push_back({Value(l.owner->nombreCompleto()), Value(l.saldo),
                            Value(l.owner->cuentapre), Value(l.owner->codpre),
                            Value(l.owner->direccion), l.owner->numeroIde});
    return out;
}

ReportRows debtorExport(const ReportRows& balances, const DebtorInput& in) {
    const double uno = amountOf(in.valor1), dos = amountOf(in.valor2);
    ReportRows out;
    out.names = balances.names;
    for (const auto& r : balances.rows) {
        const double saldo = r[1].num();
        if (saldo == 0) continue;
        if (upper(r[0].str()).rfind("MUNICIPIO", 0) == 0) continue;  // the municipality's own
        if (in.mayores ? saldo < uno : (saldo < uno || saldo > dos)) continue;
        out.rows.push_back(r);
    }
    return out;
}

bool exportDebtors(shell::Program& program, const DebtorInput& in) {
    if (stripped(in.excel).empty()) {
        program.ui().inform(std::string(debtor_text::NoExcel), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    const ReportRows rows = debtorExport(debtorBalances(program.dataFolder()), in);
    // The typed name is a path and nothing else: never run, never handed to a command.
    exportResultTo(program, rows, stripped(in.excel), platform::XlsFormat::Excel5);
    program.ui().inform(std::string(debtor_text::Done), desk::kTitle, desk::Icon::None);
    return true;
}

// -- cancellations ------------------------------------------------------------------------------

LayoutCall cancellationCall(const CancellationInput& in) {
    return {"cancelaciones",
            {{"FECHA1", Value(in.desde)},
             {"FECHA2", Value(in.hasta)},
             {"CUENTA1", Value(in.cuenta1)},
             {"CUENTA2", Value(in.cuenta2)}}};
}

ReportRows cancellationRows(const fs::path& dataFolder, const CancellationInput& in) {
    const std::string c1 = stripped(in.cuenta1), c2 = stripped(in.cuenta2);
    auto ledger = T::openShared(dataFolder, T::IPTRAIDC::kTable);
    ledger->recordCount();
    xbase::TableScan scan(
        *ledger, {"apu_dir", "numero", "emision", "vence", "de", "interes", "monto", "detalle"});
    const int tipo = scan.field("tipo"), emi = scan.field("emision"), cta = scan.field("apu_dir");
    scan.where([&](const xbase::RecordRef& r) {
        if (stripped(r.raw(tipo)) != "CA") return false;
        // An empty to date selects nothing; an empty from date leaves the start open.
        const Value when = r.value(emi);
        if (in.hasta.empty() || !when.isDate()) return false;
        if (when.date() > in.hasta || (!in.desde.empty() && when.date() < in.desde)) return false;
        const std::string account = stripped(r.raw(cta));
        return (c1.empty() || account >= c1) && (c2.empty() || account <= c2);
    });
    xbase::Rowset rows = xbase::materialize(scan);
    xbase::sortRows(rows, {{"apu_dir"}});
    const auto owners = registerByAccount(dataFolder);
    ReportRows out;
    out.names = {"CODPRE", "NOMBRE",  "NUMERO", "EMISION", "VENCE",
                 "DSCTO",  "INTERES", "MONTO",  "DETALLE"};
    for (const auto& r : rows.rows()) {
        const auto it = owners.find(stripped(r[0].str()));
        if (it == owners.end()) continue;
        out.rows.push_back({Value(it->second.codpre), Value(it->second.nombreCompleto()),
                            Value(stripped(r[1].str())), r[2], r[3], Value(-r[4].num()), r[5],
                            Value(-r[6].num()), Value(T::trimmedRight(r[7].str()))});
    }
    return out;
}

ReportRows runCancellations(shell::Program& program, const CancellationInput& in) {
    ReportRows rows = cancellationRows(program.dataFolder(), in);
    exportResult(program, rows, "CANCELACIONES", platform::XlsFormat::Excel5);
    showLayout(program, "frmcancelado", cancellationCall(in), &rows);
    program.ui().inform("Se Generó un Archivo de Excel cancelaciones.xls en " + program.g_camino(),
                        std::nullopt, desk::Icon::None);
    return rows;
}

}  // namespace reports
