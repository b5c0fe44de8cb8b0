// Literals, names and the operators of the expression language.

#include <algorithm>
#include <cmath>

#include "xbase/expr/ast.h"
#include "xbase/expr/value_ops.h"

namespace xbase::expr {

// Builds and evaluates the expression tree's literals, names and operators. The make functions
// create nodes; binding then resolves names to environment slots and works out masks of possible
// result types, raising type errors early in strict mode, and evaluation afterwards passes small
// cells up from the leaves. Text cells are views into storage held by the nodes, so a result must
// be used before its node is evaluated again or destroyed. One table of accepted operand types
// serves both binding and null handling, and has to agree with what evaluation really computes.
// Errors leave as exceptions carrying a source position.
void fail(ExprErrorCode code, const std::string& message, size_t pos) {
    throw ExprError(code, message, pos);
}

std::string typeName(ValueType t) {
    switch (t) {
        case ValueType::Null:
            return "nulo";
        case ValueType::Character:
            return "carácter";
        case ValueType::Numeric:
            return "numérico";
        case ValueType::Date:
            return "fecha";
        case ValueType::DateTime:
            return "fecha y hora";
        case ValueType::Logical:
            return "lógico";
    }
    return "?";
}

// A text cell only views the characters of v, so v has to outlive the cell; the other types are
// carried in the cell itself.
Cell toCell(const Value& v) {
    switch (v.type()) {
        case ValueType::Null:
            return Cell{};
        case ValueType::Character:
            return Cell::text(v.str());
        case ValueType::Numeric:
            return Cell::number(v.num());
        case ValueType::Date:
            return Cell::date(v.date());
        case ValueType::DateTime:
            return Cell::dateTime(v.dateTime());
        case ValueType::Logical:
            return Cell::logical(v.logical());
    }
    return Cell{};
}

// Inverse of toCell. A date is read through d() because its day number sits in t, the field that
// date-times use too.
Value toValue(const Cell& c) {
    switch (c.type) {
        case ValueType::Null:
            return Value();
        case ValueType::Character:
            return Value(c.s);
        case ValueType::Numeric:
            return Value(c.n);
        case ValueType::Date:
            return Value(c.d());
        case ValueType::DateTime:
            return Value(c.t);
        case ValueType::Logical:
            return Value(c.b);
    }
    return Value();
}

// Turns both infinity and NaN into an error, so 1e308 * 10 fails here instead of spreading through
// later arithmetic.
Cell finiteNumber(double x, size_t pos) {
    if (!std::isfinite(x)) fail(ExprErrorCode::InvalidArgument, "Desbordamiento numérico", pos);
    return Cell::number(x);
}

namespace {

constexpr int64_t kMsecPerDay = 86400000;

const char* opSymbol(Op op) {
    switch (op) {
        case Op::Neg:
            return "-";
        case Op::Plus:
            return "+";
        case Op::Not:
            return ".NOT.";
        case Op::Add:
            return "+";
        case Op::Sub:
            return "-";
        case Op::Mul:
            return "*";
        case Op::Div:
            return "/";
        case Op::Mod:
            return "%";
        case Op::Pow:
            return "**";
        case Op::Eq:
            return "=";
        case Op::ExactEq:
            return "==";
        case Op::Ne:
            return "<>";
        case Op::Lt:
            return "<";
        case Op::Gt:
            return ">";
        case Op::Le:
            return "<=";
        case Op::Ge:
            return ">=";
        case Op::Contains:
            return "$";
        case Op::And:
            return ".AND.";
        case Op::Or:
            return ".OR.";
    }
    return "?";
}

// Names both operand types around the operator symbol. Unary operators have a single operand and
// pass its type twice.
[[noreturn]] void mismatch(Op op, ValueType a, ValueType b, size_t pos) {
    fail(ExprErrorCode::TypeMismatch,
         std::string("Tipos de datos incompatibles: ") + typeName(a) + " " + opSymbol(op) + " " +
             typeName(b),
         pos);
}

[[noreturn]] void needLogical(Op op, ValueType t, size_t pos) {
    fail(ExprErrorCode::TypeMismatch,
         std::string("Tipos de datos incompatibles: ") + opSymbol(op) +
             " requiere un valor lógico, no " + typeName(t),
         pos);
}

// Relies on the declaration order of Op: everything from Eq to Contains counts as relational, so
// an operator inserted between them becomes one too.
bool isRelational(Op op) {
    return op >= Op::Eq && op <= Op::Contains;
}

// The calendar the dialect knows: 1 January 0001 to 31 December 9999.
const int32_t kFirstDay = Date::fromYmd(1, 1, 1).jdn;
const int32_t kLastDay = Date::fromYmd(9999, 12, 31).jdn;

[[noreturn]] void outOfCalendar(size_t pos) {
    fail(ExprErrorCode::InvalidArgument, "Fecha fuera de rango", pos);
}

// A date moved by whole days; outside the calendar is an error, never a wrapped day number.
Date addDays(Date d, double days, size_t pos) {
    // Fractions of a day are dropped toward zero: 1.9 moves one day forward, -1.9 one day back.
    // Callers deal with empty dates first, since this function doesn't test for them.
    double j = static_cast<double>(d.jdn) + std::trunc(days);
    // The check runs on the double, before narrowing, because converting an out-of-range double to
    // int32_t is undefined. Written as a negated "inside" test, it also rejects NaN.
    if (!(j >= kFirstDay && j <= kLastDay)) outOfCalendar(pos);
    return Date{static_cast<int32_t>(j)};
}

// An empty date-time stays empty whatever is added. Otherwise seconds are rounded to whole
// milliseconds, so 1.2346 adds 1235.
DateTime addMsec(DateTime t, double seconds, size_t pos) {
    if (t.empty()) return t;
    // Whole calendar in milliseconds stays far below 2^53: the sum is exact in a double.
    double total = static_cast<double>(t.jdn) * kMsecPerDay + t.msec + std::round(seconds * 1000);
    // The upper bound is exclusive and lies at the start of the day after kLastDay, which keeps
    // every millisecond of the last day valid.
    if (!(total >= static_cast<double>(kFirstDay) * kMsecPerDay &&
          total < (static_cast<double>(kLastDay) + 1) * kMsecPerDay))
        outOfCalendar(pos);
    // Splitting the total carries over midnight: 23:59:59 on day D is msec 86399000, and 2 seconds
    // more give 86401000, hence day D + 1 with msec 1000.
    auto ms = static_cast<int64_t>(total);
    DateTime r;
    r.jdn = static_cast<int32_t>(ms / kMsecPerDay);
    r.msec = static_cast<int32_t>(ms % kMsecPerDay);
    return r;
}

// Subtracts in whole 64-bit milliseconds and converts to seconds only at the end, so a.msec = 1500
// against midnight of the same day gives 1.5. If either side is empty the difference is 0.
double diffSeconds(DateTime a, DateTime b) {
    if (a.empty() || b.empty()) return 0;
    int64_t x = static_cast<int64_t>(a.jdn) * kMsecPerDay + a.msec;
    int64_t y = static_cast<int64_t>(b.jdn) * kMsecPerDay + b.msec;
    return static_cast<double>(x - y) / 1000.0;
}

// Lets a date be compared with a date-time by treating it as midnight of its day.
DateTime asDateTime(const Cell& c) {
    if (c.type == ValueType::Date) return DateTime{c.t.jdn, 0};
    return c.t;
}

class LiteralNode : public Node {
  public:
    // cell_ is built once from value_ and may view its text, so value_ must be declared before
    // cell_ and stay unchanged for the node's lifetime.
    LiteralNode(Value v, size_t pos) : Node(pos), value_(std::move(v)), cell_(toCell(value_)) {}
    Cell eval(Eval&) override { return cell_; }
    TypeMask bind(Binder&) override { return bit(value_.type()); }

