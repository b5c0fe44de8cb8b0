/*
 * Turns a layout name into a Dispatch by testing prefixes in a fixed order, so the first match
 * wins and the stored layout is what remains. The functions are plain text work: they share no
 * state, open no file and run no program. Within a branch the debtor export is told apart before
 * the receipt program is chosen. The caller goes by `kind`, because `program` is empty for a
 * stored layout and `message` is filled only for Unavailable. The other helpers settle the output
 * name, the viewer's arguments and the extra copy.
 */
#include "receipts/layout_dispatch.h"

#include <cctype>

#include "templates/table_access.h"

namespace receipts {

namespace {

// Folds ASCII letters only; accented letters and other bytes pass through unchanged, whatever the
// locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

Dispatch program(Branch b, const char* name, ColumnSet columns, bool twoBanks = false) {
    return {b, Dispatch::Kind::ReceiptProgram, name, columns, twoBanks, {}};
}

Dispatch exportTo(Branch b, const char* name, ColumnSet columns) {
    return {b, Dispatch::Kind::Export, name, columns, false, {}};
}

}  // namespace

std::string unavailableProgramText(std::string_view name) {
    return "El programa de recibo " + templates::trimmed(name) + " no está disponible";
}

// Blanks around the name and its case do not matter, but what follows a matching prefix is
// ignored: " virala2 " becomes "VIRALA2" and takes the Virala branch.
Dispatch dispatchLayout(std::string_view layoutName, std::string_view nomfact) {
    const std::string name = upper(templates::trimmed(layoutName));
    auto any = [&](std::initializer_list<const char*> prefixes) {
        for (const char* p : prefixes)
            if (startsWith(name, p)) return true;
        return false;
    };
    if (any({"TARMEL", "RECIBOTARMEL", "TARMELMOROSOS"})) {
        // This test comes before `nomfact` is looked at, so the export runs whatever receipt
        // program is set.
        if (startsWith(name, "TARMELMOROSOS"))
            return exportTo(Branch::Tarmel, "tarmelmorosos", ColumnSet::Tarmel);
        // The Tarmel columns suit the Tarmel programs only; another client's program reads
        // columns this set lacks.
        const std::string chosen = templates::trimmed(nomfact), key = upper(chosen);
        // The comparison uses the upper-cased key, while the Dispatch carries the name in the case
        // it was given: "ReciboTarmel1" matches and is passed on as "ReciboTarmel1".
        if (key == "RECIBOTARMEL" || key == "RECIBOTARMEL1") {
            Dispatch d = program(Branch::Tarmel, "", ColumnSet::Tarmel);
            d.program = chosen;
            return d;
        }
        return {Branch::Tarmel, Dispatch::Kind::Unavailable,   chosen, ColumnSet::Tarmel,
                false,          unavailableProgramText(chosen)};
    }
    if (any({"VIRALA"})) return program(Branch::Virala, "recibovirala", ColumnSet::Virala);
    if (any({"RECIBOCORVENA"}))
        return program(Branch::Corvena, "recibocorvena", ColumnSet::Corvena);
    if (any({"RECIBOBRISAL", "BRISALMOROSOS"})) {
        if (startsWith(name, "BRISALMOROSOS"))
            return exportTo(Branch::Brisal, "brisalmorosos", ColumnSet::Brisal);
        return program(Branch::Brisal, "recibobrisal", ColumnSet::Brisal);
    }
    if (any({"MERLATMOROSOS", "RECIBOMERLAT"})) {
        if (startsWith(name, "MERLATMOROSOS"))
            return exportTo(Branch::Merlat, "merlatmorosos", ColumnSet::Merlat);
        return program(Branch::Merlat, "recibomerlat", ColumnSet::Merlat, true);
    }
    if (any({"QUEMBAMOROSOS", "RECIBOQUEMBA"})) {
        if (startsWith(name, "QUEMBAMOROSOS"))
            return exportTo(Branch::Quemba, "quembamorosos", ColumnSet::Quemba);
        return {Branch::Quemba,
                Dispatch::Kind::Unavailable,
                {},
                ColumnSet::Quemba,
                false,
                "No hay recibo definido para RECIBOQUEMBA en el recibo general"};
    }
    if (any({"RECIBOFISCAR"})) return program(Branch::Fiscar, "recibofiscar", ColumnSet::Fiscar);
    return {Branch::Stored, Dispatch::Kind::StoredLayout, {}, storedColumnSet(name), false, {}};
}

// Dots, colons and separators are refused, so the name can carry neither an extension nor a
// folder. Blanks at the ends are trimmed before the test, and a name of blanks alone fails.
bool plainOutputName(std::string_view name) {
    const std::string n = templates::trimmed(name);
    if (n.empty()) return false;
    for (const unsigned char c : n) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool copiesToProgramFolder(Branch branch) {
    return branch == Branch::Tarmel || branch == Branch::Corvena;
}

std::vector<std::string> viewerArguments(Branch branch, std::string_view programFolder,
                                         std::string_view dataFolder, std::string_view file) {
    const char sep = programFolder.find('\\') != std::string_view::npos ? '\\' : '/';
    std::string data(dataFolder);
    if (branch != Branch::Corvena) return {"ALTF3", data, data + sep + std::string(file)};
    // The data folder with the program folder's drive and path taken away.
    std::string relative = data;
    std::string prefix(programFolder);
    // The prefix is compared without regard to case, and a data folder that does not begin with it
    // stays whole. With program folder "C:\prog" and data folder "C:\Prog\datos", the cut leaves
    // "\datos", then "datos", and the last argument for "r.txt" is "datos\r.txt".
    if (!prefix.empty() && relative.size() >= prefix.size()) {
        bool same = true;
        for (size_t i = 0; i < prefix.size() && same; ++i) {
            const char a = relative[i], b = prefix[i];
            same = a == b || (std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b)));
        }
        if (same) relative = relative.substr(prefix.size());
        if (!relative.empty() && relative.front() == sep) relative.erase(0, 1);
    }
    std::vector<std::string> args{"ALTF3", data, relative + sep + std::string(file)};
    // The braces build a text of two separator characters; parentheses would read the first one as
    // a repeat count.
    const std::string doubled{sep, sep};
    for (std::string& a : args)
        for (size_t at; (at = a.find(doubled)) != std::string::npos;) a.erase(at, 1);
    return args;
}

}  // namespace receipts
