// The official liquidation: see official_liquidation.h. FrmLiqOfic (receipts/ui/frmliqofic.cpp)
// is its screen.
#include "receipts/official_liquidation.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "payments/debt.h"
#include "platform/report_expr.h"
#include "platform/report_layout.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/field.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace receipts {

namespace fs = std::filesystem;
namespace T = official_text;
using S = payments::DebtSettings;
using templates::trimmed;
using xbase::Value;

namespace {

// Reads a typed year. Empty text, text that does not start with a number and a number too large
// for int all give 0, which as "Año Desde" means no year filter. Trailing text is ignored: "2019x"
// gives 2019.
int numberOf(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty()) return 0;
    try {
        return std::stoi(t);
    } catch (const std::exception&) {
        return 0;
    }
}

Value whole(double v) {
    return Value(xbase::roundHalfAway(v, 0));
}

platform::LayoutPlaces placesOf(shell::Program& program) {
    return {program.dataFolder(), program.programFolder(), std::string(T::Screen)};
}

}  // namespace

// Only the automatic reduction depends on program values, `g_autodesc` and `g_porcenta`; the rest
// is fixed for this document. They are read when this is called, so a change made after the engine
// is built does not reach a run in progress.
payments::DebtSettings officialSettings(shell::Program& program, xbase::Date asOf) {
    S s;
    s.asOf = asOf;
    // One concept row per due date and tax year, interest and discount closed per due date.
    s.grouping = S::Grouping::DueDate;
    // Charges are ordered by due date to go with the grouping above; foldOfficial relies on that
    // grouping when it looks up a concept row by year and due date.
    s.chargeOrder = S::ChargeOrder::DueDate;
    s.agreementFreeze = false;
    s.surcharge = S::Surcharge::Off;
    s.partialPaymentRule = false;
    s.priorityCheck = false;
    s.corpoExclusion = S::CorpoExclusion::Off;
    s.reduction = S::Reduction{program.number("g_autodesc") == 1, program.number("g_porcenta")};
    // Where this document differs from the engine, in the order the engine runs.
    s.ledgerRows = S::LedgerRows::EachRow;
    s.netting = S::Netting::BillOnly;
    s.debitNotes = S::DebitNotes::AsDebt;
    s.interestPaid = S::InterestPaid::RowByRowSummed;
    s.extraMonth = true;
    s.reductionScope = S::ReductionScope::EveryInterest;
    s.reliquidation = S::Reliquidation::None;
    s.sobtaInNeto = false;
    s.atPaymentInterest = S::AtPaymentInterest::CasOnly;
    s.atPaymentRun = S::AtPaymentRun::EveryOwing;
    s.atPaymentInVectors = false;
    return s;
}

// The comparison is exact after trimming, so a code in lower case is not filled.
bool filledOfficialConcept(std::string_view code) {
    static const std::set<std::string, std::less<>> filled{
        "IMPRE", "CORPA", "CAS", "RECIB", "SOBRE", "BOMBE", "CAMIN", "ASEO", "BARRI", "RECOF"};
    return filled.count(trimmed(code)) > 0;
}

// Both ends are included: 2015 to 2018 keeps 2015 and 2018. With only 2015 typed, `hasta` is 0 and
// no year passes both tests.
bool OfficialYears::keeps(int ano) const {
    if (desde <= 0) return true;
    return ano >= desde && ano <= hasta;
}

// The order here is a contract with reportRows, which lists its values by position. A column
// added, removed or moved in one must change in the other, or values land under the wrong name.
// The concept columns sit in the middle, so their number shifts what follows them.
xbase::FieldList Factura::fields() const {
    using xbase::makeField;
    xbase::FieldList f{makeField("vlrliq", 'N', 20),  makeField("emision", 'D'),
                       makeField("vence", 'D'),       makeField("interes", 'N', 20),
                       makeField("inimpre", 'N', 20), makeField("incon2", 'N', 20)};
    for (const auto& c : concepts) f.push_back(makeField(c, 'N', 17));
    for (auto x :
         {makeField("descuen", 'N', 20), makeField("neto", 'N', 20), makeField("dias", 'N', 6),
          makeField("ano", 'N', 4), makeField("cuenta", 'C', 5)})
        f.push_back(x);
    return f;
}