  private:
    Value value_;
    Cell cell_;
};

// Works in two steps: bind turns the name into slot_, and eval reads through that slot. Evaluating
// before a successful bind would read slot 0, whatever variable that is.
class NameNode : public Node {
  public:
    NameNode(std::string alias, std::string name, size_t pos)
        : Node(pos), alias_(std::move(alias)), name_(std::move(name)) {}

    // A text is copied into the node: an environment may reuse the storage of a value it gave
    // (a field read twice in one expression), and the copy keeps each read's view valid.
    Cell eval(Eval& e) override {
        const Value* v = e.env.value(slot_);
        // A slot that resolved during bind can still have no value at evaluation time; that is
        // reported like an unknown name.
        if (!v) undefined();
        // An infinity or NaN stored in a variable is stopped here, before any operator sees it.
        if (v->isNumeric()) return finiteNumber(v->num(), pos());
        if (!v->isCharacter()) return toCell(*v);
        buf_.assign(v->str());
        return Cell::text(buf_);
    }

    TypeMask bind(Binder& b) override {
        auto s = b.env.resolve(NameRef{alias_, name_});
        if (!s) undefined();
        slot_ = *s;
        // Outside strict mode the current value isn't consulted, so the type stays open.
        if (!b.strict) return kAny;
        const Value* v = b.env.value(slot_);
        if (!v) undefined();
        // A null value says nothing about the type the variable may hold later, so it must not
        // narrow the mask.
        return v->isNull() ? kAny : bit(v->type());
    }

