#include "xbase/expr/environment.h"

#include <chrono>
#include <ctime>

#include "xbase/codepage.h"

namespace xbase::expr {

std::string nameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) return upperText(name);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return key;
}

void ProcedureRegistry::add(std::string_view name, Procedure p) {
    procs_[nameKey(name)] = std::move(p);
}

const Procedure* ProcedureRegistry::find(std::string_view name) const {
    auto it = procs_.find(nameKey(name));
    return it == procs_.end() ? nullptr : &it->second;
}

std::vector<std::string> ProcedureRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : procs_) out.push_back(k);
    return out;
}

int Variables::slot(std::string_view name) {
    std::string key = nameKey(name);
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    int s = static_cast<int>(entries_.size());
    entries_.push_back(Entry{key, Value(), false});
    index_.emplace(std::move(key), s);
    return s;
}

int Variables::find(std::string_view name) const {
    auto it = index_.find(nameKey(name));
    return it == index_.end() ? -1 : it->second;
}

void Variables::set(std::string_view name, Value v) {
    set(slot(name), std::move(v));
}

void Variables::set(int slot, Value v) {
    Entry& e = entries_.at(static_cast<size_t>(slot));
    e.value = std::move(v);
    e.defined = true;
}

void Variables::release(std::string_view name) {
    int s = find(name);
    if (s < 0) return;
    entries_[s].defined = false;
    entries_[s].value = Value();
}

void Variables::release(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= entries_.size()) return;
    entries_[slot].defined = false;
    entries_[slot].value = Value();
}

void Variables::clear() {
    for (Entry& e : entries_) {
        e.defined = false;
        e.value = Value();
    }
}

const Value* Variables::get(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= entries_.size()) return nullptr;
    const Entry& e = entries_[slot];
    return e.defined ? &e.value : nullptr;
}

const Value* Variables::get(std::string_view name) const {
    return get(find(name));
}

const std::string& Variables::name(int slot) const {
    return entries_.at(slot).name;
}

std::vector<std::string> Variables::definedNames() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        if (e.defined) out.push_back(e.name);
    return out;
}

ClockReading systemClock() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    ClockReading r;
    r.date = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    r.msec = static_cast<int32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                                  ms.count());
    return r;
}

std::optional<int> BasicEnvironment::resolve(const NameRef& ref) {
    bool memvar = !ref.alias.empty() && (ref.alias == "M" || ref.alias == "m");
    if (!memvar) {
        if (auto f = resolveField(ref.alias, ref.name)) return f;
        if (!ref.alias.empty()) return std::nullopt;
    }
    return vars_.slot(ref.name);
}

}  // namespace xbase::expr
