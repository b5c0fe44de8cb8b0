// The built-in functions and the calls of registered procedures.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "xbase/codepage.h"
#include "xbase/expr/ast.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/value_ops.h"

namespace xbase::expr {
namespace {

class CallNode;
using Impl = Cell (*)(CallNode&, Eval&);

// `types`: the accepted types of each argument, space-separated (C N D T L, * for any); the last
// group repeats. `result`: a type letter, or 'I' (the branches of IIF), 'S' (the first
// argument's type), '*' (any). `lazy`: the function evaluates its own arguments. `nulls`: the
// function takes .NULL. arguments itself (otherwise a .NULL. argument gives .NULL.).
struct Builtin {
    const char* name;
    int minArgs;
    int maxArgs;  // -1: no limit
    const char* types;
    char result;
    Impl fn;
    bool lazy = false;
    bool nulls = false;
};

TypeMask maskOf(std::string_view letters) {
    TypeMask m = 0;
    for (char c : letters) {
        switch (c) {
            case 'C':
                m |= kChar;
                break;
            case 'N':
                m |= kNum;
                break;
            case 'D':
                m |= kDate;
                break;
            case 'T':
                m |= kDateTime;
                break;
            case 'L':
                m |= kLogical;
                break;
            case '*':
                m |= kAny;
                break;
            default:
                break;
        }
    }
    return m | kNull;
}

const Builtin* findBuiltin(std::string_view upperName, bool abbreviated);

class CallNode : public Node {
  public:
    CallNode(std::string name, std::vector<NodePtr> args, size_t pos)
        : Node(pos), name_(nameKey(name)), args_(std::move(args)), vals_(args_.size()) {
        exact_ = findBuiltin(name_, false);
        if (exact_) masks_ = argumentMasks(exact_);
        fn_ = exact_;
    }

    Cell eval(Eval& e) override {
        if (fn_) {
            if (fn_->lazy) return fn_->fn(*this, e);
            bool sawNull = false;
            for (size_t i = 0; i < args_.size(); ++i) {
                vals_[i] = args_[i]->eval(e);
                if (vals_[i].type == ValueType::Null) {
                    sawNull = true;
                } else if (!(masks_[i] & bit(vals_[i].type))) {
                    mismatch(i, vals_[i].type);
                }
            }
            if (sawNull && !fn_->nulls) return Cell{};
            return finite(fn_->fn(*this, e));
        }
        procArgs_.clear();
        for (auto& a : args_) procArgs_.push_back(toValue(a->eval(e)));
        procResult_ = proc_->fn(procArgs_, e.env);
        return finite(toCell(procResult_));
    }

    TypeMask bind(Binder& b) override {
        if (!exact_) {
            // Resolved anew on every bind, and kept only once it is known to fit: a call that
            // failed to bind stays unbound, so evaluating it again binds (and fails) again.
            fn_ = nullptr;
            proc_ = nullptr;
            masks_.clear();
            if (const Procedure* p = b.env.procedure(name_)) {
                checkCount(p->minArgs, p->maxArgs);
                masks_.assign(args_.size(), kAny);
                proc_ = p;
            } else {
                const Builtin* f = findBuiltin(name_, true);
                if (!f)
                    fail(ExprErrorCode::UnknownFunction, "Función no definida: " + name_, pos());
                masks_ = argumentMasks(f);
                fn_ = f;
            }
        }
        std::vector<TypeMask> got;
        for (size_t i = 0; i < args_.size(); ++i) {
            got.push_back(args_[i]->bind(b));
            if (fn_ && b.strict && !(got[i] & masks_[i])) mismatch(i, firstType(got[i]));
        }
        if (!fn_) return kAny;
        switch (fn_->result) {
            case 'I':
                return got[1] | got[2];
            case 'S':
                return got[0];
            case '*':
                return kAny;
            default:
                return maskOf(std::string_view(&fn_->result, 1));
        }
    }