  private:
    [[noreturn]] void undefined() const {
        std::string full = alias_.empty() ? name_ : alias_ + "." + name_;
        fail(ExprErrorCode::UnknownName, "Variable no definida: " + full, pos());
    }

    std::string alias_;
    std::string name_;
    int slot_ = 0;
    std::string buf_;
};

class UnaryNode : public Node {
  public:
    UnaryNode(Op op, NodePtr operand, size_t pos)
        : Node(pos), op_(op), operand_(std::move(operand)) {}

    Cell eval(Eval& e) override {
        Cell c = operand_->eval(e);
        // Null passes through every unary operator before the type check, so .NOT. .NULL. is null
        // rather than an error.
        if (c.type == ValueType::Null) return c;
        if (op_ == Op::Not) {
            if (c.type != ValueType::Logical) needLogical(op_, c.type, pos());
            return Cell::logical(!c.b);
        }
        if (c.type != ValueType::Numeric) mismatch(op_, c.type, c.type, pos());
        return Cell::number(op_ == Op::Neg ? -c.n : c.n);
    }

    TypeMask bind(Binder& b) override {
        TypeMask m = operand_->bind(b);
        TypeMask want = op_ == Op::Not ? kLogical : kNum;
        // Fails only when no possible operand type fits. A mask of character and numeric passes
        // under negation, and eval then checks the real value.
        if (b.strict && !(m & (want | kNull))) {
            ValueType t = firstType(m);
            if (op_ == Op::Not) needLogical(op_, t, pos());
            mismatch(op_, t, t, pos());
        }
        // Assumes the operand turns out valid: the result has the operator's own type, or is null
        // if the operand can be null.
        return want | (m & kNull);
    }

  private:
    Op op_;
    NodePtr operand_;
};

class LogicalNode : public Node {
  public:
    LogicalNode(Op op, NodePtr l, NodePtr r, size_t pos)
        : Node(pos), op_(op), left_(std::move(l)), right_(std::move(r)) {}

    // Short-circuit, with .NULL. as "unknown": .F. .AND. .NULL. is .F., .T. .OR. .NULL. is .T.
    Cell eval(Eval& e) override {
        bool decisive = op_ == Op::Or;  // the value that ends the evaluation
        Cell l = left_->eval(e);
        if (l.type == ValueType::Logical) {
            // Returning here leaves the right side unevaluated, so its errors don't surface: .F.
            // .AND. 1/0 is .F.
            if (l.b == decisive) return l;
        } else if (l.type != ValueType::Null) {
            // The error points at the offending operand, not at the operator.
            needLogical(op_, l.type, left_->pos());
        }
        // Reached with a null left side as well, because the right can still decide: .NULL. .AND.
        // .F. is .F.
        Cell r = right_->eval(e);
        if (r.type == ValueType::Logical) {
            if (r.b == decisive) return r;
        } else if (r.type != ValueType::Null) {
            needLogical(op_, r.type, right_->pos());
        }
        if (l.type == ValueType::Null || r.type == ValueType::Null) return Cell{};
        // Neither side was decisive or null, so both hold the opposite value: two .T. under .AND.
        // give .T., two .F. under .OR. give .F.
        return Cell::logical(!decisive);
    }

    TypeMask bind(Binder& b) override {
        // Both sides are bound even though eval may skip the right one; names there need their
        // slots, and strict mode finds type errors that short-circuiting would hide.
        TypeMask lm = left_->bind(b);
        TypeMask rm = right_->bind(b);
        if (b.strict) {
            if (!(lm & (kLogical | kNull))) needLogical(op_, firstType(lm), left_->pos());
            if (!(rm & (kLogical | kNull))) needLogical(op_, firstType(rm), right_->pos());
        }
        return kLogical | ((lm | rm) & kNull);
    }

