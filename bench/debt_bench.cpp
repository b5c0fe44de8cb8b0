// The debt liquidation over a large register: the demo maker's 100,000 properties with a
// generated ledger of about a million rows under its eight tags (ten tax years a property,
// twenty for 1,000 of them, a part payment in one year of ten). Times one property's debt over
// 1,000 accounts drawn at random (median and 99th percentile), then the whole register, on one
// core.
//   build/bench/debt_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/text_ui.h"
#include "large_demo.h"
#include "payments/debt.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

namespace {

const int kYear = 2026;

std::vector<Value> blankRow(const xbase::Table& t) {
    std::vector<Value> row;
    for (const auto& f : t.fields()) {
        switch (f.type) {
            case 'N':
            case 'F':
                row.emplace_back(0.0);
                break;
            case 'D':
                row.emplace_back(Date{});
                break;
            case 'L':
                row.emplace_back(false);
                break;
            default:
                row.emplace_back(std::string());
        }
    }
    return row;
}

// The ledger made anew: the bills and part payments of every account, then its tags.
size_t makeLedger(const fs::path& data, const std::vector<std::string>& accounts) {
    const fs::path path = data / "IPTRAIDC.DBF";
    xbase::FieldList fields;
    {
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive);
        fields = t->fields();
    }
    xbase::Table::removeFiles(path);
    auto t = xbase::Table::create(path, fields);
    auto at = [&](const char* name) { return size_t(t->fieldIndex(name)); };
    const std::vector<Value> blank = blankRow(*t);
    size_t rows = 0;
    int number = 0;
    for (size_t i = 0; i < accounts.size(); ++i) {
        const int years = i < 1000 ? 20 : 10;
        for (int k = 0; k < years; ++k) {
            const int y = kYear - years + k;
            char numero[16];
            std::snprintf(numero, sizeof numero, "IP%06d", ++number % 1000000);
            const double monto = 100000 + double(i % 50) * 1000;
            std::vector<Value> row = blank;
            row[at("codigo")] = Value("130507");
            row[at("apu_dir")] = Value(accounts[i]);
            row[at("emision")] = Value(Date::fromYmd(y, 1, 1));
            row[at("vence")] = Value(Date::fromYmd(y, 3, 31));
            row[at("tipo")] = Value("FC");
            row[at("numero")] = Value(numero);
            row[at("comproba")] = Value(numero);
            row[at("monto")] = Value(monto);
            row[at("detalle")] = Value("IMPUESTO PREDIAL UNIFICADO");
            row[at("tipo_comp")] = Value("NC");
            row[at("base_imp")] = Value(monto);
            row[at("codcon")] = Value("IMPRE");
            row[at("prdopago")] = Value(y);
            row[at("cod_prc")] = Value("1.1.01.01");
            row[at("an_prc")] = Value("1.1.01.02");
            t->append(row);
            ++rows;
            if ((i + size_t(k)) % 10 == 0) {  // half of that year paid, with its interest
                row[at("emision")] = Value(Date::fromYmd(y, 6, 1));
                row[at("tipo")] = Value("CA");
                row[at("tipo_comp")] = Value("IN");
                row[at("monto")] = Value(-monto / 2);
                row[at("interes")] = Value(monto / 50);
                t->append(row);
                ++rows;
            }
        }
    }
    xbase::IndexSet& set = xbase::createStructuralIndex(*t);
    for (const char* tag :
         {"codigo", "apu_dir", "tipo", "prdopago", "numero", "comproba", "emision", "tipo_comp"})
        set.createTag(tag, tag);
    return rows;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main() {
    const fs::path prog = largedemo::makeProgramFolder("debt_bench");
    if (prog.empty()) return 1;
    const fs::path data = prog / "BENCH26";
    std::vector<std::string> accounts;
    {
        auto mae = xbase::Table::open(data / "IPMAE.DBF");
        const int f = mae->fieldIndex("cuentapre");
        mae->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) accounts.push_back(r.text(f).substr(0, 5));
            return true;
        });
    }
    auto start = std::chrono::steady_clock::now();
    const size_t rows = makeLedger(data, accounts);
    std::printf("ledger of %zu rows for %zu accounts made in %.1f s\n", rows, accounts.size(),
                largedemo::seconds(start));

    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH26");
    program.set("g_fecha", Date::fromYmd(kYear, 6, 15));
    program.set("g_periodo", std::to_string(kYear));
    program.clock = [] {
        return xbase::expr::ClockReading{Date::fromYmd(kYear, 6, 15), 10 * 3600000};
    };
    program.setParameters(shell::ParameterRecord::read(data));

    start = std::chrono::steady_clock::now();
    payments::DebtEngine engine(program, {});
    std::printf("engine set up in %.3f s\n", largedemo::seconds(start));

    std::mt19937 rng(35);
    std::vector<double> ms;
    size_t owing = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string& a = accounts[rng() % accounts.size()];
        auto t0 = std::chrono::steady_clock::now();
        payments::Debt d = engine.liquidate(a, engine.propertyOf(a));
        ms.push_back(largedemo::seconds(t0) * 1000);
        owing += d.years.empty() ? 0 : 1;
    }
    std::printf("one property (1,000 random accounts, %zu owing): median %.3f ms, p99 %.3f ms\n",
                owing, percentile(ms, 0.5), percentile(ms, 0.99));

    start = std::chrono::steady_clock::now();
    const std::clock_t cpu = std::clock();
    size_t years = 0;
    double total = 0;
    for (const auto& a : accounts) {
        payments::Debt d = engine.liquidate(a, engine.propertyOf(a));
        years += d.years.size();
        total += d.total();
    }
    std::printf(
        "whole register: %zu properties, %zu years of debt, total %.0f, in %.1f s (%.1f s of "
        "processor)\n",
        accounts.size(), years, total, largedemo::seconds(start),
        double(std::clock() - cpu) / CLOCKS_PER_SEC);
    fs::remove_all(prog);
    return 0;
}
