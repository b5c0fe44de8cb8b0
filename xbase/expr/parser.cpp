// Lexer and recursive-descent parser of the expression dialect. Precedence, falling: unary + -;
// ** ^; * / %; + -; relational = == <> # != < > <= >= $; .NOT. !; .AND.; .OR.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "xbase/expr/ast.h"
#include "xbase/expr/value_ops.h"

namespace xbase::expr {
namespace {

enum class Tok {
    End,
    Number,
    String,
    DateLit,
    True,
    False,
    NullLit,
    Name,
    LParen,
    RParen,
    Comma,
    Dot,
    Arrow,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Pow,
    Eq,
    ExactEq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Dollar,
    Not,
    And,
    Or,
};

struct Token {
    Tok kind = Tok::End;
    size_t pos = 0;
    std::string text;  // names, strings, date literal contents
    double number = 0;
};

bool nameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool nameChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

[[noreturn]] void syntax(const std::string& message, size_t pos) {
    fail(ExprErrorCode::Syntax, "Error de sintaxis: " + message, pos);
}

class Lexer {
  public:
    explicit Lexer(std::string_view text) : s_(text) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            Token t = next();
            out.push_back(t);
            if (t.kind == Tok::End) return out;
        }
    }

  private:
    // A dotted word at i such as .AND. or .T.; its token kind, or End when there is none.
    Tok dotted(size_t i, size_t* len) const {
        static const struct {
            const char* word;
            Tok kind;
        } kWords[] = {{".AND.", Tok::And}, {".OR.", Tok::Or},       {".NOT.", Tok::Not},
                      {".T.", Tok::True},  {".F.", Tok::False},     {".Y.", Tok::True},
                      {".N.", Tok::False}, {".NULL.", Tok::NullLit}};
        for (const auto& w : kWords) {
            size_t n = std::char_traits<char>::length(w.word);
            if (i + n > s_.size()) continue;
            bool same = true;
            for (size_t k = 0; k < n && same; ++k)
                same = std::toupper(static_cast<unsigned char>(s_[i + k])) == w.word[k];
            if (same) {
                *len = n;
                return w.kind;
            }
        }
        return Tok::End;
    }

    Token next() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
        Token t;
        t.pos = i_;
        if (i_ >= s_.size()) return t;
        auto c = static_cast<unsigned char>(s_[i_]);
        auto peek = [&](size_t k) -> char { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; };
        auto one = [&](Tok kind, size_t len) {
            t.kind = kind;
            i_ += len;
            return t;
        };

        if (c == '.') {
            size_t len = 0;
            Tok kind = dotted(i_, &len);
            if (kind != Tok::End) return one(kind, len);
            if (std::isdigit(static_cast<unsigned char>(peek(1)))) return number();
            return one(Tok::Dot, 1);
        }
        if (std::isdigit(c)) return number();
        if (nameStart(c)) {
            size_t start = i_;
            while (i_ < s_.size() && nameChar(static_cast<unsigned char>(s_[i_]))) ++i_;
            t.kind = Tok::Name;
            t.text = std::string(s_.substr(start, i_ - start));
            return t;
        }
        switch (c) {
            case '\'':
            case '"':
            case '[': {
                char close = c == '[' ? ']' : static_cast<char>(c);
                size_t end = s_.find(close, i_ + 1);
                if (end == std::string_view::npos) syntax("falta cerrar la cadena", i_);
                t.kind = Tok::String;
                t.text = std::string(s_.substr(i_ + 1, end - i_ - 1));
                i_ = end + 1;
                return t;
            }
            case '{': {
                size_t end = s_.find('}', i_ + 1);
                if (end == std::string_view::npos) syntax("falta cerrar la fecha", i_);
                t.kind = Tok::DateLit;
                t.text = std::string(s_.substr(i_ + 1, end - i_ - 1));
                i_ = end + 1;
                return t;
            }
            case '(':
                return one(Tok::LParen, 1);
            case ')':
                return one(Tok::RParen, 1);
            case ',':
                return one(Tok::Comma, 1);
            case '+':
                return one(Tok::Plus, 1);
            case '-':
                return peek(1) == '>' ? one(Tok::Arrow, 2) : one(Tok::Minus, 1);
            case '*':
                return peek(1) == '*' ? one(Tok::Pow, 2) : one(Tok::Star, 1);
            case '^':
                return one(Tok::Pow, 1);
            case '/':
                return one(Tok::Slash, 1);
            case '%':
                return one(Tok::Percent, 1);
            case '$':
                return one(Tok::Dollar, 1);
            case '#':
                return one(Tok::Ne, 1);
            case '=':
                return peek(1) == '=' ? one(Tok::ExactEq, 2) : one(Tok::Eq, 1);
            case '!':
                return peek(1) == '=' ? one(Tok::Ne, 2) : one(Tok::Not, 1);
            case '<':
                if (peek(1) == '>') return one(Tok::Ne, 2);
                return peek(1) == '=' ? one(Tok::Le, 2) : one(Tok::Lt, 1);
            case '>':
                return peek(1) == '=' ? one(Tok::Ge, 2) : one(Tok::Gt, 1);
            case '&':
                fail(ExprErrorCode::NotAllowed,
                     "La sustitución de macros no está permitida en una expresión", i_);
            default:
                break;
        }
        syntax(std::string("carácter inesperado '") + static_cast<char>(c) + "'", i_);
    }

    Token number() {
        Token t;
        t.pos = i_;
        t.kind = Tok::Number;
        size_t start = i_;
        auto digits = [&] {
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        };
        digits();
        size_t len = 0;
        if (i_ < s_.size() && s_[i_] == '.' && dotted(i_, &len) == Tok::End) {
            ++i_;
            digits();
        }
        if (i_ + 1 < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            size_t k = i_ + 1;
            if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
            if (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) {
                i_ = k;
                digits();
            }
        }
        std::string part(s_.substr(start, i_ - start));
        t.number = parseDecimal(part);
        if (!std::isfinite(t.number))
            fail(ExprErrorCode::InvalidArgument, "Desbordamiento numérico", start);
        if (i_ < s_.size() && nameStart(static_cast<unsigned char>(s_[i_])))
            syntax("número mal escrito", start);
        return t;
    }

    std::string_view s_;
    size_t i_ = 0;
};