// Gives the rows as the preview and write() both use them: names in lower case, amounts rounded,
// dates and text as they are. Each row needs as many concept amounts as there are codes in
// `concepts`, otherwise the values from `descuen` onward slip out of their columns.
platform::ReportRows Factura::reportRows() const {
    platform::ReportRows out;
    for (const auto& f : fields()) {
        std::string n = f.name;
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        out.names.push_back(n);
    }
    out.rows.reserve(rows.size());
    for (const auto& r : rows) {
        std::vector<Value> v{whole(r.vlrliq),  Value(r.emision), Value(r.vence),
                             whole(r.interes), whole(r.inimpre), whole(r.incon2)};
        for (double c : r.concepts) v.push_back(whole(c));
        for (Value x : {whole(r.descuen), whole(r.neto), Value(double(r.dias)),
                        Value(double(r.ano)), Value(r.cuenta)})
            v.push_back(std::move(x));
        out.rows.push_back(std::move(v));
    }
    return out;
}

void Factura::write(const fs::path& file) const {
    auto t = xbase::Table::create(file, fields(), {}, true);
    // The loop binds to a member of the temporary that reportRows returns, which keeps that whole
    // temporary alive until the loop ends.
    for (auto& row : reportRows().rows) t->append(row);
    t->flush();
}

// Appends to `factura`, whose `concepts` must already be filled, since they fix the width of each
// row. It can be called for one property after another; the record of what was written is local,
// so equal years and due dates of different properties do not affect each other.
void foldOfficial(const payments::Debt& debt, const std::string& cuenta, const OfficialYears& years,
                  Factura& factura) {
    // Where each of the factura's filled columns is in the engine's concept row.
    std::vector<int> from(factura.concepts.size(), -1);
    // A position of -1 marks a column left at 0. The positions are looked up once per debt and
    // serve all its year rows.
    for (size_t i = 0; i < factura.concepts.size(); ++i)
        if (filledOfficialConcept(factura.concepts[i])) from[i] = debt.column(factura.concepts[i]);
    std::set<std::pair<int, int32_t>> written;
    for (const auto& y : debt.years) {
        const int ano = std::atoi(y.periodo.c_str());
        if (!years.keeps(ano)) continue;
        FacturaRow r;
        r.vlrliq = y.vlrliq;
        r.emision = y.emision;
        r.vence = y.vence;
        r.interes = y.interes;
        r.inimpre = y.inimpre;
        r.incon2 = y.incon2;
        r.descuen = y.descuen;
        r.neto = y.neto;
        r.dias = y.dias;
        r.ano = ano;
        r.cuenta = cuenta;
        r.concepts.assign(factura.concepts.size(), 0.0);
        // The row's own totals are always copied, but the concept amounts go to the first row of a
        // year and due date only. If two year rows share 2020 and the same due date, the first
        // gets the amounts and the second zeros, so a sum over the column counts them once. The
        // pair is recorded only when a concept row was found.
        const payments::ConceptRow* c = debt.conceptRow(ano, y.vence);
        if (c && written.insert({ano, y.vence.jdn}).second)
            for (size_t i = 0; i < from.size(); ++i)
                if (from[i] >= 0 && size_t(from[i]) < c->amounts.size())
                    r.concepts[i] = c->amounts[size_t(from[i])];
        factura.rows.push_back(std::move(r));
    }
}

std::string officialLayoutName(std::string_view name) {
    std::string n = trimmed(name);
    // "LIQUIDAORBELA" has 13 letters, so only that much of the name is compared: "LiquidaOrbela2"
    // runs "liquidaorbela". A shorter name cannot match and comes back trimmed, in its typed case.
    std::string head = n.substr(0, std::min<size_t>(n.size(), 13));
    for (char& ch : head) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (head == "LIQUIDAORBELA") return "liquidaorbela";
    return n;
}

