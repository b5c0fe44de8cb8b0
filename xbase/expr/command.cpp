#include "xbase/expr/command.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "xbase/error.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/value_ops.h"

namespace xbase::expr {
namespace {

[[noreturn]] void refuse(const std::string& message) {
    throw ExprError(ExprErrorCode::Command, message);
}

[[noreturn]] void forbid(const std::string& message) {
    throw ExprError(ExprErrorCode::NotAllowed, message);
}

bool wordChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// A keyword as written or cut to four letters or more (REPL for REPLACE).
bool isKeyword(std::string_view word, std::string_view keyword) {
    std::string u = upper(word);
    if (u == keyword) return true;
    return u.size() >= 4 && keyword.starts_with(u);
}

// Walks text outside strings and parentheses, calling `at(i)` at each top-level position;
// `at` returns false to stop.
template <typename F>
void walkTopLevel(std::string_view text, F at) {
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            quote = ']';
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && !at(i)) {
            return;
        }
    }
}

}  // namespace

std::vector<std::string_view> splitCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    walkTopLevel(text, [&](size_t i) {
        if (text[i] == ',') {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
        return true;
    });
    parts.push_back(trim(text.substr(start)));
    return parts;
}

namespace {

struct Clause {
    std::string keyword;  // as listed; empty for the text before the first keyword
    std::string_view body;
};

// Cuts text at the top-level words that are keywords of the command.
std::vector<Clause> clauses(std::string_view text, const std::vector<std::string_view>& keys) {
    std::vector<Clause> out{Clause{{}, {}}};
    size_t bodyStart = 0;
    walkTopLevel(text, [&](size_t i) {
        if (!wordChar(text[i]) || (i > 0 && !std::isspace(static_cast<unsigned char>(text[i - 1]))))
            return true;
        size_t end = i;
        while (end < text.size() && wordChar(text[end])) ++end;
        if (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) return true;
        std::string_view word = text.substr(i, end - i);
        for (std::string_view k : keys) {
            if (isKeyword(word, k)) {
                out.back().body = trim(text.substr(bodyStart, i - bodyStart));
                out.push_back(Clause{std::string(k), {}});
                bodyStart = end;
                break;
            }
        }
        return true;
    });
    out.back().body = trim(text.substr(bodyStart));
    return out;
}

// Removes an && comment that is not inside a string.
std::string_view stripComment(std::string_view line) {
    size_t cut = line.size();
    walkTopLevel(line, [&](size_t i) {
        if (line[i] == '&' && i + 1 < line.size() && line[i + 1] == '&') {
            cut = i;
            return false;
        }
        return true;
    });
    return line.substr(0, cut);
}

std::string unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front())
        return std::string(s.substr(1, s.size() - 2));
    return std::string(s);
}

bool isName(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!wordChar(c)) return false;
    return true;
}

class Line {
  public:
    Line(CommandHost& host) : host_(host) {}

    void run(std::string_view text) {
        if (assignment(text)) return;
        size_t end = 0;
        while (end < text.size() && (wordChar(text[end]) || text[end] == '!' || text[end] == '?'))
            ++end;
        if (end == 0) refuse("Comando no reconocido: " + std::string(text));
        std::string_view verb = text.substr(0, end);
        std::string_view rest = trim(text.substr(end));
        std::string v = upper(verb);

        if (v == "USE") return use(rest);
        if (isKeyword(verb, "SELECT")) return host_.select(selectTarget(rest));
        if (isKeyword(verb, "CLOSE")) return close(rest);
        if (v == "GO" || isKeyword(verb, "GOTO")) return go(rest);
        if (v == "SKIP") return host_.skip(rest.empty() ? 1 : count(rest));
        if (isKeyword(verb, "LOCATE")) return locate(rest);
        if (isKeyword(verb, "REPLACE")) return replace(rest);
        if (isKeyword(verb, "APPEND")) return append(rest);
        if (isKeyword(verb, "DELETE")) return mark(rest, true);
        if (isKeyword(verb, "RECALL")) return mark(rest, false);
        if (v == "PACK") return noArgs(rest, verb), host_.pack();
        if (v == "ZAP") return noArgs(rest, verb), host_.zap();
        if (isKeyword(verb, "INDEX")) return index(rest);
        if (isKeyword(verb, "REINDEX")) return noArgs(rest, verb), host_.reindex();
        if (v == "SET") return set(rest);
        if (isKeyword(verb, "STORE")) return store(rest);
        if (v == "DO") return doProcedure(rest);
        if (v == "RUN" || v == "!" || isKeyword(verb, "ERASE") || isKeyword(verb, "RENAME") ||
            isKeyword(verb, "COPY") || isKeyword(verb, "EXPORT") || v == "CD" || v == "MD" ||
            v == "RD" || isKeyword(verb, "MKDIR") || isKeyword(verb, "RMDIR"))
            forbid("No se permite este comando: " + std::string(verb));
        refuse("Comando no reconocido: " + std::string(verb));
    }

