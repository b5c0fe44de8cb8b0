#pragma once
// The two-process model test's shared half: random writes through a work area in shared use,
// and the check of a work area's view against a brute-force model read afresh from the file.
// Used by the test and by its second process (workarea_child), so it needs no test framework.

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "xbase/context.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace modeltest {

using namespace xbase;

constexpr int kCodigo = 0, kNum = 1;

struct Row {
    uint32_t recno;
    std::string codigo;
    double num;
    bool deleted;
};

// Every row as a fresh handle's block scan reads it: the model.
inline std::vector<Row> modelRows(const std::filesystem::path& table) {
    auto t = Table::open(table);
    std::vector<Row> rows;
    t->scan([&](const RecordRef& r) {
        rows.push_back({r.recno(), std::string(r.raw(kCodigo)), r.number(kNum), r.deleted()});
        return true;
    });
    return rows;
}

// Walks, seeks and counts through `a`, both orders, against the model; "" when they agree.
inline std::string checkView(WorkArea& a, const std::filesystem::path& table) {
    std::vector<Row> all = modelRows(table), visible;
    for (const Row& r : all)
        if (!r.deleted) visible.push_back(r);
    std::vector<Row> byKey = visible;
    std::stable_sort(byKey.begin(), byKey.end(),
                     [](const Row& x, const Row& y) { return x.codigo < y.codigo; });
    for (const char* order : {"", "CODIGO"}) {
        a.setOrder(order);
        const std::vector<Row>& want = *order ? byKey : visible;
        size_t i = 0;
        for (a.goTop(); !a.eof(); a.skip(), ++i) {
            if (i >= want.size())
                return std::string("walk ") + order + ": more rows than the model";
            if (a.recno() != want[i].recno || a.get(kCodigo).str() != want[i].codigo ||
                a.get(kNum).num() != want[i].num)
                return std::string("walk ") + order + ": row " + std::to_string(i) + " is " +
                       std::to_string(a.recno()) + ", the model's " + std::to_string(want[i].recno);
        }
        if (i != want.size()) return std::string("walk ") + order + ": fewer rows than the model";
        // Backwards from the bottom too.
        i = want.size();
        for (a.goBottom(); !a.bof() && !a.eof(); a.skip(-1)) {
            if (i == 0 || a.recno() != want[i - 1].recno)
                return std::string("walk back ") + order + ": differs at " + std::to_string(i);
            --i;
        }
        if (i != 0) return std::string("walk back ") + order + ": stopped early";
    }
    a.setOrder("CODIGO");
    for (const Row& r : all) {
        auto hit = std::find_if(byKey.begin(), byKey.end(),
                                [&](const Row& x) { return x.codigo == r.codigo; });
        bool found = a.seek(Value(r.codigo));
        if (found != (hit != byKey.end()))
            return "seek " + r.codigo + ": found " + std::to_string(found);
        if (found && a.recno() != hit->recno)
            return "seek " + r.codigo + ": row " + std::to_string(a.recno()) + ", the model's " +
                   std::to_string(hit->recno);
    }
    a.setOrder("");
    if (a.visibleCount() != visible.size()) return "visible count differs";
    return "";
}

// One random write through `a`: appends (alone, or several in a transaction), a key or a
// number changed under a row lock, a row deleted or recalled, two rows changed in a
// transaction. Row locks are taken before any write of a transaction, in record order.
inline void randomWrite(WorkArea& a, std::mt19937& rng, const std::string& who) {
    Table& t = a.table();
    auto code = [&] { return who + std::to_string(rng() % 40); };
    uint32_t n = t.recordCount();
    switch (rng() % 6) {
        case 0:
            a.appendBlank();
            a.replace(kCodigo, Value(code()));
            a.replace(kNum, Value(int(rng() % 1000)));
            return;
        case 1: {
            Transaction txn;
            txn.add(t);
            for (int i = 0, k = 1 + int(rng() % 3); i < k; ++i) {
                a.appendBlank();
                a.replace(kCodigo, Value(code()));
                a.replace(kNum, Value(int(rng() % 1000)));
            }
            txn.commit();
            return;
        }
        case 2:
        case 3: {
            uint32_t r = 1 + rng() % n;
            a.go(r);
            t.lockRecord(r);
            a.go(r);  // read again under the lock
            if (rng() % 2)
                a.replace(kCodigo, Value(code()));
            else
                a.replace(kNum, Value(a.get(kNum).num() + 1));
            t.unlockRecord(r);
            return;
        }
        case 4: {
            uint32_t r = 1 + rng() % n;
            a.go(r);
            t.lockRecord(r);
            a.go(r);
            if (a.deleted())
                a.recall();
            else
                a.deleteRecord();
            t.unlockRecord(r);
            return;
        }
        default: {
            uint32_t r1 = 1 + rng() % n, r2 = 1 + rng() % n;
            if (r1 > r2) std::swap(r1, r2);
            Transaction txn;
            txn.add(t);
            t.lockRecord(r1);
            t.lockRecord(r2);
            a.go(r1);
            a.replace(kCodigo, Value(code()));
            a.go(r2);
            a.replace(kNum, Value(a.get(kNum).num() + 10));
            txn.commit();
            t.unlockAll();
            return;
        }
    }
}

}  // namespace modeltest