OfficialLiquidation::OfficialLiquidation(shell::Program& program)
    : program_(program),
      config_(shell::IcConfig::load(program.dataFolder())),
      nomRep_(shell::IcNomRep::load(program.dataFolder())) {}

// The error_code form of exists and the catch keep exceptions inside the destructor, where one
// escaping would end the program.
OfficialLiquidation::~OfficialLiquidation() {
    std::error_code ec;
    if (file_.empty() || !fs::exists(file_, ec)) return;
    try {
        xbase::Table::removeFiles(file_);
    } catch (const std::exception&) {
        // A working table left behind goes with the run's others at exit.
    }
}

// The loaded objects are changed in place and saved whole, so fields not set here go back as they
// were read. Later runs take the municipality, post, secretary and heading texts from `config_`,
// so an edit to those on the screen reaches the document only after this call.
void OfficialLiquidation::grabar(const Texts& t, const std::string& recibo,
                                 const std::string& reporte) {
    config_.g_Municipio = trimmed(t.municipio);
    config_.g_Decreto = trimmed(t.decreto);
    config_.g_DesCargo = trimmed(t.desCargo);
    config_.g_NomSecre = trimmed(t.nomSecre);
    config_.g_DecreEnc = trimmed(t.decreEnc);
    config_.g_recibo = recibo;
    nomRep_.PNOMREPORTE = trimmed(reporte);
    config_.save(program_.dataFolder());
    nomRep_.save(program_.dataFolder());
}

// The checks run from cheapest to dearest, and the first failure gives the only message. The
// layout is resolved here, before any property is liquidated, so a missing one does not cost a
// full run. A range typed backwards is not refused; it simply selects no property.
bool OfficialLiquidation::ready(const OfficialInput& in) {
    auto refuse = [&](std::string text, desk::Icon icon) {
        program_.ui().message({std::move(text), desk::kTitle, icon});
        return false;
    };
    if (trimmed(in.reporte).empty())
        return refuse(std::string(T::NoReport), desk::Icon::Information);
    if (trimmed(in.desde).empty() || trimmed(in.hasta).empty())
        return refuse(std::string(T::NoRange), desk::Icon::Stop);
    const std::string layout = officialLayoutName(in.reporte);
    if (!platform::resolveLayout(placesOf(program_), layout))
        return refuse(platform::missingLayoutText(layout), desk::Icon::Stop);
    return true;
}

OfficialLiquidation::Result OfficialLiquidation::aceptar(const OfficialInput& in) {
    if (!ready(in)) return Result::Refused;
    const platform::LayoutPlaces places = placesOf(program_);
    const std::string layout = officialLayoutName(in.reporte);
    // Starts as Refused and turns to Done only after the preview returns, so a run cut short by an
    // error is not reported as done.
    Result result = Result::Refused;
    shell::guarded(program_, {"Liquidación Oficial", "IPMAE"}, [&] {
        run(in);
        // The report input holds a plain pointer to this evaluator, so it is declared before the
        // document and outlives it through the preview.
        const platform::ExprReportEvaluator evaluator(&program_.procedures(), program_.clock);
        platform::ReportInput input;
        input.evaluator = &evaluator;
        input.rows = factura_.reportRows();
        // Names the layout uses are looked up among the program values, which include those run()
        // sets; an unknown name gives no value instead of an error here.
        input.programValues = [this](std::string_view name) -> std::optional<Value> {
            if (const Value* v = program_.get(name)) return *v;
            return std::nullopt;
        };
        auto doc = platform::reportByName(places, layout, std::move(input));
        program_.ui().preview(*doc);
        result = Result::Done;
    });
    return result;
}

