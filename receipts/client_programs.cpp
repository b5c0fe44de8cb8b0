/*
 * Keeps the registry as a map from normalised name to program. Registering and looking up both
 * pass through the same key function, so an entry added as "Tarmel" is found as " TARMEL ".
 */
#include "receipts/client_programs.h"

#include "receipts/client_layouts.h"
#include "receipts/debtor_exports.h"

namespace receipts {

namespace {

std::string key(std::string_view name) {
    const size_t b = name.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    std::string k(name.substr(b, name.find_last_not_of(' ') - b + 1));
    // Lowers ASCII letters only; accented letters must match exactly.
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return k;
}

}  // namespace

void ClientPrograms::add(std::string_view name, ClientProgram program) {
    programs_[key(name)] = std::move(program);
}

const ClientProgram* ClientPrograms::find(std::string_view name) const {
    const auto it = programs_.find(key(name));
    return it == programs_.end() ? nullptr : &it->second;
}

void registerClientPrograms(ClientPrograms& programs) {
    registerTextLayouts(programs);
    registerDebtorExports(programs);
}

}  // namespace receipts
