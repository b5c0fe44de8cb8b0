#include "xbase/expr/context_host.h"

#include <cctype>
#include <charconv>
#include <system_error>

#include "xbase/error.h"
#include "xbase/index/structural.h"

namespace xbase::expr {

uint64_t ContextEnvironment::bindingEpoch() const {
    // The current area takes part: SELECT changes what a bare field name means.
    return (epoch_ << 16) ^ static_cast<uint64_t>(context_.currentNumber());
}

std::optional<int> ContextEnvironment::resolveField(std::string_view alias, std::string_view name) {
    WorkArea* wa = alias.empty() ? context_.current() : context_.find(alias);
    if (!wa) return std::nullopt;
    int f = wa->fieldIndex(name);
    if (f < 0) return std::nullopt;
    for (size_t k = 0; k < slots_.size(); ++k)
        if (slots_[k].workArea == wa && slots_[k].area == wa->number() && slots_[k].field == f)
            return -static_cast<int>(k) - 1;
    slots_.push_back(FieldSlot{wa->number(), wa, f, Value()});
    return -static_cast<int>(slots_.size());
}

const Value* ContextEnvironment::fieldValue(int slot) {
    auto k = static_cast<size_t>(-slot - 1);
    if (k >= slots_.size()) return nullptr;
    FieldSlot& s = slots_[k];
    WorkArea* wa = context_.find(s.area);
    if (wa != s.workArea) return nullptr;  // the table it named was closed
    s.value = wa->get(s.field);
    return &s.value;
}

namespace {

// A number written in a command (a work area, an order's position): digits only, checked to fit.
int smallNumber(const std::string& digits, const char* what) {
    int n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw Error(ErrorCode::Invalid, std::string(what) + " no válido: " + digits);
    return n;
}

}  // namespace

WorkArea& ContextCommandHost::area() {
    WorkArea* wa = context_.current();
    if (!wa) throw Error(ErrorCode::NotFound, "No hay ninguna tabla abierta en el área actual");
    return *wa;
}

int ContextCommandHost::areaNumber(const std::string& target) {
    if (!target.empty() && std::isdigit(static_cast<unsigned char>(target[0])))
        return smallNumber(target, "Área de trabajo");
    return context_.area(target).number();
}

void ContextCommandHost::use(const UseRequest& r) {
    int previous = context_.currentNumber();
    int number = r.area.empty() ? previous : areaNumber(r.area);
    // The name was checked to be a bare name; the context finds it in its data folder.
    WorkArea& wa = context_.use(r.table, r.alias,
                                r.exclusive ? OpenMode::Exclusive : OpenMode::Shared, number);
    if (!r.order.empty()) wa.setOrder(r.order);
    // USE … IN leaves the current area as it was.
    if (!r.area.empty()) context_.select(previous);
    env_.tablesChanged();
}

void ContextCommandHost::closeCurrent() {
    context_.close(context_.currentNumber());
    env_.tablesChanged();
}

void ContextCommandHost::closeAll() {
    context_.closeAll();
    env_.tablesChanged();
}

void ContextCommandHost::select(const std::string& target) {
    if (!target.empty() && std::isdigit(static_cast<unsigned char>(target[0])))
        context_.select(smallNumber(target, "Área de trabajo"));
    else
        context_.select(target);
    env_.tablesChanged();
}

uint32_t ContextCommandHost::recno() {
    int64_t r = area().recno();
    return r < 0 ? 0 : static_cast<uint32_t>(r);
}

void ContextCommandHost::replace(const std::string& field, const Value& v) {
    std::string alias, name = field;
    if (size_t p = field.find("->"); p != std::string::npos) {
        alias = field.substr(0, p);
        name = field.substr(p + 2);
    } else if (size_t d = field.find('.'); d != std::string::npos) {
        alias = field.substr(0, d);
        name = field.substr(d + 1);
    }
    WorkArea& wa = alias.empty() ? area() : context_.area(alias);
    if (wa.eof()) return;  // the phantom row past the end takes no values
    if (!wa.hasField(name)) throw Error(ErrorCode::NotFound, "Campo no encontrado: " + name);
    wa.replace(name, v);
}

void ContextCommandHost::setDeleted(bool deleted) {
    WorkArea& wa = area();
    if (wa.eof()) return;
    if (deleted)
        wa.deleteRecord();
    else
        wa.recall();
}

void ContextCommandHost::pack() {
    WorkArea& wa = area();
    wa.table().pack();
    wa.goTop();
}

void ContextCommandHost::zap() {
    WorkArea& wa = area();
    wa.table().zap();
    wa.goTop();
}

void ContextCommandHost::index(const std::string& keyExpression, const std::string& tag) {
    WorkArea& wa = area();
    IndexSet* set = wa.table().indexes();
    if (!set) set = &createStructuralIndex(wa.table());
    set->createTag(tag, keyExpression);
    wa.setOrder(tag);  // as the dialect's INDEX ON leaves the new tag in control
}

void ContextCommandHost::reindex() {
    WorkArea& wa = area();
    if (IndexSet* set = wa.table().indexes()) set->reindex();
}

void ContextCommandHost::setOrder(const std::string& tag) {
    WorkArea& wa = area();
    if (!tag.empty() && std::isdigit(static_cast<unsigned char>(tag[0]))) {
        int n = smallNumber(tag, "Número de orden");
        if (n == 0) return wa.setOrder(std::string_view{});
        IndexSet* set = wa.table().indexes();
        std::vector<std::string> names = set ? set->tagNames() : std::vector<std::string>{};
        if (n > static_cast<int>(names.size()))
            throw Error(ErrorCode::NotFound, "No existe el orden " + tag);
        return wa.setOrder(names[n - 1]);
    }
    wa.setOrder(tag);
}

}  // namespace xbase::expr
