#pragma once
// The compiled form of an expression: a tree of nodes, bound once to an environment and then
// evaluated many times. Internal to the expression language.
//
// A node's result is a Cell: a small value whose text is a view. The view points at the text of
// a literal or at a node's own buffer (a name copies the text it read), which the node reuses on
// every evaluation; so numbers, logicals and dates never allocate, and texts
// allocate only while a buffer grows. A parent reads its children's cells before any of them is
// evaluated again, so the views stay valid for as long as they are read. One compiled expression
// is evaluated by one thread at a time.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr/environment.h"
#include "xbase/expr/error.h"
#include "xbase/value.h"

namespace xbase::expr {

struct Cell {
    ValueType type = ValueType::Null;
    bool b = false;
    double n = 0;
    DateTime t;  // a Date uses t.jdn
    std::string_view s;

    static Cell number(double x) {
        Cell c;
        c.type = ValueType::Numeric;
        c.n = x;
        return c;
    }
    static Cell logical(bool x) {
        Cell c;
        c.type = ValueType::Logical;
        c.b = x;
        return c;
    }
    static Cell text(std::string_view x) {
        Cell c;
        c.type = ValueType::Character;
        c.s = x;
        return c;
    }
    static Cell date(Date d) {
        Cell c;
        c.type = ValueType::Date;
        c.t.jdn = d.jdn;
        return c;
    }
    static Cell dateTime(DateTime d) {
        Cell c;
        c.type = ValueType::DateTime;
        c.t = d;
        return c;
    }
    Date d() const { return Date{t.jdn}; }
};

Cell toCell(const Value& v);
Value toValue(const Cell& c);

// Possible types of a node, one bit per ValueType.
using TypeMask = unsigned;
constexpr TypeMask bit(ValueType t) {
    return 1u << static_cast<unsigned>(t);
}
constexpr TypeMask kNull = bit(ValueType::Null);
constexpr TypeMask kChar = bit(ValueType::Character);
constexpr TypeMask kNum = bit(ValueType::Numeric);
constexpr TypeMask kDate = bit(ValueType::Date);
constexpr TypeMask kDateTime = bit(ValueType::DateTime);
constexpr TypeMask kLogical = bit(ValueType::Logical);
constexpr TypeMask kAny = kNull | kChar | kNum | kDate | kDateTime | kLogical;

// The first non-null type of a mask (for messages), or Null.
inline ValueType firstType(TypeMask m) {
    for (unsigned k = 1; k < 6; ++k)
        if (m & (1u << k)) return static_cast<ValueType>(k);
    return ValueType::Null;
}

// Binding: names and procedures resolved against an environment; `strict` (the check mode)
// also wants every name defined now and operand types that can agree.
struct Binder {
    Environment& env;
    bool strict = false;
};

struct Eval {
    Environment& env;
};

class Node {
  public:
    explicit Node(size_t pos) : pos_(pos) {}
    virtual ~Node() = default;
    virtual Cell eval(Eval& e) = 0;
    // Resolves what the node names and gives the types it may produce.
    virtual TypeMask bind(Binder& b) = 0;
    size_t pos() const { return pos_; }
    // Levels of the tree from here down, kept under kMaxHeight so that evaluation, binding and
    // destruction recurse within a small stack.
    int height() const { return height_; }
    void setHeight(int h) { height_ = h; }

  private:
    size_t pos_;
    int height_ = 1;
};

constexpr int kMaxHeight = 500;

using NodePtr = std::unique_ptr<Node>;

// Parses a whole expression text; throws ExprError(Syntax / NotAllowed).
NodePtr parseExpression(std::string_view text);

enum class Op {
    Neg,
    Plus,
    Not,  // unary
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,  // arithmetic
    Eq,
    ExactEq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Contains,  // relational
    And,
    Or,
};

NodePtr makeLiteral(Value v, size_t pos);
NodePtr makeName(std::string alias, std::string name, size_t pos);
NodePtr makeUnary(Op op, NodePtr operand, size_t pos);
NodePtr makeBinary(Op op, NodePtr left, NodePtr right, size_t pos);

// The result type of an arithmetic or relational operator on two types, or Null when the
// operator does not take them (Null operands give Null).
bool operatorAccepts(Op op, ValueType a, ValueType b, ValueType* result);

// A call of a built-in function or a registered procedure; `args` in order.
NodePtr makeCall(std::string name, std::vector<NodePtr> args, size_t pos);

// Sets a new node's height from its children's; too tall a tree is a syntax error.
NodePtr withHeight(NodePtr node, std::initializer_list<const Node*> children);

[[noreturn]] void fail(ExprErrorCode code, const std::string& message, size_t pos);
// A number as a result; infinity and NaN are a numeric overflow, as the dialect reports them.
Cell finiteNumber(double x, size_t pos);
std::string typeName(ValueType t);

}  // namespace xbase::expr
