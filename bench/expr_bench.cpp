// Evaluation speed of a rate row's condition and base over the liquidation variables, compiled
// once as billing by ranges does. Target: at least 5 million evaluations per second on one core.

#include <benchmark/benchmark.h>

#include "xbase/expr/expression.h"

using namespace xbase;
using namespace xbase::expr;

namespace {

struct Liquidation {
    Variables vars;
    BasicEnvironment env{vars};
    Liquidation() {
        // A property loaded as billing publishes it: every field as "X" + name, the assessed value.
        const char* fields[] = {"XCODPRE", "XCUENTAPRE", "XTIPO_PRE", "XCLASE_PRE", "XDIRECCION",
                                "XZONA",   "XSECTOR",    "XCUOTAS",   "XAUX_1",     "XNOMBRES"};
        for (const char* f : fields) vars.set(f, Value("0000000000"));
        vars.set("XCOD_ESTRAT", Value("01"));
        vars.set("XAVALUO", Value(12345678.0));
        vars.set("ESTRATO", Value("01"));
    }
};

void conditionAndBase(benchmark::State& state) {
    Liquidation l;
    Expression cond = Expression::compile("XCOD_ESTRAT='01' .AND. XAVALUO>1000000");
    Expression base = Expression::compile("XAVALUO*0.008");
    double sum = 0;
    for (auto _ : state) {
        if (cond.evaluateLogical(l.env)) sum += base.evaluateNumber(l.env);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2);  // two evaluations per iteration
}
BENCHMARK(conditionAndBase);

void condition(benchmark::State& state) {
    Liquidation l;
    Expression cond = Expression::compile("XCOD_ESTRAT='01' .AND. XAVALUO>1000000");
    for (auto _ : state) benchmark::DoNotOptimize(cond.evaluate(l.env));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(condition);

void base(benchmark::State& state) {
    Liquidation l;
    Expression base = Expression::compile("XAVALUO*0.008");
    for (auto _ : state) benchmark::DoNotOptimize(base.evaluate(l.env));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(base);

// A label formula over concept values with rounding and a text function, for comparison.
void formula(benchmark::State& state) {
    Liquidation l;
    l.vars.set("IMPRE", Value(98765.0));
    l.vars.set("BOMBE", Value(1234.5));
    Expression f = Expression::compile("ROUND(IMPRE + BOMBE*0.5, -2) + VAL(LEFT(XCODPRE, 2))");
    for (auto _ : state) benchmark::DoNotOptimize(f.evaluateNumber(l.env));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(formula);

}  // namespace

BENCHMARK_MAIN();