  private:
    Environment& env() { return host_.environment(); }
    Value value(std::string_view text) { return evaluateText(text, env()); }

    // A count or a record number: a whole number that a 64-bit integer holds exactly.
    int64_t count(std::string_view text) {
        Value v = value(text);
        if (!v.isNumeric())
            throw ExprError(ExprErrorCode::TypeMismatch,
                            "Tipos de datos incompatibles: se esperaba un número");
        double n = std::trunc(v.num());
        constexpr double kExact = 9007199254740992.0;  // 2^53
        if (!(n >= -kExact && n <= kExact))
            throw ExprError(ExprErrorCode::InvalidArgument,
                            "Número fuera de rango: " + displayText(v));
        return static_cast<int64_t>(n);
    }

    // A record number as the table counts them (32 bits); any other is out of the table.
    static uint32_t recordNumber(int64_t n) {
        if (n < 1 || n > static_cast<int64_t>(UINT32_MAX))
            throw ExprError(ExprErrorCode::InvalidArgument, "Registro fuera de rango");
        return static_cast<uint32_t>(n);
    }

    static void noArgs(std::string_view rest, std::string_view verb) {
        if (!rest.empty())
            refuse("Sobra texto después de " + upper(verb) + ": " + std::string(rest));
    }

    // `name = expr` and `m.name = expr`.
    bool assignment(std::string_view text) {
        size_t i = 0;
        while (i < text.size() && (wordChar(text[i]) || text[i] == '.')) ++i;
        std::string_view name = text.substr(0, i);
        size_t j = i;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j >= text.size() || text[j] != '=' || (j + 1 < text.size() && text[j + 1] == '='))
            return false;
        if (name.size() > 2 && (name[0] == 'm' || name[0] == 'M') && name[1] == '.')
            name = name.substr(2);
        if (!isName(name)) refuse("Nombre de variable no válido: " + std::string(name));
        std::string_view expr = trim(text.substr(j + 1));
        if (expr.empty()) refuse("Falta la expresión de la asignación");
        host_.variables().set(name, value(expr));
        return true;
    }

    void use(std::string_view rest) {
        if (rest.empty()) return host_.closeCurrent();
        auto cs =
            clauses(rest, {"ALIAS", "IN", "EXCLUSIVE", "SHARED", "AGAIN", "ORDER", "NOUPDATE"});
        UseRequest r;
        r.table = unquote(cs[0].body);
        if (!isSafeTableName(r.table))
            forbid("Nombre de tabla no permitido (solo tablas de la carpeta de datos): " + r.table);
        for (size_t k = 1; k < cs.size(); ++k) {
            const Clause& c = cs[k];
            if (c.keyword == "ALIAS") {
                if (!isName(c.body)) refuse("Alias no válido: " + std::string(c.body));
                r.alias = std::string(c.body);
            } else if (c.keyword == "IN") {
                r.area = selectTarget(c.body);
            } else if (c.keyword == "EXCLUSIVE") {
                r.exclusive = true;
            } else if (c.keyword == "SHARED") {
                r.exclusive = false;
            } else if (c.keyword == "ORDER") {
                r.order = orderName(c.body);
            }
            if ((c.keyword == "EXCLUSIVE" || c.keyword == "SHARED" || c.keyword == "AGAIN" ||
                 c.keyword == "NOUPDATE") &&
                !c.body.empty())
                refuse("Sobra texto en USE: " + std::string(c.body));
        }
        host_.use(r);
    }

    static std::string selectTarget(std::string_view text) {
        std::string t = unquote(trim(text));
        bool number = !t.empty();
        for (char c : t) number = number && std::isdigit(static_cast<unsigned char>(c));
        if (!number && !isName(t)) refuse("Área o alias no válido: " + t);
        return t;
    }

    static std::string orderName(std::string_view text) {
        std::string_view t = trim(text);
        auto cs = clauses(t, {"TAG"});
        if (cs.size() > 1) t = cs[1].body;
        std::string name = unquote(t);
        if (!name.empty() && !isName(name)) refuse("Nombre de orden no válido: " + name);
        return name;
    }

    void close(std::string_view rest) {
        std::string r = upper(rest);
        if (r == "ALL" || r == "TABLES" || r == "TABLES ALL" || r == "DATABASES" ||
            r == "DATABASES ALL" || r == "DATA" || r == "DATA ALL")
            return host_.closeAll();
        refuse("CLOSE no reconocido: " + std::string(rest));
    }

    void go(std::string_view rest) {
        if (rest.empty()) refuse("Falta a dónde ir en GO");
        std::string r = upper(rest);
        if (isKeyword(rest, "TOP")) return host_.goTop();
        if (isKeyword(rest, "BOTTOM")) return host_.goBottom();
        auto cs = clauses(rest, {"RECORD"});
        std::string_view n = cs.size() > 1 ? cs[1].body : rest;
        host_.goTo(recordNumber(count(n)));
    }

    // ALL | REST | NEXT n | RECORD n, FOR c, WHILE c; `allowed` the text before them.
    struct Scope {
        enum Kind { Default, All, Rest, Next, Record } kind = Default;
        int64_t n = 0;
        std::optional<Expression> forCond;
        std::optional<Expression> whileCond;
    };

    Scope scope(const std::vector<Clause>& cs, size_t from) {
        Scope s;
        for (size_t k = from; k < cs.size(); ++k) {
            const Clause& c = cs[k];
            auto kind = [&](Scope::Kind kd) {
                if (s.kind != Scope::Default) refuse("Alcance repetido: " + c.keyword);
                s.kind = kd;
            };
            if (c.keyword == "FOR" || c.keyword == "WHILE") {
                if (c.body.empty()) refuse("Falta la condición de " + c.keyword);
                auto& slot = c.keyword == "FOR" ? s.forCond : s.whileCond;
                if (slot) refuse("Condición repetida: " + c.keyword);
                slot = Expression::compile(c.body);
                slot->bind(env());
                continue;
            }
            if (c.keyword == "ALL" || c.keyword == "REST") {
                kind(c.keyword == "ALL" ? Scope::All : Scope::Rest);
                if (!c.body.empty()) refuse("Sobra texto en el alcance: " + std::string(c.body));
                continue;
            }
            if (c.keyword == "NEXT" || c.keyword == "RECORD") {
                kind(c.keyword == "NEXT" ? Scope::Next : Scope::Record);
                if (c.body.empty()) refuse("Falta el número de " + c.keyword);
                s.n = count(c.body);
                continue;
            }
            refuse("Cláusula no reconocida: " + c.keyword);
        }
        return s;
    }

    // Runs `fn` on every row of the scope that meets FOR, in the current order. Without scope and
    // conditions: the current row only (`currentOnly`) or every row.
    template <typename F>
    void forEach(Scope& s, bool currentOnly, F fn) {
        Scope::Kind kind = s.kind;
        if (kind == Scope::Default) {
            if (s.whileCond)
                kind = Scope::Rest;
            else if (s.forCond || !currentOnly)
                kind = Scope::All;
            else
                kind = Scope::Next, s.n = 1;
        }
        auto meets = [&] { return !s.forCond || s.forCond->evaluateLogical(env()); };
        if (kind == Scope::Record) {
            host_.goTo(recordNumber(s.n));
            if (!host_.eof() && (!s.whileCond || s.whileCond->evaluateLogical(env())) && meets())
                fn();
            return;
        }
        if (kind == Scope::All) host_.goTop();
        for (int64_t done = 0; !host_.eof(); ++done) {
            if (kind == Scope::Next && done >= s.n) break;
            if (s.whileCond && !s.whileCond->evaluateLogical(env())) break;
            if (meets() && !fn()) return;
            host_.skip(1);
        }
    }

    static inline const std::vector<std::string_view> kScopeWords = {"FOR",  "WHILE", "ALL",
                                                                     "REST", "NEXT",  "RECORD"};

    void locate(std::string_view rest) {
        auto cs = clauses(rest, kScopeWords);
        if (!cs[0].body.empty()) refuse("Sobra texto en LOCATE: " + std::string(cs[0].body));
        Scope s = scope(cs, 1);
        bool found = false;
        forEach(s, false, [&] {
            found = true;
            return false;  // stay on the first row found
        });
        if (!found && !host_.eof()) {
            host_.goBottom();
            if (!host_.eof()) host_.skip(1);
        }
    }

    void replace(std::string_view rest) {
        auto cs = clauses(rest, kScopeWords);
        // The scope may come first (REPLACE ALL campo WITH …, REPLACE NEXT 3 campo WITH …): the
        // assignments are then the scope clause's text after its own words.
        if (cs[0].body.empty() && cs.size() > 1) {
            Clause& first = cs[1];
            std::string_view body = first.body;
            size_t cut = 0;
            if (first.keyword == "NEXT" || first.keyword == "RECORD") {
                cut = body.find(' ');
                if (cut == std::string_view::npos) cut = body.size();
            } else if (first.keyword != "ALL" && first.keyword != "REST") {
                cut = std::string_view::npos;
            }
            if (cut != std::string_view::npos) {
                cs[0].body = trim(body.substr(cut));
                first.body = trim(body.substr(0, cut));
            }
        }
        struct Assign {
            std::string field;
            Expression value;
        };
        std::vector<Assign> assigns;
        for (std::string_view part : splitCommas(cs[0].body)) {
            auto pc = clauses(part, {"WITH", "ADDITIVE"});
            if (pc.size() < 2 || pc[1].keyword != "WITH" || pc[1].body.empty())
                refuse("Se esperaba 'campo WITH expresión' en REPLACE: " + std::string(part));
            for (size_t k = 2; k < pc.size(); ++k)
                if (pc[k].keyword != "ADDITIVE" || !pc[k].body.empty())
                    refuse("REPLACE no reconocido: " + std::string(part));
            std::string_view field = pc[0].body;
            std::string_view bare = field;
            if (size_t arrow = field.find("->"); arrow != std::string_view::npos)
                bare = field.substr(arrow + 2);
            else if (size_t dot = field.find('.'); dot != std::string_view::npos)
                bare = field.substr(dot + 1);
            if (!isName(bare)) refuse("Nombre de campo no válido: " + std::string(field));
            Expression e = Expression::compile(pc[1].body);
            e.bind(env());
            assigns.push_back(Assign{std::string(field), std::move(e)});
        }
        Scope s = scope(cs, 1);
        std::vector<Value> values;
        forEach(s, true, [&] {
            // Every value is computed from the row as it was, then written.
            values.clear();
            for (Assign& a : assigns) values.push_back(a.value.evaluate(env()));
            for (size_t k = 0; k < assigns.size(); ++k) host_.replace(assigns[k].field, values[k]);
            return true;
        });
    }

    void append(std::string_view rest) {
        if (!isKeyword(rest, "BLANK")) forbid("Solo se permite APPEND BLANK: " + std::string(rest));
        host_.appendBlank();
    }

    void mark(std::string_view rest, bool deleted) {
        if (!rest.empty() && isKeyword(rest.substr(0, rest.find(' ')), "FILE"))
            forbid("No se permite borrar archivos");
        auto cs = clauses(rest, kScopeWords);
        if (!cs[0].body.empty()) refuse("Texto no reconocido: " + std::string(cs[0].body));
        Scope s = scope(cs, 1);
        forEach(s, true, [&] {
            host_.setDeleted(deleted);
            return true;
        });
    }

    void index(std::string_view rest) {
        auto cs = clauses(rest, {"ON", "TAG", "TO", "OF", "FOR", "UNIQUE", "DESCENDING",
                                 "ASCENDING", "ADDITIVE", "CANDIDATE", "COMPACT"});
        if (!cs[0].body.empty() || cs.size() < 2 || cs[1].keyword != "ON")
            refuse("Se esperaba INDEX ON clave TAG nombre");
        std::string key, tag;
        for (size_t k = 1; k < cs.size(); ++k) {
            const Clause& c = cs[k];
            if (c.keyword == "ON") {
                key = std::string(c.body);
            } else if (c.keyword == "TAG") {
                tag = unquote(c.body);
            } else if (c.keyword == "TO" || c.keyword == "OF") {
                forbid("INDEX solo crea etiquetas del índice de la tabla (TAG), no archivos");
            } else if (c.keyword != "ASCENDING" && c.keyword != "ADDITIVE" &&
                       c.keyword != "COMPACT") {
                refuse("INDEX no admite " + c.keyword);
            }
        }
        if (key.empty()) refuse("Falta la clave de INDEX ON");
        if (!isName(tag)) refuse("Nombre de etiqueta no válido: " + tag);
        // A faulty key is refused before any file changes: it names only what is defined now,
        // its types agree, and it gives a value on the current row.
        if (CheckResult r = check(key, env()); r.error) throw *r.error;
        host_.index(key, tag);
    }

    void set(std::string_view rest) {
        auto cs = clauses(rest, {"ORDER", "DELETED", "TO"});
        if (cs.size() >= 2 && cs[0].body.empty() && cs[1].keyword == "ORDER") {
            if (cs.size() < 3 || cs[2].keyword != "TO" || !cs[1].body.empty())
                refuse("Se esperaba SET ORDER TO");
            std::string_view what = cs[2].body;
            bool number = !what.empty();
            for (char c : what) number = number && std::isdigit(static_cast<unsigned char>(c));
            return host_.setOrder(number ? std::string(what) : orderName(what));
        }
        if (cs.size() == 2 && cs[0].body.empty() && cs[1].keyword == "DELETED") {
            std::string on = upper(cs[1].body);
            if (on == "ON") return host_.setDeletedHidden(true);
            if (on == "OFF") return host_.setDeletedHidden(false);
        }
        refuse("SET no reconocido: " + std::string(rest));
    }

    void store(std::string_view rest) {
        auto cs = clauses(rest, {"TO"});
        if (cs.size() != 2 || cs[0].body.empty() || cs[1].body.empty())
            refuse("Se esperaba STORE expresión TO variable");
        Value v = value(cs[0].body);
        for (std::string_view name : splitCommas(cs[1].body)) {
            if (name.size() > 2 && (name[0] == 'm' || name[0] == 'M') && name[1] == '.')
                name = name.substr(2);
            if (!isName(name)) refuse("Nombre de variable no válido: " + std::string(name));
            host_.variables().set(name, v);
        }
    }

    void doProcedure(std::string_view rest) {
        auto cs = clauses(rest, {"WITH"});
        std::string_view name = cs[0].body;
        if (!isName(name))
            forbid("DO solo llama a procedimientos del sistema: " + std::string(name));
        const Procedure* p = env().procedure(name);
        if (!p)
            throw ExprError(ExprErrorCode::UnknownFunction,
                            "Procedimiento no definido: " + std::string(name));
        std::vector<Value> args;
        if (cs.size() > 1)
            for (std::string_view a : splitCommas(cs[1].body)) args.push_back(value(a));
        int n = static_cast<int>(args.size());
        if (n < p->minArgs || (p->maxArgs >= 0 && n > p->maxArgs))
            throw ExprError(ExprErrorCode::ArgumentCount,
                            "Número de argumentos no válido en " + std::string(name));
        p->fn(args, env());
    }

    CommandHost& host_;
};

}  // namespace