    // For the functions themselves.
    Cell arg(Eval& e, size_t i) { return args_[i]->eval(e); }
    const Cell& val(size_t i) const { return vals_[i]; }
    size_t count() const { return args_.size(); }
    bool has(size_t i) const { return i < args_.size(); }
    std::string& buf() { return buf_; }
    Cell text(std::string s) {
        buf_ = std::move(s);
        return Cell::text(buf_);
    }
    const std::string& name() const { return name_; }
    [[noreturn]] void invalid(const std::string& why) const {
        fail(ExprErrorCode::InvalidArgument, "Argumento no válido en " + name_ + "(): " + why,
             pos());
    }
    [[noreturn]] void mismatch(size_t i, ValueType t) const {
        fail(ExprErrorCode::TypeMismatch,
             "Tipos de datos incompatibles: el argumento " + std::to_string(i + 1) + " de " +
                 name_ + "() no puede ser " + typeName(t),
             args_[i]->pos());
    }

  private:
    Cell finite(Cell c) const {
        if (c.type == ValueType::Numeric) return finiteNumber(c.n, pos());
        return c;
    }

    void checkCount(int minArgs, int maxArgs) const {
        int n = static_cast<int>(args_.size());
        if (n < minArgs || (maxArgs >= 0 && n > maxArgs))
            fail(ExprErrorCode::ArgumentCount, "Número de argumentos no válido en " + name_ + "()",
                 pos());
    }

    // The accepted types of each argument of a call of `f`; a wrong count throws.
    std::vector<TypeMask> argumentMasks(const Builtin* f) const {
        checkCount(f->minArgs, f->maxArgs);
        std::vector<TypeMask> masks;
        std::vector<TypeMask> groups;
        std::string_view t = f->types;
        while (!t.empty()) {
            size_t sp = t.find(' ');
            groups.push_back(maskOf(t.substr(0, sp)));
            t = sp == std::string_view::npos ? std::string_view{} : t.substr(sp + 1);
        }
        for (size_t i = 0; i < args_.size(); ++i)
            masks.push_back(groups.empty() ? kAny : groups[std::min(i, groups.size() - 1)]);
        return masks;
    }

