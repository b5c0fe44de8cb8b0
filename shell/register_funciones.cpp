// The shared procedures by name, for stored expressions, layouts and the command language.

#include <cmath>

#include "shell/console_bridge.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "xbase/expr/error.h"

namespace shell {

using xbase::Value;
using xbase::expr::ExprError;
using xbase::expr::ExprErrorCode;
using xbase::expr::Procedure;

namespace {

using Args = std::span<const Value>;

double num(Args a, size_t i) {
    if (i >= a.size() || a[i].isNull() || (a[i].isLogical() && !a[i].logical())) return 0;
    if (!a[i].isNumeric()) throw ExprError(ExprErrorCode::TypeMismatch, "se esperaba un número");
    return a[i].num();
}

std::string text(Args a, size_t i) {
    if (i >= a.size() || a[i].isNull() || a[i].isLogical()) return {};
    if (!a[i].isCharacter()) throw ExprError(ExprErrorCode::TypeMismatch, "se esperaba un texto");
    return a[i].str();
}

bool flag(Args a, size_t i) {
    return i < a.size() && a[i].isLogical() && a[i].logical();
}

template <typename F>
Procedure proc(int minArgs, int maxArgs, F f) {
    return Procedure{[f](Args a, xbase::expr::Environment&) { return f(a); }, minArgs, maxArgs};
}

}  // namespace

void registerFunciones(Program& program) {
    Program* p = &program;
    auto both = [&](std::string_view name, Procedure pr) {
        program.procedures().add(name, pr);
        program.library().add(name, std::move(pr));
    };
    both("SIG_DOC", proc(1, 2, [](Args a) {
             try {
                 return Value(SIG_DOC(text(a, 0), num(a, 1)));
             } catch (const NumberingExhausted& e) {
                 throw ExprError(ExprErrorCode::InvalidArgument, e.what());
             }
         }));
    both("STRZERO", proc(2, 2, [](Args a) { return Value(STRZERO(num(a, 0), int(num(a, 1)))); }));
    both("Meses", proc(1, 1, [](Args a) { return Value(Meses(int(num(a, 0)))); }));
    both("Origen", proc(1, 1, [](Args a) { return Value(Origen(int(num(a, 0)))); }));
    both("UltimoDia",
         proc(2, 2, [](Args a) { return Value(UltimoDia(int(num(a, 0)), int(num(a, 1)))); }));
    both("FechaPlazo",
         proc(2, 2, [](Args a) { return Value(FechaPlazo(int(num(a, 0)), int(num(a, 1)))); }));
    both("STRNUMEROS", proc(1, 3, [](Args a) {
             try {
                 return Value(STRNUMEROS(num(a, 0), flag(a, 1)));
             } catch (const std::out_of_range& e) {
                 throw ExprError(ExprErrorCode::InvalidArgument, e.what());
             }
         }));
    both("redondea", proc(1, 3, [](Args a) { return Value(redondea(num(a, 0), num(a, 1))); }));
    both("Nit_DV", proc(1, 1, [p](Args a) {
             auto dv = Nit_DV(a[0], *p);
             return dv ? *dv : Value();
         }));
    both("VALICOD", proc(1, 1, [p](Args a) { return Value(VALICOD(text(a, 0), *p)); }));
    both("NetError", proc(0, 0, [p](Args) {
             p->set("neter", false);
             return Value(false);
         }));
    both("VALOR_IMPRE", proc(0, 4, [](Args) { return Value(VALOR_IMPRE()); }));

    // These act on files and programs: modules and the command language may call them, stored
    // texts may not.
    auto& lib = program.library();
    lib.add("Arctemp", proc(0, 1, [p](Args a) { return Value(Arctemp(*p, text(a, 0))); }));
    lib.add("BORRATEMPO", proc(0, 0, [p](Args) {
                BORRATEMPO(*p);
                return Value(true);
            }));
    lib.add("SIGPREFIJO", proc(0, 0, [p](Args) { return Value(SIGPREFIJO(*p)); }));
    lib.add("DBCIERRA", proc(1, 1, [p](Args a) {
                if (!p->context) return Value(true);
                return Value(DBCIERRA(*p->context, a[0]));
            }));
    lib.add("FORMATO_PY", proc(1, 7, [p](Args a) {
                // A module's own call takes an argument text that is not text as empty.
                const bool own = static_cast<bool>(p->consoleBridge);
                std::string arguments =
                    own && (a.size() < 2 || !a[1].isCharacter()) ? std::string() : text(a, 1);
                return Value(callConsoleBridge(*p, text(a, 0), arguments, flag(a, 5)));
            }));
}

}  // namespace shell