// {^yyyy-mm-dd[ hh:mm[:ss]]}, {dd/mm/yyyy}, {} and {  /  /    }.
Value dateLiteral(const std::string& text, size_t pos) {
    std::string s;
    for (char c : text)
        if (c != ' ' || !s.empty()) s.push_back(c);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.find_first_not_of("/-. ") == std::string::npos) return Value(Date{});
    if (s[0] != '^') {
        Date d = textToDate(s);
        if (d.empty()) syntax("fecha no válida {" + text + "}", pos);
        return Value(d);
    }
    int y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
    char sep1 = 0, sep2 = 0;
    int used = 0;
    if (std::sscanf(s.c_str() + 1, "%d%c%d%c%d%n", &y, &sep1, &m, &sep2, &d, &used) != 5 ||
        sep1 != sep2 || (sep1 != '-' && sep1 != '/' && sep1 != '.') || !validYmd(y, m, d))
        syntax("fecha no válida {" + text + "}", pos);
    std::string rest = s.substr(1 + used);
    size_t b = rest.find_first_not_of(" ,T");
    if (b == std::string::npos) return Value(Date::fromYmd(y, m, d));
    rest = rest.substr(b);
    int n = std::sscanf(rest.c_str(), "%d:%d:%d", &hh, &mi, &ss);
    if (n < 1 || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0 || ss > 59)
        syntax("hora no válida {" + text + "}", pos);
    return Value(DateTime{Date::fromYmd(y, m, d).jdn, ((hh * 60 + mi) * 60 + ss) * 1000});
}

class Parser {
  public:
    explicit Parser(std::string_view text) : toks_(Lexer(text).run()) {}

    NodePtr parse() {
        if (peek().kind == Tok::End) syntax("expresión vacía", 0);
        NodePtr n = orExpr();
        if (peek().kind == Tok::RParen) syntax("paréntesis de cierre sin abrir", peek().pos);
        if (peek().kind != Tok::End) syntax("sobra texto en la expresión", peek().pos);
        return n;
    }

  private:
    const Token& peek() const { return toks_[k_]; }
    const Token& take() { return toks_[k_++]; }
    bool accept(Tok kind) {
        if (peek().kind != kind) return false;
        ++k_;
        return true;
    }

    NodePtr orExpr() {
        NodePtr n = andExpr();
        while (peek().kind == Tok::Or) {
            size_t p = take().pos;
            n = makeBinary(Op::Or, std::move(n), andExpr(), p);
        }
        return n;
    }

    NodePtr andExpr() {
        NodePtr n = notExpr();
        while (peek().kind == Tok::And) {
            size_t p = take().pos;
            n = makeBinary(Op::And, std::move(n), notExpr(), p);
        }
        return n;
    }