  private:
    Op op_;
    NodePtr left_;
    NodePtr right_;
};

class BinaryNode : public Node {
  public:
    BinaryNode(Op op, NodePtr l, NodePtr r, size_t pos)
        : Node(pos), op_(op), left_(std::move(l)), right_(std::move(r)) {}

    // Evaluates both operands, left first, then sends number pairs to numbers, nulls to the type
    // table, comparisons to relate and the rest to other. The later helpers therefore never
    // receive a null or two numbers.
    Cell eval(Eval& e) override {
        Cell l = left_->eval(e);
        Cell r = right_->eval(e);
        if (l.type == ValueType::Numeric && r.type == ValueType::Numeric) return numbers(l.n, r.n);
        if (l.type == ValueType::Null || r.type == ValueType::Null) {
            if (l.type == r.type) return Cell{};
            ValueType t;
            // A lone null borrows the other operand's type for this test: .NULL. * 5 is checked as
            // numeric times numeric and yields null, while .NULL. * 'a' is a mismatch.
            if (!operatorAccepts(op_, l.type == ValueType::Null ? r.type : l.type,
                                 r.type == ValueType::Null ? l.type : r.type, &t))
                mismatch(op_, l.type, r.type, pos());
            return Cell{};
        }
        if (isRelational(op_)) return Cell::logical(relate(l, r));
        return other(l, r);
    }

    // Tries every pair of possible operand types and collects the results of the accepted ones.
    // For {character, date} + {numeric}, only date + numeric passes, so the mask is date.
    TypeMask bind(Binder& b) override {
        TypeMask lm = left_->bind(b);
        TypeMask rm = right_->bind(b);
        TypeMask out = (lm | rm) & kNull;
        bool any = false;
        ValueType badL = ValueType::Null, badR = ValueType::Null;
        // Indexes 1 to 5 are the non-null types, which ties this loop to the numbering of
        // ValueType; null was already put into out above.
        for (int i = 1; i < 6; ++i) {
            if (!(lm & (1u << i))) continue;
            for (int j = 1; j < 6; ++j) {
                if (!(rm & (1u << j))) continue;
                ValueType t;
                if (operatorAccepts(op_, static_cast<ValueType>(i), static_cast<ValueType>(j),
                                    &t)) {
                    out |= bit(t);
                    any = true;
                } else {
                    badL = static_cast<ValueType>(i);
                    badR = static_cast<ValueType>(j);
                }
            }
        }
        // An operand that can only be null has no type to object to, so strict mode raises an
        // error only when both sides have real types and no pair works.
        bool bothTyped = (lm & ~kNull) && (rm & ~kNull);
        if (b.strict && bothTyped && !any) mismatch(op_, badL, badR, pos());
        // The mask is empty when no pair was accepted and neither side can be null; kAny then
        // leaves the verdict to eval.
        return out ? out : kAny;
    }

  private:
    Cell numbers(double a, double b) {
        switch (op_) {
            case Op::Add:
                return finiteNumber(a + b, pos());
            case Op::Sub:
                return finiteNumber(a - b, pos());
            case Op::Mul:
                return finiteNumber(a * b, pos());
            case Op::Div:
                // Tested before dividing so that the user gets the division error; otherwise the
                // infinity or NaN would be reported as overflow.
                if (b == 0) fail(ExprErrorCode::DivisionByZero, "División por cero", pos());
                return finiteNumber(a / b, pos());
            case Op::Mod:
                if (b == 0) fail(ExprErrorCode::DivisionByZero, "División por cero", pos());
                return Cell::number(modulus(a, b));
            case Op::Pow:
                // Powers without a finite real result, such as 0 ** -1 or (-8) ** 0.5, end as the
                // overflow error.
                return finiteNumber(std::pow(a, b), pos());
            case Op::Eq:
            case Op::ExactEq:
                return Cell::logical(a == b);
            case Op::Ne:
                return Cell::logical(a != b);
            case Op::Lt:
                return Cell::logical(a < b);
            case Op::Gt:
                return Cell::logical(a > b);
            case Op::Le:
                return Cell::logical(a <= b);
            case Op::Ge:
                return Cell::logical(a >= b);
            // Contains has no numeric meaning, so 5 $ 15 ends here.
            default:
                mismatch(op_, ValueType::Numeric, ValueType::Numeric, pos());
        }
    }

