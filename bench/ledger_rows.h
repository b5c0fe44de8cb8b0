#pragma once
// The ledger-like rows the engine benchmarks share: about 400 bytes a row with the ledger's eight
// single-field tags (codigo, apu_dir, tipo, prdopago, numero, comproba, emision, tipo_comp), the
// values drawn at random as a ledger would hold them.

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "xbase/field.h"
#include "xbase/value.h"

namespace ledgerbench {

using namespace xbase;

const char* const kTags[] = {"codigo", "apu_dir",  "tipo",    "prdopago",
                             "numero", "comproba", "emision", "tipo_comp"};

inline FieldList ledgerFields() {
    FieldList f = {makeField("CODIGO", 'C', 20),     makeField("APU_DIR", 'C', 5),
                   makeField("TIPO", 'C', 2),        makeField("PRDOPAGO", 'N', 4),
                   makeField("NUMERO", 'C', 10),     makeField("COMPROBA", 'C', 10),
                   makeField("EMISION", 'D'),        makeField("TIPO_COMP", 'C', 2),
                   makeField("MONTO", 'N', 20, 2),   makeField("DETALL_BAN", 'C', 60),
                   makeField("CODCON", 'C', 5),      makeField("VENCE", 'D'),
                   makeField("INTERES", 'N', 17, 2), makeField("DETALLE", 'C', 120),
                   makeField("ORIGEN", 'C', 10),     makeField("CUENTAPRE", 'C', 20),
                   makeField("OBSERVA", 'C', 80)};
    uint32_t off = 1;
    for (auto& d : f) {
        d.offset = off;
        off += d.width;
    }
    return f;
}

// The values of one row's key fields, drawn at random as a ledger would hold them.
struct RowMaker {
    std::mt19937 rng{1};
    std::vector<std::string> accounts;
    RowMaker() {
        for (int i = 0; i < 40000; ++i) {
            char a[8];
            std::snprintf(a, sizeof a, "%c%04d", 'A' + i / 10000, i % 10000);
            accounts.push_back(a);
        }
    }
    std::vector<Value> row(uint32_t r) {
        static const char* tipos[] = {"FC", "CA", "ND", "FC"};
        char cod[16], num[16], comp[16];
        std::snprintf(cod, sizeof cod, "1.3.05.07.%02u", unsigned(rng() % 60));
        std::snprintf(num, sizeof num, "IP%06u", r);
        std::snprintf(comp, sizeof comp, "%07u", r / 3);
        Date d = Date::fromYmd(2000 + rng() % 26, 1 + rng() % 12, 1 + rng() % 28);
        return {Value(cod),
                Value(accounts[rng() % accounts.size()]),
                Value(tipos[r % 4]),
                Value(int(2000 + rng() % 26)),
                Value(num),
                Value(comp),
                Value(d),
                Value(r % 3 ? "NC" : "IN"),
                Value((rng() % 10000000) / 100.0),
                Value(""),
                Value("IMPRE"),
                Value(d),
                Value(0.0),
                Value("Impuesto predial unificado vigencia actual"),
                Value("Predial"),
                Value(""),
                Value("")};
    }
};

}  // namespace ledgerbench
