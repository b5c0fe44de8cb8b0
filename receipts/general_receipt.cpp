/*
 * Produces the general receipt for a range of properties, from the checks on the input to the
 * printed or previewed result. aceptar first asks refusal for a reason to stop, then sets the
 * program-wide values, liquidates each property and folds its debt into data_. From there
 * dispatch_ decides: a stored layout is previewed as a report, while a client program or export is
 * called by name. The steps share values_, data_ and dispatch_, which are filled anew on each run,
 * so the run methods work only after aceptar has prepared them.
 */
#include "receipts/general_receipt.h"

#include <algorithm>
#include <filesystem>

#include "platform/folders.h"
#include "platform/report.h"
#include "platform/report_expr.h"
#include "platform/report_layout.h"
#include "posting/suite_programs.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"

namespace receipts {

namespace fs = std::filesystem;
namespace T = receipt_text;

namespace {

platform::LayoutPlaces placesOf(shell::Program& program) {
    return {program.dataFolder(), program.programFolder(), std::string(T::Screen)};
}

}  // namespace

GeneralReceipt::GeneralReceipt(shell::Program& program, const ClientPrograms& programs,
                               std::function<ReceiptLiquidator(xbase::Date)> liquidator)
    : program_(program), programs_(programs), liquidator_(std::move(liquidator)) {
    // Tests the member because the parameter has already been moved from. The default keeps a
    // reference to program, which must therefore outlive this object.
    if (!liquidator_)
        liquidator_ = [&program](xbase::Date asOf) { return receiptLiquidator(program, asOf); };
}

// Returns the text of the first check that fails, or an empty string when the run may go ahead.
// Bounds made only of blanks count as missing. It changes no member, so it can be asked at any
// time.
std::string GeneralReceipt::refusal(const GeneralReceiptInput& in) const {
    if (templates::trimmed(in.desde).empty() || templates::trimmed(in.hasta).empty())
        return std::string(T::Bounds);
    if (in.vencimiento.empty()) return std::string(T::NoDate);
    // Years matter only for the Range option: 2010 to 2008 is refused, 2010 to 2010 is one year
    // and passes.
    if (in.option == YearOption::Range && in.desdeAno > in.hastaAno) return std::string(T::Years);
    const Dispatch d =
        dispatchLayout(in.reporte, shell::NomFact::load(program_.dataFolder()).g_nomfact);
    switch (d.kind) {
        case Dispatch::Kind::Unavailable:
            return d.message;
        case Dispatch::Kind::ReceiptProgram:
            if (templates::trimmed(in.archivo).empty()) return std::string(T::NoOutput);
            if (!plainOutputName(in.archivo)) return std::string(T::BadOutput);
            if (!programs_.find(d.program)) return unavailableProgramText(d.program);
            break;
        case Dispatch::Kind::Export:
            if (!programs_.find(d.program)) return unavailableProgramText(d.program);
            break;
        case Dispatch::Kind::StoredLayout:
            if (!platform::resolveLayout(placesOf(program_), in.reporte))
                return platform::missingLayoutText(in.reporte);
            break;
    }
    return {};
}

GeneralReceipt::Result GeneralReceipt::aceptar(const GeneralReceiptInput& in) {
    const std::string refused = refusal(in);
    if (!refused.empty()) {
        // The refusals are told apart by their text, so the two compared here must stay different
        // from the others.
        desk::Icon icon = desk::Icon::Stop;
        if (refused == T::Years) icon = desk::Icon::Information;
        if (refused == T::NoOutput) icon = desk::Icon::None;
        program_.ui().message({refused, desk::kTitle, icon});
        return Result::Refused;
    }
    shell::guarded(program_, {"Recibo General", "IPMAE"}, [&] {
        const fs::path data = program_.dataFolder();
        // Cleared so that nothing of an earlier run, such as a bank account, carries over into
        // this one.
        values_ = {};
        values_.G_NOMFACTURA = templates::trimmed(in.reporte);
        values_.G_Consecutivo = in.consecutivo;
        values_.g_pague = in.pagueEn;
        values_.fecvencimiento = in.vencimiento;
        values_.g_fec_ca = program_.date("g_fecha");
        values_.g_nomfact = shell::NomFact::load(data).g_nomfact;
        readBanks(data, values_);
        // The run methods rely on this giving the dispatch that refusal accepted: runClient calls
        // the program it finds without testing for null.
        dispatch_ = dispatchLayout(in.reporte, values_.g_nomfact);

        // The reset comes before the concept codes are stored, as it would wipe them, and the
        // codes come before liquidateAll, which folds debts into the same facturecibo.
        data_ = {};
        data_.facturecibo.concepts = conceptCodes(data);
        const std::vector<PropertyRow> props = propertiesInRange(data, in.desde, in.hasta);
        liquidateAll(in, props);
        if (dispatch_.kind == Dispatch::Kind::StoredLayout)
            runStored(in);
        else
            runClient(in, props);
    });
    return Result::Done;
}

void GeneralReceipt::liquidateAll(const GeneralReceiptInput& in,
                                  const std::vector<PropertyRow>& props) {
    const xbase::Date working = program_.date("g_fecha");
    // An empty working date gives year 0. The filter uses the working date's year, while the debts
    // are liquidated as of the due date entered.
    YearFilter filter{in.option, working.empty() ? 0 : working.year(), in.desdeAno, in.hastaAno};
    const ReceiptLiquidator liquidate = liquidator_(in.vencimiento);
    auto progress = program_.ui().progress("Recibo General", int(props.size()));
    const std::string count = std::to_string(props.size());
    // Some 500 steps at most: a long range is not slowed by its progress window.
    const size_t every = std::max<size_t>(1, props.size() / 500);
    for (size_t i = 0; i < props.size(); ++i) {
        // With 5,000 properties every is 10, so the window moves at 10, 20 and so on. The second
        // test reports the last property even when the total is not a multiple of every.
        if ((i + 1) % every == 0 || i + 1 == props.size())
            progress->step(int(i + 1), "Liquidando " + std::to_string(i + 1) + " / " + count);
        // A property for which the liquidator returns nothing adds no rows.
        if (auto debt = liquidate(props[i]))
            foldLiquidation(*debt, props[i].cuentapre, filter, data_.facturecibo);
    }
}

void GeneralReceipt::runClient(const GeneralReceiptInput& in,
                               const std::vector<PropertyRow>& props) {
    const fs::path data = program_.dataFolder();
    data_.establecimiento1 = propertyRows(data, props);
    // Order matters here: the rows are numbered before they are joined with their properties, and
    // the values are published before the client program runs, since it expects them already set.
    data_.crFacturaip = receiptRows(data_.facturecibo, dispatch_.columns);
    numberReceipts(data_.crFacturaip, values_.G_Consecutivo);
    data_.establecimiento = joinProperties(data_.crFacturaip, data_.establecimiento1);
    values_.publish(program_);

    // An export may come without an output name and then gets an empty one; for a receipt, refusal
    // has already required it.
    const bool receipt = dispatch_.kind == Dispatch::Kind::ReceiptProgram;
    const std::string file = templates::trimmed(in.archivo).empty()
                                 ? std::string()
                                 : templates::trimmed(in.archivo) + ".txt";
    ClientCall call{program_, data_, values_, file, {}};
    if (dispatch_.twoBanks)
        call.arguments = {values_.NombreBco1, values_.NumeroCta1, values_.NombreBco2,
                          values_.NumeroCta2};
    (*programs_.find(dispatch_.program))(call);
    if (receipt) showText(file);
}

void GeneralReceipt::showText(const std::string& file) {
    const fs::path data = program_.dataFolder(), folder = program_.programFolder();
    const auto written = platform::findInFolder(data, file);
    // A failed copy is ignored through ec, so the receipt is still shown.
    if (copiesToProgramFolder(dispatch_.branch) && written) {
        std::error_code ec;
        fs::copy_file(*written, folder / written->filename(), fs::copy_options::overwrite_existing,
                      ec);
    }
    // Only the third argument is used below, so at least three must come back for each branch.
    const std::vector<std::string> args =
        viewerArguments(dispatch_.branch, program_.nuvcamino(), program_.g_camino(), file);
    posting::ALTF3(program_, args[2]);
}

void GeneralReceipt::runStored(const GeneralReceiptInput& in) {
    // Set before publishing, so that the layout can read the limit date with the other values.
    values_.g_fechalimite = fechaLimite(program_.date("g_fecha"));
    data_.crFacturaip = receiptRows(data_.facturecibo, dispatch_.columns);
    values_.publish(program_);
    const platform::ExprReportEvaluator evaluator(&program_.procedures(), program_.clock);
    platform::ReportInput input;
    input.evaluator = &evaluator;
    input.rows = data_.crFacturaip.reportRows();
    // Names the program does not know yield no value instead of an empty one.
    input.programValues = [this](std::string_view name) -> std::optional<xbase::Value> {
        if (const xbase::Value* v = program_.get(name)) return *v;
        return std::nullopt;
    };
    auto doc = platform::reportByName(placesOf(program_), in.reporte, std::move(input));
    program_.ui().preview(*doc);
}

}  // namespace receipts