    // Prefix operators are gathered in a loop, not by recursion, and each is a level of the tree:
    // a long run of them is refused by the height limit before it can deepen the stack.
    template <typename Operand>
    NodePtr prefixed(std::initializer_list<Tok> kinds, Operand operand) {
        std::vector<std::pair<Op, size_t>> ops;
        for (;;) {
            Tok k = peek().kind;
            if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) break;
            if (ops.size() + 1 >= static_cast<size_t>(kMaxHeight))
                syntax("la expresión está demasiado anidada", peek().pos);
            Op op = k == Tok::Not ? Op::Not : k == Tok::Minus ? Op::Neg : Op::Plus;
            ops.emplace_back(op, take().pos);
        }
        NodePtr n = operand();
        for (auto it = ops.rbegin(); it != ops.rend(); ++it)
            n = makeUnary(it->first, std::move(n), it->second);
        return n;
    }

    NodePtr notExpr() {
        return prefixed({Tok::Not}, [this] { return relExpr(); });
    }

    NodePtr relExpr() {
        NodePtr n = addExpr();
        for (;;) {
            Op op;
            switch (peek().kind) {
                case Tok::Eq:
                    op = Op::Eq;
                    break;
                case Tok::ExactEq:
                    op = Op::ExactEq;
                    break;
                case Tok::Ne:
                    op = Op::Ne;
                    break;
                case Tok::Lt:
                    op = Op::Lt;
                    break;
                case Tok::Gt:
                    op = Op::Gt;
                    break;
                case Tok::Le:
                    op = Op::Le;
                    break;
                case Tok::Ge:
                    op = Op::Ge;
                    break;
                case Tok::Dollar:
                    op = Op::Contains;
                    break;
                default:
                    return n;
            }
            size_t p = take().pos;
            n = makeBinary(op, std::move(n), addExpr(), p);
        }
    }

    NodePtr addExpr() {
        NodePtr n = mulExpr();
        while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
            Op op = peek().kind == Tok::Plus ? Op::Add : Op::Sub;
            size_t p = take().pos;
            n = makeBinary(op, std::move(n), mulExpr(), p);
        }
        return n;
    }

    NodePtr mulExpr() {
        NodePtr n = powExpr();
        for (;;) {
            Op op;
            switch (peek().kind) {
                case Tok::Star:
                    op = Op::Mul;
                    break;
                case Tok::Slash:
                    op = Op::Div;
                    break;
                case Tok::Percent:
                    op = Op::Mod;
                    break;
                default:
                    return n;
            }
            size_t p = take().pos;
            n = makeBinary(op, std::move(n), powExpr(), p);
        }
    }

    NodePtr powExpr() {
        NodePtr n = unaryExpr();
        while (peek().kind == Tok::Pow) {
            size_t p = take().pos;
            n = makeBinary(Op::Pow, std::move(n), unaryExpr(), p);
        }
        return n;
    }

    // Parentheses, unary operators and calls nest the parser itself: bounded like the tree.
    struct Nest {
        explicit Nest(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxHeight / 4)
                syntax("la expresión está demasiado anidada", p.peek().pos);
        }
        ~Nest() { --p_.depth_; }
        Parser& p_;
    };

    NodePtr unaryExpr() {
        Nest nest(*this);
        return prefixed({Tok::Minus, Tok::Plus}, [this] { return primary(); });
    }

    NodePtr primary() {
        const Token& t = take();
        switch (t.kind) {
            case Tok::Number:
                return makeLiteral(Value(t.number), t.pos);
            case Tok::String:
                return makeLiteral(Value(t.text), t.pos);
            case Tok::DateLit:
                return makeLiteral(dateLiteral(t.text, t.pos), t.pos);
            case Tok::True:
                return makeLiteral(Value(true), t.pos);
            case Tok::False:
                return makeLiteral(Value(false), t.pos);
            case Tok::NullLit:
                return makeLiteral(Value(), t.pos);
            case Tok::LParen: {
                NodePtr n = orExpr();
                if (!accept(Tok::RParen)) syntax("falta cerrar un paréntesis", t.pos);
                return n;
            }
            case Tok::Name:
                return nameOrCall(t);
            case Tok::End:
                syntax("la expresión está incompleta", t.pos);
            case Tok::RParen:
                syntax("paréntesis de cierre sin abrir", t.pos);
            default:
                syntax("se esperaba un valor", t.pos);
        }
    }

    NodePtr nameOrCall(const Token& t) {
        if (accept(Tok::LParen)) {
            std::vector<NodePtr> args;
            if (!accept(Tok::RParen)) {
                for (;;) {
                    args.push_back(orExpr());
                    if (accept(Tok::RParen)) break;
                    if (peek().kind == Tok::End) syntax("falta cerrar un paréntesis", t.pos);
                    if (!accept(Tok::Comma)) syntax("se esperaba ',' o ')'", peek().pos);
                }
            }
            return makeCall(t.text, std::move(args), t.pos);
        }
        if (peek().kind == Tok::Dot || peek().kind == Tok::Arrow) {
            ++k_;
            const Token& field = take();
            if (field.kind != Tok::Name) syntax("se esperaba un nombre de campo", field.pos);
            return makeName(t.text, field.text, t.pos);
        }
        return makeName({}, t.text, t.pos);
    }

    std::vector<Token> toks_;
    size_t k_ = 0;
    int depth_ = 0;
};

}  // namespace

NodePtr parseExpression(std::string_view text) {
    return Parser(text).parse();
}

}  // namespace xbase::expr