    // Text pairs answer equality and containment directly. Ordering of text, and all comparisons
    // of logicals and dates, reduce to the sign of cmp, which the last switch interprets.
    bool relate(const Cell& l, const Cell& r) {
        int cmp = 0;
        bool eq = false;
        if (l.type == ValueType::Character && r.type == ValueType::Character) {
            switch (op_) {
                case Op::Eq:
                    return looseEquals(l.s, r.s);
                case Op::Ne:
                    return !looseEquals(l.s, r.s);
                case Op::ExactEq:
                    return l.s == r.s;
                case Op::Contains:
                    // Looks for the left text inside the right one. The emptiness test is needed
                    // because find would report an empty string at position 0, making it contained
                    // in everything.
                    return !l.s.empty() && r.s.find(l.s) != std::string_view::npos;
                default:
                    cmp = compareLoose(l.s, r.s);
                    break;
            }
            eq = cmp == 0;
        } else if (op_ == Op::Contains) {
            // Must come before the logical and date branches: they would accept the operands and
            // the final switch would quietly answer false instead of raising an error.
            mismatch(op_, l.type, r.type, pos());
        } else if (l.type == ValueType::Logical && r.type == ValueType::Logical) {
            // Orders .F. before .T., as 0 - 1 is negative.
            cmp = static_cast<int>(l.b) - static_cast<int>(r.b);
            eq = cmp == 0;
        } else if ((l.type == ValueType::Date || l.type == ValueType::DateTime) &&
                   (r.type == ValueType::Date || r.type == ValueType::DateTime)) {
            DateTime a = asDateTime(l), b = asDateTime(r);
            cmp = a < b ? -1 : a > b ? 1 : 0;
            eq = cmp == 0;
        } else {
            mismatch(op_, l.type, r.type, pos());
        }
        switch (op_) {
            case Op::Eq:
            case Op::ExactEq:
                return eq;
            case Op::Ne:
                return !eq;
            case Op::Lt:
                return cmp < 0;
            case Op::Gt:
                return cmp > 0;
            case Op::Le:
                return cmp <= 0;
            case Op::Ge:
                return cmp >= 0;
            default:
                return false;
        }
    }

    Cell other(const Cell& l, const Cell& r) {
        ValueType lt = l.type, rt = r.type;
        if (lt == ValueType::Character && rt == ValueType::Character &&
            (op_ == Op::Add || op_ == Op::Sub)) {
            // Checked before anything is copied; a result of exactly kMaxTextBytes is still
            // allowed. Both operators produce the same length, so one test covers them.
            if (l.s.size() + r.s.size() > kMaxTextBytes)
                fail(ExprErrorCode::InvalidArgument, "Cadena demasiado larga", pos());
            if (op_ == Op::Add) {
                buf_.assign(l.s);
                buf_.append(r.s);
                return Cell::text(buf_);
            }
            if (op_ == Op::Sub) {
                // The left operand's trailing blanks move to the end of the result.
                size_t end = l.s.find_last_not_of(' ');
                // An all-blank left operand gives end = 0, so all its blanks move. For 'ab  ' -
                // 'cd', end is 2 and the result is 'abcd  ', six bytes like the inputs together.
                end = end == std::string_view::npos ? 0 : end + 1;
                buf_.assign(l.s.substr(0, end));
                buf_.append(r.s);
                buf_.append(l.s.size() - end, ' ');
                return Cell::text(buf_);
            }
        }
        if (lt == ValueType::Date && rt == ValueType::Numeric &&
            (op_ == Op::Add || op_ == Op::Sub)) {
            // An empty date absorbs the arithmetic and stays empty; addDays would treat its day
            // number as a real one.
            if (l.d().empty()) return l;
            return Cell::date(addDays(l.d(), op_ == Op::Add ? r.n : -r.n, pos()));
        }
        // Only addition works with the number first; 5 - date falls through to the mismatch.
        if (lt == ValueType::Numeric && rt == ValueType::Date && op_ == Op::Add) {
            if (r.d().empty()) return r;
            return Cell::date(addDays(r.d(), l.n, pos()));
        }
        if (lt == ValueType::Date && rt == ValueType::Date && op_ == Op::Sub) {
            // Without a day on both sides there is no distance to measure, so the result is 0
            // rather than an error.
            if (l.d().empty() || r.d().empty()) return Cell::number(0);
            return Cell::number(static_cast<double>(l.t.jdn - r.t.jdn));
        }
        if (lt == ValueType::DateTime && rt == ValueType::Numeric &&
            (op_ == Op::Add || op_ == Op::Sub))
            return Cell::dateTime(addMsec(l.t, op_ == Op::Add ? r.n : -r.n, pos()));
        if (lt == ValueType::Numeric && rt == ValueType::DateTime && op_ == Op::Add)
            return Cell::dateTime(addMsec(r.t, l.n, pos()));
        if (lt == ValueType::DateTime && rt == ValueType::DateTime && op_ == Op::Sub)
            return Cell::number(diffSeconds(l.t, r.t));
        // Whatever no branch took ends here, including a date minus a date-time: subtraction needs
        // both sides of the same type.
        mismatch(op_, lt, rt, pos());
    }

