#pragma once
// What an expression sees: fields of the current rows, named variables and the registered
// procedures, plus the clock that DATE() and TIME() read. Names are resolved once, when an
// expression is bound, to a slot; evaluation then reads the slot, with no look-up by name.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/value.h"

namespace xbase::expr {

class Environment;

// A procedure of the system registered by name. Stored expressions may call these and nothing
// else; `minArgs`/`maxArgs` are checked when the call is bound (maxArgs < 0: no upper limit).
struct Procedure {
    std::function<Value(std::span<const Value> args, Environment& env)> fn;
    int minArgs = 0;
    int maxArgs = -1;
};

// Procedures by case-insensitive name. The system's shared procedures register here once.
class ProcedureRegistry {
  public:
    void add(std::string_view name, Procedure p);
    const Procedure* find(std::string_view name) const;
    std::vector<std::string> names() const;

  private:
    std::unordered_map<std::string, Procedure> procs_;
};

// Program-wide named values in a case-insensitive map. A name gets a slot the first time it is
// asked for and keeps it; a slot can be undefined (never set, or released), and reading it is then
// an unknown-name error. Slots stay valid as variables are added.
class Variables {
  public:
    int slot(std::string_view name);        // finds or reserves
    int find(std::string_view name) const;  // -1 when never seen
    void set(std::string_view name, Value v);
    void set(int slot, Value v);
    void release(std::string_view name);  // undefined again
    void release(int slot);
    void clear();                      // every variable undefined
    const Value* get(int slot) const;  // null when undefined
    const Value* get(std::string_view name) const;
    bool defined(std::string_view name) const { return get(name) != nullptr; }
    const std::string& name(int slot) const;
    std::vector<std::string> definedNames() const;

  private:
    struct Entry {
        std::string name;
        Value value;
        bool defined = false;
    };
    std::unordered_map<std::string, int> index_;
    std::deque<Entry> entries_;
};

// A point in time for DATE() and TIME(); tests fix it.
struct ClockReading {
    Date date;
    int32_t msec = 0;  // since midnight
};
using Clock = std::function<ClockReading()>;
ClockReading systemClock();

// A reference to a name as written: `name`, `alias.name`, `alias->name` (alias "M" for variables).
struct NameRef {
    std::string_view alias;
    std::string_view name;
};

class Environment {
  public:
    virtual ~Environment() = default;

    // The slot of a name, or nothing when the name can never be one here.
    virtual std::optional<int> resolve(const NameRef& ref) = 0;
    // The value of a slot now; null when the name is not defined at this moment. The value is
    // read at once: the environment may reuse its storage on the next call.
    virtual const Value* value(int slot) = 0;
    // A registered procedure, or null.
    virtual const Procedure* procedure(std::string_view name) const = 0;
    virtual ClockReading now() const { return systemClock(); }
    // Changes whenever a slot resolved before may now mean something else (another table in the
    // current work area, say): a bound expression binds again.
    virtual uint64_t bindingEpoch() const { return 0; }
};

// Variables, procedures and a clock; a base for environments that add fields. Slots >= 0 are
// variables; a subclass keeps negative slots for its fields and answers them in fieldValue().
class BasicEnvironment : public Environment {
  public:
    explicit BasicEnvironment(Variables& vars, const ProcedureRegistry* procs = nullptr,
                              Clock clock = {})
        : vars_(vars), procs_(procs), clock_(std::move(clock)) {}

    std::optional<int> resolve(const NameRef& ref) override;
    const Value* value(int slot) override { return slot >= 0 ? vars_.get(slot) : fieldValue(slot); }
    const Procedure* procedure(std::string_view name) const override {
        return procs_ ? procs_->find(name) : nullptr;
    }
    ClockReading now() const override { return clock_ ? clock_() : systemClock(); }

    Variables& variables() { return vars_; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

  protected:
    // A field of the named alias (empty: the current one) as a negative slot, or nothing.
    virtual std::optional<int> resolveField(std::string_view /*alias*/, std::string_view /*name*/) {
        return std::nullopt;
    }
    virtual const Value* fieldValue(int /*slot*/) { return nullptr; }

  private:
    Variables& vars_;
    const ProcedureRegistry* procs_;
    Clock clock_;
};

// Upper case of a name for case-insensitive maps.
std::string nameKey(std::string_view name);

}  // namespace xbase::expr
