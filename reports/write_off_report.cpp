#include "reports/write_off_report.h"

#include <cctype>
#include <cmath>

#include "desk/ui.h"
#include "shell/funciones.h"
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

const WriteOffTwin kPrescripcion{
    "frminfprescrip",
    "Informe Prescripciones",
    "PRESCRIPCIONES",
    "Prescripción Año Desde :",
    "Prescripción Año Hasta :",
    "PRESCRI",
    "PRE1",
    "PRE2",
    "TmpPrescripcion",
    "El Año de Prescripción 'Desde' debe ser 'MENOR' al Año de Prescripción 'HASTA'",
    "NO Existen Prescripciones en este Rango de Predios y/o Vigencias",
    "InformePrescripciones",
    "Deuda Prescrita"};
const WriteOffTwin kAnulacion{
    "frminfanulacion",
    "Informe Anulaciones",
    "ANULACIONES",
    "Anulación Año Desde :",
    "Anulación Año Hasta :",
    "ANULA",
    "ANUL1",
    "ANUL2",
    "TmpAnulacion",
    "El Año de Anulación 'Desde' debe ser 'MENOR' al Año de Anulación 'HASTA'",
    "NO Existen Anulaciones en este Rango de Predios y/o Vigencias",
    "InformeAnulaciones",
    "Deuda Anulada"};

// A year box read as a number: what is not a number counts 0.
int yearOf(const std::string& text) {
    const std::string t = stripped(text);
    if (t.empty()) return 0;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') i = 1;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return 0;
    return int(xbase::parseDecimal(t));
}

}  // namespace

const WriteOffTwin& writeOffTwin(WriteOffKind kind) {
    return kind == WriteOffKind::Prescripcion ? kPrescripcion : kAnulacion;
}

ReportRows writeOffRows(const fs::path& dataFolder, WriteOffKind kind, const WriteOffInput& in) {
    const std::string sought(writeOffTwin(kind).sought);
    const std::string desde = stripped(in.desde), hasta = stripped(in.hasta);
    const int from = yearOf(in.anoDesde), to = yearOf(in.anoHasta);

    auto ledger = T::openShared(dataFolder, T::IPTRAIDC::kTable);
    ledger->recordCount();
    xbase::TableScan scan(*ledger, {"apu_dir", "prdopago", "numero"});
    const int tipo = scan.field("tipo"), comp = scan.field("tipo_comp"),
              det = scan.field("detall_ban"), monto = scan.field("monto");
    scan.where([&](const xbase::RecordRef& r) {
            return stripped(r.raw(tipo)) == "CA" && stripped(r.raw(comp)) == "NC" &&
                   upper(stripped(r.text(det))).find(sought) != std::string::npos;
        })
        .add(xbase::makeField("TOTAL", 'N', 20, 2),
             [monto](const xbase::RecordRef& r) { return Value(std::fabs(r.number(monto))); });
    xbase::Rowset groups =
        xbase::groupBy(scan, {"apu_dir", "prdopago", "numero"}, {xbase::sumAgg(scan, "TOTAL")});

    const auto owners = registerByAccount(dataFolder);
    struct Line {
        const Owner* owner;
        int year;
        std::string numero;
        double total;
    };
    std::vector<Line> lines;
    for (const auto& g : groups.rows()) {
        const auto it = owners.find(stripped(g[0].str()));
        if (it == owners.end()) continue;  // accounts missing from the register drop out
        const int year = int(g[1].num());
        const std::string& code = it->second.codpre;
        if (code < desde || code > hasta || year < from || year > to) continue;
        lines.push_back({&it->second, year, stripped(g[2].str()), cents(g[3].num())});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.owner->codpre != b.owner->codpre) return a.owner->codpre < b.owner->codpre;
        if (a.year != b.year) return a.year < b.year;
        return a.numero < b.numero;
    });
    ReportRows out;
    out.names = {"codpre", "nombre", "cedula", "apu_dir", "direcc", "factura", "vigencia", "total"};
    for (const auto& l : lines)
        out.rows.push_back({Value(l.owner->codpre), Value(l.owner->nombreCompleto()),
                            l.owner->numeroIde, Value(l.owner->cuentapre),
                            Value(l.owner->direccion), Value(l.numero), Value(l.year),
                            Value(l.total)});
    return out;
}