    Op op_;
    NodePtr left_;
    NodePtr right_;
    // Holds the text made by + and -. The returned cell views it, so the next evaluation of this
    // node overwrites the earlier result.
    std::string buf_;
};

}  // namespace

// States which operand types an operator takes and, through result, the type it gives. Read result
// only when the function returns true, as it may be written before a refusal. A change here needs
// the matching change in BinaryNode's evaluation, or strict binding will reject working
// expressions or let failing ones through.
bool operatorAccepts(Op op, ValueType a, ValueType b, ValueType* result) {
    using T = ValueType;
    auto dated = [](T t) { return t == T::Date || t == T::DateTime; };
    if (isRelational(op)) {
        *result = T::Logical;
        if (op == Op::Contains) return a == T::Character && b == T::Character;
        // Types must match, except that dates and date-times compare with each other.
        return a == b || (dated(a) && dated(b));
    }
    if (a == T::Numeric && b == T::Numeric) {
        *result = T::Numeric;
        // Another dependence on enum order: Add to Pow must stay contiguous.
        return op >= Op::Add && op <= Op::Pow;
    }
    if (op == Op::Add || op == Op::Sub) {
        // The comma expression stores the result type and then returns true; the next three lines
        // use the same form.
        if (a == T::Character && b == T::Character) return *result = T::Character, true;
        if (dated(a) && b == T::Numeric) return *result = a, true;
        if (op == Op::Add && a == T::Numeric && dated(b)) return *result = b, true;
        if (op == Op::Sub && a == b && dated(a)) return *result = T::Numeric, true;
    }
    return false;
}

NodePtr makeLiteral(Value v, size_t pos) {
    return std::make_unique<LiteralNode>(std::move(v), pos);
}

NodePtr makeName(std::string alias, std::string name, size_t pos) {
    return std::make_unique<NameNode>(std::move(alias), std::move(name), pos);
}

// Sets the node one level above its tallest child, so children of heights 3 and 5 give 6. Since
// bind and eval recurse into the operands, this limit also bounds their stack depth, and exceeding
// it is reported as a syntax error.
NodePtr withHeight(NodePtr node, std::initializer_list<const Node*> children) {
    int h = 0;
    for (const Node* c : children) h = std::max(h, c->height());
    if (h + 1 > kMaxHeight)
        fail(ExprErrorCode::Syntax, "Error de sintaxis: la expresión está demasiado anidada",
             node->pos());
    node->setHeight(h + 1);
    return node;
}

NodePtr makeUnary(Op op, NodePtr operand, size_t pos) {
    // Taken before the move, which leaves operand null. The node itself doesn't relocate when its
    // owner changes, so the pointer remains valid for reading the height.
    const Node* o = operand.get();
    return withHeight(std::make_unique<UnaryNode>(op, std::move(operand), pos), {o});
}

NodePtr makeBinary(Op op, NodePtr left, NodePtr right, size_t pos) {
    const Node* l = left.get();
    const Node* r = right.get();
    // The logical operators need their own node because BinaryNode evaluates both sides and could
    // not short-circuit.
    if (op == Op::And || op == Op::Or)
        return withHeight(std::make_unique<LogicalNode>(op, std::move(left), std::move(right), pos),
                          {l, r});
    return withHeight(std::make_unique<BinaryNode>(op, std::move(left), std::move(right), pos),
                      {l, r});
}

}  // namespace xbase::expr
