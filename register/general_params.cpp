/*
 * Supplies the parameter screens with their list, the screen behind each code, and the conversion
 * and checking of what the user enters. The functions that check or convert only compute a result
 * and store nothing. Writing goes through storeParameters, which takes the change as a function so
 * that it can be applied both to the shared row and to the run's own record.
 */
#include "register/general_params.h"

#include <cmath>

#include "classlib/targets.h"
#include "platform/folders.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace reg {

using classlib::sameText;
using classlib::trimmed;

std::vector<ParamEntry> readParamList(const std::filesystem::path& programFolder) {
    auto t = xbase::Table::open(platform::resolveInFolder(programFolder, "IPFPARAM.ORG"),
                                xbase::OpenMode::ReadOnly);
    namespace F = templates::IPFPARAM;
    const int d = templates::fieldIn(*t, F::descripcio), c = templates::fieldIn(*t, F::codigo);
    std::vector<ParamEntry> out;
    for (uint32_t r = 1, n = t->recordCount(); r <= n; ++r) {
        if (t->isDeleted(r)) continue;
        ParamEntry e;
        // A missing column or a value that is not text leaves the string empty; the row is still
        // listed.
        if (d >= 0)
            if (auto v = t->get(r, d); v.isCharacter())
                e.descripcio = classlib::rightTrimmed(v.str());
        if (c >= 0)
            if (auto v = t->get(r, c); v.isCharacter()) e.codigo = trimmed(v.str());
        out.push_back(std::move(e));
    }
    return out;
}

ParamScreen paramScreen(std::string_view codigo) {
    static const std::pair<std::string_view, ParamScreen> codes[] = {
        {"ROUND", ParamScreen::Redondeo},     {"FEVEN", ParamScreen::FecVen},
        {"PARCO", ParamScreen::Conse},        {"EBADE", ParamScreen::Ebade},
        {"CINMO", ParamScreen::Cinmo},        {"AUDES", ParamScreen::Audes},
        {"PRSDE", ParamScreen::Prescripcion}, {"ANUDE", ParamScreen::Anulacion},
        {"SANEX", ParamScreen::Sanex},        {"CONCE", ParamScreen::Conceptos},
        {"INFOR", ParamScreen::Recibo},       {"CAUXI", ParamScreen::Auxiliares},
        {"VALID", ParamScreen::Validar},      {"SOBTA", ParamScreen::Sobta},
        {"PAZSA", ParamScreen::ConseSalvo},   {"TEXTO", ParamScreen::FacturaTexto},
        {"NOPRE", ParamScreen::Preview},
    };
    for (const auto& [code, screen] : codes)
        if (sameText(codigo, code)) return screen;
    return ParamScreen::None;
}

shell::ParameterRecord storeParameters(shell::Program& program,
                                       const std::function<void(shell::ParameterRecord&)>& change,
                                       bool apply) {
    // `change` runs here on the shared row and, with `apply`, a second time on the run's record.
    // It should therefore assign values and not add to them, and give the same result on both
    // calls.
    shell::ParameterRecord written = shell::ParameterRecord::update(program.dataFolder(), change);
    if (apply) {
        // Only this change is carried into the run's copy; other fields of the shared row that
        // differ from it are not picked up.
        shell::ParameterRecord run = program.parameters();
        change(run);
        program.setParameters(std::move(run));
    }
    return written;
}

const std::array<std::string, 4>& roundingChoices() {
    static const std::array<std::string, 4> choices = {"A miles", "A cien", "A diez", "Al peso"};
    return choices;
}

std::string roundingChoiceOf(double stored) {
    // A blank stored value arrives as NaN, which equals no number, so the loop below would find no
    // choice for it.
    if (std::isnan(stored)) return roundingChoices()[3];
    for (int i = 0; i < 4; ++i)
        if (stored == double(i - 3)) return roundingChoices()[size_t(i)];
    return {};
}

namespace {

// The position in roundingChoices gives the decimals as index minus 3: "A cien" is at 1 and gives
// -2. Reordering that list would change the meaning of stored values.
std::optional<double> choiceValue(std::string_view shown) {
    const std::string s = trimmed(shown);
    for (int i = 0; i < 4; ++i)
        if (s == roundingChoices()[size_t(i)]) return double(i - 3);
    return std::nullopt;
}

}  // namespace

double generalRounding(std::string_view shown) {
    return choiceValue(shown).value_or(double(shell::Rounding::Peso));
}

double liquidationRounding(std::string_view shown) {
    return choiceValue(shown).value_or(double(shell::Rounding::Miles));
}

DiscountCheck checkDiscount(const Discount& shown, const Discount& opened, int year) {
    // Without authorisation the percentage and year are cleared whatever was typed, and this is
    // never a refusal.
    if (shown.autodesc != shell::kDiscountAuthorised) {
        Discount none = shown;
        none.porcenta = 0;
        none.anodscto = 0;
        return {none, false};
    }
    // With working year 2024, 10 percent for 2024 passes, while 2025, 0 percent or 101 percent is
    // refused. A refusal returns the whole opening record, its authorisation included.
    const bool valid = shown.porcenta > 0 && shown.porcenta <= 100 && shown.anodscto > 0 &&
                       shown.anodscto <= double(year);
    if (valid) return {shown, false};
    return {opened, true};
}

}  // namespace reg