    std::string name_;
    std::vector<NodePtr> args_;
    std::vector<Cell> vals_;
    std::vector<TypeMask> masks_;
    const Builtin* exact_ = nullptr;  // a built-in named in full: known at parse time
    const Builtin* fn_ = nullptr;
    const Procedure* proc_ = nullptr;
    std::vector<Value> procArgs_;
    Value procResult_;
    std::string buf_;
};

// ---- helpers

int intArg(const CallNode& c, size_t i) {
    double x = c.val(i).n;
    if (x > 1e9) return 1000000000;
    if (x < -1e9) return -1000000000;
    return static_cast<int>(std::trunc(x));
}

std::string_view trimLeft(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string_view{} : s.substr(b);
}
std::string_view trimRight(std::string_view s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

// Three-way comparison of two values of one type, for MAX, MIN and BETWEEN.
int compareCells(const Cell& a, const Cell& b, bool loose) {
    switch (a.type) {
        case ValueType::Character:
            return loose ? compareLoose(a.s, b.s) : compareText(a.s, b.s);
        case ValueType::Numeric:
            return a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
        case ValueType::Logical:
            return static_cast<int>(a.b) - static_cast<int>(b.b);
        default: {
            DateTime x = a.type == ValueType::Date ? DateTime{a.t.jdn, 0} : a.t;
            DateTime y = b.type == ValueType::Date ? DateTime{b.t.jdn, 0} : b.t;
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
}

bool sameKind(ValueType a, ValueType b) {
    auto dated = [](ValueType t) { return t == ValueType::Date || t == ValueType::DateTime; };
    return a == b || (dated(a) && dated(b));
}

Date cellDate(const Cell& c) {
    return Date{c.t.jdn};
}

std::string cellText(const Cell& c) {
    if (c.type == ValueType::Character) return std::string(c.s);
    return displayText(toValue(c));
}

// 1-based character position of the n-th occurrence of `needle`, 0 when none.
double findNth(std::string_view needle, std::string_view hay, int nth, bool fromRight) {
    if (needle.empty() || nth < 1) return 0;
    size_t at = fromRight ? hay.size() : 0;
    for (int k = 0; k < nth; ++k) {
        size_t p;
        if (fromRight) {
            if (at < needle.size()) return 0;
            p = hay.rfind(needle, at - needle.size());
        } else {
            p = hay.find(needle, at);
        }
        if (p == std::string_view::npos) return 0;
        if (k + 1 == nth) return static_cast<double>(charCount(hay.substr(0, p)) + 1);
        at = fromRight ? p : p + needle.size();
    }
    return 0;
}

// ---- TRANSFORM

std::string transformNumber(double x, std::string_view codes, std::string_view pic) {
    bool zeroBlank = codes.find('Z') != std::string_view::npos;
    bool left = codes.find('B') != std::string_view::npos;
    bool parens = codes.find('(') != std::string_view::npos;
    bool zeros = codes.find('L') != std::string_view::npos;
    std::string out;
    if (pic.empty()) {
        out = displayText(Value(x));
        if (zeroBlank && x == 0) out.assign(out.size(), ' ');
    } else {
        size_t point = pic.find('.');
        int decimals = 0;
        if (point != std::string_view::npos)
            for (char c : pic.substr(point + 1))
                if (c == '9' || c == '#') ++decimals;
        std::string digits = formatFixed(std::fabs(x), decimals);
        bool negative = x < 0 && roundHalfAway(x, decimals) != 0;
        std::string intPart = digits.substr(0, digits.find('.'));
        std::string frac = decimals > 0 ? digits.substr(digits.find('.') + 1) : std::string();
        size_t intEnd = point == std::string_view::npos ? pic.size() : point;
        out.assign(pic);
        int next = static_cast<int>(intPart.size()) - 1;
        int lastDigitPos = -1;
        bool overflow = false;
        for (int k = static_cast<int>(intEnd) - 1; k >= 0; --k) {
            char p = pic[k];
            if (p == '9' || p == '#' || p == '*' || p == '$') {
                if (next >= 0) {
                    out[k] = intPart[next--];
                    lastDigitPos = k;
                } else {
                    out[k] = zeros ? '0' : p == '*' ? '*' : ' ';
                }
            } else if (p == ',') {
                out[k] = next >= 0 ? ',' : (zeros ? '0' : ' ');
            }
        }
        if (next >= 0) overflow = true;
        if (negative && !parens) {
            int k = lastDigitPos - 1;
            while (k >= 0 && pic[k] != '9' && pic[k] != '#' && pic[k] != ',' && pic[k] != '*' &&
                   pic[k] != '$')
                --k;
            if (k < 0 || zeros)
                overflow = true;
            else
                out[k] = '-';
        }
        size_t f = 0;
        for (size_t k = intEnd; k < pic.size(); ++k) {
            char p = pic[k];
            if ((p == '9' || p == '#') && k > intEnd) out[k] = f < frac.size() ? frac[f++] : '0';
        }
        if (overflow) {
            for (size_t k = 0; k < out.size(); ++k)
                if (pic[k] != '.') out[k] = '*';
        }
        if (zeroBlank && x == 0) out.assign(out.size(), ' ');
    }
    if (parens && x < 0 && !out.empty()) {
        size_t b = out.find_first_not_of(' ');
        std::string body = out.substr(b == std::string::npos ? 0 : b);
        if (body[0] == '-') body.erase(0, 1);
        out = "(" + body + ")";
    }
    if (left) {
        std::string_view t = trimLeft(out);
        out = std::string(t) + std::string(out.size() - t.size(), ' ');
    }
    return out;
}

std::string transformText(std::string_view s, std::string_view codes, std::string_view pic) {
    bool upper = codes.find('!') != std::string_view::npos;
    bool mask = codes.find('R') != std::string_view::npos;
    std::string out;
    if (pic.empty()) {
        out = std::string(s);
    } else {
        size_t i = 0;
        for (char p : pic) {
            bool slot = p == '9' || p == '#' || p == 'X' || p == 'A' || p == 'N' || p == '!' ||
                        p == 'x' || p == 'a' || p == 'n';
            if (i >= s.size() && mask) break;
            if (slot || !mask) {
                if (i < s.size()) {
                    size_t j = i;
                    decodeUtf8(s, j);
                    std::string ch(s.substr(i, j - i));
                    i = j;
                    out += slot ? (p == '!' ? upperText(ch) : ch) : std::string(1, p);
                } else {
                    out.push_back(slot ? ' ' : p);
                }
            } else {
                out.push_back(p);
            }
        }
    }
    if (codes.find('T') != std::string_view::npos) out = std::string(trimRight(trimLeft(out)));
    return upper ? upperText(out) : out;
}

// ---- the functions

Cell fIif(CallNode& c, Eval& e) {
    Cell cond = c.arg(e, 0);
    if (cond.type != ValueType::Logical && cond.type != ValueType::Null) c.mismatch(0, cond.type);
    return c.arg(e, cond.type == ValueType::Logical && cond.b ? 1 : 2);
}

Cell fEmpty(CallNode& c, Eval&) {
    const Cell& v = c.val(0);
    switch (v.type) {
        case ValueType::Null:
            return Cell::logical(false);
        case ValueType::Character:
            return Cell::logical(v.s.find_first_not_of(" \t\r\n") == std::string_view::npos);
        case ValueType::Numeric:
            return Cell::logical(v.n == 0);
        case ValueType::Logical:
            return Cell::logical(!v.b);
        default:
            return Cell::logical(v.t.jdn == 0);
    }
}

Cell fBetween(CallNode& c, Eval&) {
    const Cell &x = c.val(0), &lo = c.val(1), &hi = c.val(2);
    if (!sameKind(x.type, lo.type)) c.mismatch(1, lo.type);
    if (!sameKind(x.type, hi.type)) c.mismatch(2, hi.type);
    return Cell::logical(compareCells(x, lo, true) >= 0 && compareCells(x, hi, true) <= 0);
}

Cell fInlist(CallNode& c, Eval&) {
    const Cell& x = c.val(0);
    for (size_t i = 1; i < c.count(); ++i) {
        const Cell& y = c.val(i);
        if (!sameKind(x.type, y.type)) c.mismatch(i, y.type);
        bool eq =
            x.type == ValueType::Character ? looseEquals(x.s, y.s) : compareCells(x, y, true) == 0;
        if (eq) return Cell::logical(true);
    }
    return Cell::logical(false);
}

Cell extreme(CallNode& c, bool wantMax) {
    size_t best = 0;
    for (size_t i = 1; i < c.count(); ++i) {
        if (!sameKind(c.val(0).type, c.val(i).type)) c.mismatch(i, c.val(i).type);
        int cmp = compareCells(c.val(i), c.val(best), false);
        if (wantMax ? cmp > 0 : cmp < 0) best = i;
    }
    return c.val(best);
}
Cell fMax(CallNode& c, Eval&) {
    return extreme(c, true);
}
Cell fMin(CallNode& c, Eval&) {
    return extreme(c, false);
}

Cell fAbs(CallNode& c, Eval&) {
    return Cell::number(std::fabs(c.val(0).n));
}
Cell fInt(CallNode& c, Eval&) {
    return Cell::number(std::trunc(c.val(0).n));
}
Cell fCeiling(CallNode& c, Eval&) {
    return Cell::number(std::ceil(c.val(0).n));
}
Cell fFloor(CallNode& c, Eval&) {
    return Cell::number(std::floor(c.val(0).n));
}
Cell fRound(CallNode& c, Eval&) {
    // A double has no decimal digits beyond 10^±400: more decimals round to the value itself
    // (or to 0), and are not spelled out digit by digit.
    return Cell::number(roundHalfAway(c.val(0).n, std::clamp(intArg(c, 1), -400, 400)));
}
Cell fMod(CallNode& c, Eval&) {
    double a = c.val(0).n, b = c.val(1).n;
    if (b == 0) fail(ExprErrorCode::DivisionByZero, "División por cero en MOD()", c.pos());
    return Cell::number(modulus(a, b));
}
Cell fVal(CallNode& c, Eval&) {
    return Cell::number(valNumber(c.val(0).s));
}
Cell fStr(CallNode& c, Eval&) {
    int len = c.has(1) ? intArg(c, 1) : 10;
    int dec = c.has(2) ? intArg(c, 2) : 0;
    return c.text(strNumber(c.val(0).n, len, dec));
}

Cell fTransform(CallNode& c, Eval&) {
    std::string_view pic = c.has(1) ? c.val(1).s : std::string_view{};
    std::string codes;
    if (!pic.empty() && pic[0] == '@') {
        size_t sp = pic.find(' ');
        for (char ch : pic.substr(1, sp == std::string_view::npos ? pic.npos : sp - 1))
            codes.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        pic = sp == std::string_view::npos ? std::string_view{} : pic.substr(sp + 1);
    }
    const Cell& v = c.val(0);
    switch (v.type) {
        case ValueType::Numeric:
            return c.text(transformNumber(v.n, codes, pic));
        case ValueType::Character:
            return c.text(transformText(v.s, codes, pic));
        case ValueType::Null:
            return c.text(".NULL.");
        default:
            return c.text(cellText(v));
    }
}

Cell pad(CallNode& c, int side) {  // -1 left, 0 centre, 1 right
    std::string s = cellText(c.val(0));
    int width = intArg(c, 1);
    if (width < 0) c.invalid("longitud negativa");
    std::string fill = c.has(2) ? std::string(charSlice(c.val(2).s, 0, 1)) : " ";
    if (fill.empty()) fill = " ";
    size_t have = charCount(s);
    auto w = static_cast<size_t>(width);
    if (have >= w) return c.text(std::string(charSlice(s, 0, w)));
    size_t total = w - have;
    if (total > kMaxTextBytes / fill.size() || s.size() + total * fill.size() > kMaxTextBytes)
        c.invalid("cadena demasiado larga");
    size_t before = side < 0 ? total : side == 0 ? total / 2 : 0;
    std::string out;
    for (size_t k = 0; k < before; ++k) out += fill;
    out += s;
    for (size_t k = before; k < total; ++k) out += fill;
    return c.text(std::move(out));
}
Cell fPadl(CallNode& c, Eval&) {
    return pad(c, -1);
}
Cell fPadr(CallNode& c, Eval&) {
    return pad(c, 1);
}
Cell fPadc(CallNode& c, Eval&) {
    return pad(c, 0);
}

// Trims return views into the argument: no copy.
Cell fAlltrim(CallNode& c, Eval&) {
    return Cell::text(trimRight(trimLeft(c.val(0).s)));
}
Cell fLtrim(CallNode& c, Eval&) {
    return Cell::text(trimLeft(c.val(0).s));
}
Cell fRtrim(CallNode& c, Eval&) {
    return Cell::text(trimRight(c.val(0).s));
}
Cell fUpper(CallNode& c, Eval&) {
    return c.text(upperText(c.val(0).s));
}
Cell fLower(CallNode& c, Eval&) {
    return c.text(lowerText(c.val(0).s));
}

Cell fLeft(CallNode& c, Eval&) {
    int n = intArg(c, 1);
    return Cell::text(charSlice(c.val(0).s, 0, n < 0 ? 0 : static_cast<size_t>(n)));
}
Cell fRight(CallNode& c, Eval&) {
    int n = intArg(c, 1);
    std::string_view s = c.val(0).s;
    size_t len = charCount(s);
    size_t want = n < 0 ? 0 : std::min(len, static_cast<size_t>(n));
    return Cell::text(s.substr(charOffset(s, len - want)));
}
Cell fSubstr(CallNode& c, Eval&) {
    int start = intArg(c, 1);
    if (start < 1) start = 1;
    std::string_view s = c.val(0).s;
    size_t count = std::string_view::npos;
    if (c.has(2)) {
        int n = intArg(c, 2);
        count = n < 0 ? 0 : static_cast<size_t>(n);
    }
    return Cell::text(charSlice(s, static_cast<size_t>(start - 1), count));
}
Cell fAt(CallNode& c, Eval&) {
    return Cell::number(findNth(c.val(0).s, c.val(1).s, c.has(2) ? intArg(c, 2) : 1, false));
}
Cell fRat(CallNode& c, Eval&) {
    return Cell::number(findNth(c.val(0).s, c.val(1).s, c.has(2) ? intArg(c, 2) : 1, true));
}
Cell fLen(CallNode& c, Eval&) {
    return Cell::number(static_cast<double>(charCount(c.val(0).s)));
}
Cell fSpace(CallNode& c, Eval&) {
    int n = intArg(c, 0);
    if (n < 0) c.invalid("longitud negativa");
    if (static_cast<size_t>(n) > kMaxTextBytes) c.invalid("cadena demasiado larga");
    return c.text(std::string(static_cast<size_t>(n), ' '));
}
Cell fReplicate(CallNode& c, Eval&) {
    int n = intArg(c, 1);
    std::string_view s = c.val(0).s;
    if (n < 0 || s.empty()) return Cell::text({});
    if (static_cast<size_t>(n) > kMaxTextBytes / s.size()) c.invalid("cadena demasiado larga");
    std::string out;
    out.reserve(s.size() * n);
    for (int k = 0; k < n; ++k) out += s;
    return c.text(std::move(out));
}
Cell fChr(CallNode& c, Eval&) {
    int n = intArg(c, 0);
    if (n < 0 || n > 255) c.invalid("código fuera de 0..255");
    return c.text(cp1252ToUtf8(std::string(1, static_cast<char>(n))));
}
Cell fAsc(CallNode& c, Eval&) {
    std::string_view s = c.val(0).s;
    if (s.empty()) return Cell::number(0);
    size_t i = 0;
    int b = cp1252Byte(decodeUtf8(s, i));
    return Cell::number(b < 0 ? '?' : b);
}
Cell fStrtran(CallNode& c, Eval&) {
    std::string_view s = c.val(0).s, from = c.val(1).s;
    std::string_view to = c.has(2) ? c.val(2).s : std::string_view{};
    int first = c.has(3) ? intArg(c, 3) : 1;
    int howMany = c.has(4) ? intArg(c, 4) : -1;
    if (from.empty()) return c.val(0);
    std::string out;
    size_t at = 0;
    int seen = 0, done = 0;
    for (;;) {
        size_t p = s.find(from, at);
        if (p == std::string_view::npos) break;
        ++seen;
        out.append(s.substr(at, p - at));
        if (seen >= first && (howMany < 0 || done < howMany)) {
            if (out.size() + to.size() + (s.size() - p) > kMaxTextBytes)
                c.invalid("cadena demasiado larga");
            out.append(to);
            ++done;
        } else {
            out.append(from);
        }
        at = p + from.size();
    }
    out.append(s.substr(at));
    return c.text(std::move(out));
}
Cell fOccurs(CallNode& c, Eval&) {
    std::string_view needle = c.val(0).s, hay = c.val(1).s;
    if (needle.empty()) return Cell::number(0);
    double n = 0;
    for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + 1)) ++n;
    return Cell::number(n);
}

Cell fDate(CallNode& c, Eval& e) {
    if (c.count() == 0) return Cell::date(e.env.now().date);
    if (c.count() != 3) c.invalid("se esperan año, mes y día");
    int y = intArg(c, 0), m = intArg(c, 1), d = intArg(c, 2);
    if (!validYmd(y, m, d)) c.invalid("fecha inexistente");
    return Cell::date(Date::fromYmd(y, m, d));
}
Cell datePart(CallNode& c, int which) {
    Date d = cellDate(c.val(0));
    if (d.empty()) return Cell::number(0);
    int y, m, dd;
    d.toYmd(y, m, dd);
    return Cell::number(which == 0 ? dd : which == 1 ? m : y);
}
Cell fDay(CallNode& c, Eval&) {
    return datePart(c, 0);
}
Cell fMonth(CallNode& c, Eval&) {
    return datePart(c, 1);
}
Cell fYear(CallNode& c, Eval&) {
    return datePart(c, 2);
}
Cell fDow(CallNode& c, Eval&) {
    Date d = cellDate(c.val(0));
    if (d.empty()) return Cell::number(0);
    int first = c.has(1) ? intArg(c, 1) : 1;  // the day that counts as 1; 1 = Sunday
    if (first < 1 || first > 7) first = 1;
    int sunday0 = (d.jdn + 1) % 7;  // 0 = Sunday
    return Cell::number((sunday0 - (first - 1) + 7) % 7 + 1);
}
Cell fCtod(CallNode& c, Eval&) {
    return Cell::date(textToDate(c.val(0).s));
}
Cell fDtoc(CallNode& c, Eval&) {
    Date d = cellDate(c.val(0));
    if (c.has(1) && c.val(1).n == 1) return c.text(dateToKey(d));
    return c.text(dateToText(d));
}
Cell fDtos(CallNode& c, Eval&) {
    return c.text(dateToKey(cellDate(c.val(0))));
}
Cell fGomonth(CallNode& c, Eval&) {
    Date d = cellDate(c.val(0));
    if (d.empty()) return Cell::date(d);
    int y, m, dd;
    d.toYmd(y, m, dd);
    int total = y * 12 + (m - 1) + intArg(c, 1);
    y = total / 12;
    m = total % 12 + 1;
    while (dd > 28 && !validYmd(y, m, dd)) --dd;
    if (!validYmd(y, m, dd)) c.invalid("fecha fuera de rango");
    return Cell::date(Date::fromYmd(y, m, dd));
}
Cell fTime(CallNode& c, Eval& e) {
    int32_t ms = e.env.now().msec;
    int s = ms / 1000;
    char out[32];
    if (c.count() > 0)
        std::snprintf(out, sizeof out, "%02d:%02d:%02d.%02d", s / 3600, s / 60 % 60, s % 60,
                      ms % 1000 / 10);
    else
        std::snprintf(out, sizeof out, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return c.text(out);
}
Cell fType(CallNode& c, Eval& e) {
    std::string letter = "U";
    try {
        Expression x = Expression::compile(c.val(0).s);
        letter = std::string(1, x.evaluate(e.env).typeLetter());
    } catch (const ExprError& err) {
        // Too deep a nesting ends the whole evaluation: a text that names itself (a variable or
        // a field holding "TYPE(x)") would otherwise be tried again at every level above.
        if (err.code() == ExprErrorCode::Nesting) throw;
    }
    return c.text(letter);
}
Cell fIsnull(CallNode& c, Eval&) {
    return Cell::logical(c.val(0).type == ValueType::Null);
}
Cell fNvl(CallNode& c, Eval&) {
    return c.val(0).type == ValueType::Null ? c.val(1) : c.val(0);
}

const Builtin kBuiltins[] = {
    {"IIF", 3, 3, "L * *", 'I', fIif, true},
    {"EMPTY", 1, 1, "*", 'L', fEmpty, false, true},
    {"BETWEEN", 3, 3, "*", 'L', fBetween},
    {"INLIST", 2, -1, "*", 'L', fInlist},
    {"MAX", 2, -1, "CNDTL", 'S', fMax},
    {"MIN", 2, -1, "CNDTL", 'S', fMin},
    {"ABS", 1, 1, "N", 'N', fAbs},
    {"INT", 1, 1, "N", 'N', fInt},
    {"ROUND", 2, 2, "N", 'N', fRound},
    {"MOD", 2, 2, "N", 'N', fMod},
    {"CEILING", 1, 1, "N", 'N', fCeiling},
    {"FLOOR", 1, 1, "N", 'N', fFloor},
    {"VAL", 1, 1, "C", 'N', fVal},
    {"STR", 1, 3, "N", 'C', fStr},
    {"TRANSFORM", 1, 2, "CNDTL C", 'C', fTransform, false, true},
    {"PADL", 2, 3, "CNDT N C", 'C', fPadl},
    {"PADR", 2, 3, "CNDT N C", 'C', fPadr},
    {"PADC", 2, 3, "CNDT N C", 'C', fPadc},
    {"ALLTRIM", 1, 1, "C", 'C', fAlltrim},
    {"LTRIM", 1, 1, "C", 'C', fLtrim},
    {"RTRIM", 1, 1, "C", 'C', fRtrim},
    {"TRIM", 1, 1, "C", 'C', fRtrim},
    {"UPPER", 1, 1, "C", 'C', fUpper},
    {"LOWER", 1, 1, "C", 'C', fLower},
    {"LEFT", 2, 2, "C N", 'C', fLeft},
    {"RIGHT", 2, 2, "C N", 'C', fRight},
    {"SUBSTR", 2, 3, "C N", 'C', fSubstr},
    {"AT", 2, 3, "C C N", 'N', fAt},
    {"RAT", 2, 3, "C C N", 'N', fRat},
    {"LEN", 1, 1, "C", 'N', fLen},
    {"SPACE", 1, 1, "N", 'C', fSpace},
    {"REPLICATE", 2, 2, "C N", 'C', fReplicate},
    {"CHR", 1, 1, "N", 'C', fChr},
    {"ASC", 1, 1, "C", 'N', fAsc},
    {"STRTRAN", 2, 5, "C C C N", 'C', fStrtran},
    {"OCCURS", 2, 2, "C", 'N', fOccurs},
    {"DATE", 0, 3, "N", 'D', fDate},
    {"DAY", 1, 1, "DT", 'N', fDay},
    {"MONTH", 1, 1, "DT", 'N', fMonth},
    {"YEAR", 1, 1, "DT", 'N', fYear},
    {"DOW", 1, 2, "DT N", 'N', fDow},
    {"CTOD", 1, 1, "C", 'D', fCtod},
    {"DTOC", 1, 2, "DT N", 'C', fDtoc},
    {"DTOS", 1, 1, "DT", 'C', fDtos},
    {"GOMONTH", 2, 2, "DT N", 'D', fGomonth},
    {"TIME", 0, 1, "N", 'C', fTime},
    {"TYPE", 1, 1, "C", 'C', fType},
    {"ISNULL", 1, 1, "*", 'L', fIsnull, false, true},
    {"NVL", 2, 2, "*", 'S', fNvl, false, true},
};

// Exact names first; with `abbreviated`, the dialect's four-letter (or longer) abbreviations
// (SUBS, TRAN, ALLT), when they name one function only.
const Builtin* findBuiltin(std::string_view upperName, bool abbreviated) {
    for (const Builtin& b : kBuiltins)
        if (upperName == b.name) return &b;
    if (!abbreviated || upperName.size() < 4) return nullptr;
    const Builtin* found = nullptr;
    for (const Builtin& b : kBuiltins) {
        if (std::string_view(b.name).starts_with(upperName)) {
            if (found) return nullptr;
            found = &b;
        }
    }
    return found;
}

}  // namespace

NodePtr makeCall(std::string name, std::vector<NodePtr> args, size_t pos) {
    int h = 0;
    for (const NodePtr& a : args) h = std::max(h, a->height());
    NodePtr call = std::make_unique<CallNode>(std::move(name), std::move(args), pos);
    if (h + 1 > kMaxHeight)
        fail(ExprErrorCode::Syntax, "Error de sintaxis: la expresión está demasiado anidada", pos);
    call->setHeight(h + 1);
    return call;
}

}  // namespace xbase::expr