// Publishes the values for the layout, gathers the concept codes and the properties, then
// liquidates them one by one into `factura_` and writes the table. The concepts must come before
// the first property is folded, because they set the columns.
void OfficialLiquidation::run(const OfficialInput& in) {
    const fs::path data = program_.dataFolder();
    const std::string desde = trimmed(in.desde), hasta = trimmed(in.hasta);
    program_.set("PDESDE", Value(desde));
    program_.set("PHASTA", Value(hasta));
    program_.set("xrecibo", Value(in.recibo));
    program_.set("PNOMREPORTE", Value(trimmed(in.reporte)));
    program_.set("g_FecRpt", Value(in.fecRpt));
    program_.set("g_ConseRpt", Value(in.conseRpt));
    // The decree comes from the screen as it stands, while the four texts after it come from the
    // kept settings.
    program_.set("g_Decreto", Value(trimmed(in.decreto)));
    program_.set("g_Municipio", Value(config_.g_Municipio));
    program_.set("g_DesCargo", Value(config_.g_DesCargo));
    program_.set("g_NomSecre", Value(config_.g_NomSecre));
    program_.set("g_DecreEnc", Value(config_.g_DecreEnc));

    // Starts empty so that a second run on the same object does not add to the first one's rows.
    factura_ = {};
    {
        auto concepts = templates::openShared(data, templates::IPCONCEP::kTable);
        const int fc = concepts->fieldIndex(templates::IPCONCEP::codcon.name);
        std::set<std::string> seen;
        concepts->scan([&](const xbase::RecordRef& r) {
            const std::string c = templates::strippedAt(r, fc);
            // The first live row of a code sets its column position; blank codes, deleted rows and
            // repeats are passed over, so no two columns share a code.
            if (!r.deleted() && !c.empty() && seen.insert(c).second) factura_.concepts.push_back(c);
            return true;
        });
    }
    struct Property {
        std::string cuenta;
        uint32_t recno;
    };
    std::vector<Property> props;
    {
        namespace M = templates::IPMAE;
        auto ipmae = templates::openShared(data, M::kTable);
        const int fa = ipmae->fieldIndex(M::activo.name), fp = ipmae->fieldIndex(M::codpre.name),
                  fq = ipmae->fieldIndex(M::cuentapre.name);
        ipmae->scan([&](const xbase::RecordRef& r) {
            if (r.deleted() || !templates::logicalAt(r, fa)) return true;
            const std::string code = templates::strippedAt(r, fp);
            // The bounds compare as text, character by character, not as numbers. With bounds "01"
            // and "02", "0150" is inside but "0201" is not, because the longer text sorts after
            // "02".
            if (code >= desde && code <= hasta)
                props.push_back({templates::strippedAt(r, fq), r.recno()});
            return true;
        });
    }
    OfficialYears years;
    years.desde = numberOf(in.anoDesde);
    years.hasta = numberOf(in.anoHasta);

    // The clock is read once, so all properties are liquidated as of the same date even if the run
    // passes midnight.
    const xbase::expr::ClockReading now = program_.now();
    payments::DebtEngine engine(program_, officialSettings(program_, now.date));
    auto progress = program_.ui().progress("Liquidación Oficial", int(props.size()));
    const std::string count = std::to_string(props.size());
    // Limits how often the progress window is redrawn: 2000 properties give a step every 4, about
    // 500 in all. Below 500 the division gives 0, and the floor of 1 keeps the remainder below
    // from dividing by zero. The last property is always shown, so the count ends complete.
    const size_t every = std::max<size_t>(1, props.size() / 500);
    for (size_t i = 0; i < props.size(); ++i) {
        if ((i + 1) % every == 0 || i + 1 == props.size())
            progress->step(int(i + 1), "Liquidando " + std::to_string(i + 1) + " / " + count);
        const payments::Debt d = engine.liquidate(props[i].cuenta, props[i].recno);
        // A property that was not liquidated, is already paid or has no year rows adds nothing to
        // the document.
        if (!d.liquidated || d.yapago || d.years.empty()) continue;
        foldOfficial(d, props[i].cuenta, years, factura_);
    }
    progress.reset();
    // The name is taken once and kept, so later runs reuse the same file and the destructor has a
    // single table to delete.
    if (file_.empty()) file_ = data / (shell::Arctemp(program_) + ".DBF");
    factura_.write(file_);
}

}  // namespace receipts