WriteOffReport::WriteOffReport(shell::Program& program, WriteOffKind kind,
                               SpreadsheetFactory spreadsheet)
    : program_(program), kind_(kind), spreadsheet_(std::move(spreadsheet)) {}

WriteOffReport::~WriteOffReport() {
    close();
}

void WriteOffReport::close() {
    if (working_.empty()) return;
    std::error_code ec;
    xbase::Table::removeFiles(working_);
    working_.clear();
}

std::string WriteOffReport::refusal(const WriteOffInput& in) const {
    const WriteOffTwin& twin = writeOffTwin(kind_);
    const std::string desde = stripped(in.desde), hasta = stripped(in.hasta);
    if (desde.empty()) return std::string(write_off_text::NoDesde);
    if (hasta.empty()) return std::string(write_off_text::NoHasta);
    if (stripped(in.anoDesde).empty() || stripped(in.anoHasta).empty())
        return std::string(write_off_text::NoYear);
    if (yearOf(in.anoDesde) > yearOf(in.anoHasta)) return std::string(twin.yearOrder);
    const fs::path data = program_.dataFolder();
    if (!propertyExists(data, desde)) return std::string(write_off_text::MissingDesde);
    if (!propertyExists(data, hasta)) return std::string(write_off_text::MissingHasta);
    return {};
}

WriteOffReport::Result WriteOffReport::aceptar(const WriteOffInput& in) {
    const WriteOffTwin& twin = writeOffTwin(kind_);
    desk::Ui& ui = program_.ui();
    if (const std::string r = refusal(in); !r.empty()) {
        ui.inform(r, std::nullopt, desk::Icon::Stop);
        return Result::Refused;
    }
    ReportRows rows = writeOffRows(program_.dataFolder(), kind_, in);
    if (rows.rows.empty()) {
        ui.inform(std::string(twin.empty), desk::kTitle, desk::Icon::Stop);
        return Result::Empty;
    }
    double total = 0;
    for (const auto& r : rows.rows) total += r[7].num();
    rows.rows.push_back({Value(""), Value(""), Value(0.0), Value(""), Value(""), Value(""),
                         Value(0), Value(cents(total))});

    // The run's working table, rebuilt by every run.
    close();
    xbase::FieldList fields = {
        xbase::makeField("codpre", 'C', 15),  xbase::makeField("nombre", 'C', 66),
        xbase::makeField("cedula", 'N', 20),  xbase::makeField("apu_dir", 'C', 5),
        xbase::makeField("direcc", 'C', 100), xbase::makeField("factura", 'C', 8),
        xbase::makeField("vigencia", 'N', 4), xbase::makeField("total", 'N', 20, 2)};
    xbase::Rowset set(fields);
    for (const auto& r : rows.rows) set.add(r);
    const std::string name = shell::Arctemp(program_);
    xbase::into(set, program_.dataFolder(), name);
    working_ = program_.dataFolder() / (name + ".DBF");
    result_ = rows;

    const platform::Exported written =
        exportResult(program_, rows, twin.baseName, platform::XlsFormat::Excel2);
    auto app = spreadsheet_();
    openResult(program_, *app, written, twin.baseName,
               {{"A", "Código Predio"},
                {"B", "Nombre Propietario"},
                {"C", "Número Documento"},
                {"D", "Cuentapre"},
                {"E", "Direccion"},
                {"F", "Factura"},
                {"G", "Vigencia"},
                {"H", std::string(twin.columnH)}},
               "A1:H1", false);
    return Result::Done;
}

}  // namespace reports