bool isSafeTableName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name[0] == '.' || name[0] == '-') return false;
    int dots = 0;
    for (char c : name) {
        if (c == '.') {
            ++dots;
            continue;
        }
        if (!wordChar(c) && c != '-') return false;
    }
    return dots <= 1 && name.back() != '.';
}

void CommandRunner::runLine(std::string_view line) {
    std::string_view text = trim(line);
    if (text.empty() || text[0] == '*' || isKeyword(text.substr(0, text.find(' ')), "NOTE")) return;
    text = trim(stripComment(text));
    if (text.empty()) return;
    Line(host_).run(text);
}

void CommandRunner::runScript(std::string_view script) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= script.size(); ++i) {
        if (i < script.size() && script[i] != '\r' && script[i] != '\n') continue;
        lines.push_back(script.substr(start, i - start));
        if (i + 1 < script.size() && script[i] == '\r' && script[i + 1] == '\n') ++i;
        start = i + 1;
    }
    for (size_t k = 0; k < lines.size(); ++k) {
        int first = static_cast<int>(k) + 1;
        // One command: lines joined while they end in ';'.
        std::string command;
        for (;;) {
            std::string_view t = trim(lines[k]);
            if (t.empty() || t.back() != ';' || k + 1 == lines.size()) {
                command += t;
                break;
            }
            command += t.substr(0, t.size() - 1);
            command += ' ';
            ++k;
        }
        try {
            runLine(command);
        } catch (const ExprError& e) {
            throw ScriptError(first, command, e.what(), true, e.code());
        } catch (const std::exception& e) {
            throw ScriptError(first, command, e.what(), false, ExprErrorCode::Command);
        }
    }
}

}  // namespace xbase::expr
