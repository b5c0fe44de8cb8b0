/*
 * Moves the ten auxiliary field settings between the settings file's separately named members and
 * an indexed array, and turns a field's suffix into the name of its look-up table. Reading and
 * writing both go through slotsOf(), so the two directions share one mapping; the suffix rule is
 * likewise shared by saving and looking up.
 */
#include "register/auxiliary.h"

#include <cmath>

#include "classlib/pick_list.h"
#include "shell/parameters.h"
#include "xbase/codepage.h"

namespace reg {

namespace {

std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// Pointers into one AmpAux object, valid while that object lives; position i holds the members of
// field i + 1.
struct Slots {
    std::array<std::string*, kAuxFields> caption, suffix;
    std::array<double*, kAuxFields> width;
};

Slots slotsOf(shell::AmpAux& m) {
    return {{&m.VARAUX1, &m.VARAUX2, &m.VARAUX3, &m.VARAUX4, &m.VARAUX5, &m.VARAUX6, &m.VARAUX7,
             &m.VARAUX8, &m.VARAUX9, &m.VARAUX10},
            {&m.VARAUXSQL11, &m.VARAUXSQL12, &m.VARAUXSQL13, &m.VARAUXSQL14, &m.VARAUXSQL15,
             &m.VARAUXSQL16, &m.VARAUXSQL17, &m.VARAUXSQL18, &m.VARAUXSQL19, &m.VARAUXSQL20},
            {&m.VARAUX1T, &m.VARAUX2T, &m.VARAUX3T, &m.VARAUX4T, &m.VARAUX5T, &m.VARAUX6T,
             &m.VARAUX7T, &m.VARAUX8T, &m.VARAUX9T, &m.VARAUX10T}};
}

}  // namespace

bool validAuxWidth(int width) {
    return width > 10;
}

// Plain ranges rather than isalnum() keep the locale out of it, so accented letters are refused,
// as is a blank inside the suffix.
bool validAuxSuffix(std::string_view suffix) {
    for (char c : trim(suffix))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::optional<std::string> auxTable(std::string_view suffix) {
    const std::string s = trim(suffix);
    // An empty suffix is valid to save but names no table, hence the separate test. " activ "
    // gives "ICACTIV".
    if (s.empty() || !validAuxSuffix(s)) return std::nullopt;
    return "IC" + xbase::upperText(s);
}

AuxFields readAuxFields(const std::filesystem::path& dataFolder) {
    AuxFields out;
    if (!shell::AmpAux::exists(dataFolder)) return out;
    shell::AmpAux m = shell::AmpAux::load(dataFolder);
    const Slots s = slotsOf(m);
    for (int i = 0; i < kAuxFields; ++i) {
        out[size_t(i)].caption = trim(*s.caption[size_t(i)]);
        out[size_t(i)].suffix = trim(*s.suffix[size_t(i)]);
        out[size_t(i)].width = int(std::lround(*s.width[size_t(i)]));
    }
    return out;
}

void writeAuxFields(const std::filesystem::path& dataFolder, const AuxFields& fields) {
    // Filled in memory and saved after the loop, so a refusal at the tenth field still leaves the
    // stored file untouched.
    shell::AmpAux m;
    const Slots s = slotsOf(m);
    for (int i = 0; i < kAuxFields; ++i) {
        const AuxField& f = fields[size_t(i)];
        if (!validAuxWidth(f.width)) throw AuxError(std::string(aux_text::MayorA10));
        if (!validAuxSuffix(f.suffix)) throw AuxError(std::string(aux_text::SufijoInvalido));
        *s.caption[size_t(i)] = trim(f.caption);
        *s.suffix[size_t(i)] = trim(f.suffix);
        *s.width[size_t(i)] = f.width;
    }
    m.save(dataFolder);
}

classlib::ListRows auxLookupRows(const std::filesystem::path& dataFolder, std::string_view suffix) {
    const auto table = auxTable(suffix);
    if (!table) throw classlib::LookupError(std::string(aux_text::SufijoInvalido));
    return classlib::ListSource(*table, "").read(dataFolder, {"codigo", "descripcio"});
}

}  // namespace reg
