#pragma once
// The one large folder of the debt, receipt and report benchmarks: the demo maker's 100,000
// properties (large_demo.h) with a generated ledger of about a million rows under its eight tags.
// Ten tax years a property, twenty for the first 1,000; about a third of the bills paid, half of
// those in full and half in part (with interest); some old years prescribed or annulled; and some
// payments reversed (their rows marked deleted, as the reversal leaves them).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "xbase/index/structural.h"
#include "xbase/table.h"

namespace largeledger {

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

inline std::vector<Value> blankRow(const xbase::Table& t) {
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

struct LedgerCounts {
    size_t rows = 0, bills = 0, paidInFull = 0, paidInPart = 0, prescribed = 0, annulled = 0,
           reversed = 0;
};

// The ledger of `data` emptied: made anew with its fields and no index yet.
inline std::unique_ptr<xbase::Table> emptyLedger(const fs::path& data) {
    const fs::path path = data / "IPTRAIDC.DBF";
    xbase::FieldList fields;
    {
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive);
        fields = t->fields();
    }
    xbase::Table::removeFiles(path);
    return xbase::Table::create(path, fields);
}

// The ledger's eight tags.
inline void tagLedger(xbase::Table& t) {
    xbase::IndexSet& set = xbase::createStructuralIndex(t);
    for (const char* tag :
         {"codigo", "apu_dir", "tipo", "prdopago", "numero", "comproba", "emision", "tipo_comp"})
        set.createTag(tag, tag);
}

// The ledger of `data` made anew for `accounts`, the last tax year `year`.
inline LedgerCounts makeLedger(const fs::path& data, const std::vector<std::string>& accounts,
                               int year) {
    auto t = emptyLedger(data);
    auto at = [&](const char* name) { return size_t(t->fieldIndex(name)); };
    const std::vector<Value> blank = blankRow(*t);
    LedgerCounts n;
    int number = 0, voucher = 0;
    auto append = [&](const std::vector<Value>& row) {
        ++n.rows;
        return t->append(row);
    };
    for (size_t i = 0; i < accounts.size(); ++i) {
        const int years = i < 1000 ? 20 : 10;
        for (int k = 0; k < years; ++k) {
            const int y = year - years + k;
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
            row[at("orden_mov")] = Value("1");
            row[at("cod_prc")] = Value("1.1.01.01");
            row[at("an_prc")] = Value("1.1.01.02");
            append(row);
            ++n.bills;

            // What settles it, drawn from the account and the year.
            const size_t draw = (i * 7 + size_t(k) * 13) % 60;
            char comproba[16];
            std::snprintf(comproba, sizeof comproba, "IP%06d", ++voucher % 1000000);
            row[at("comproba")] = Value(comproba);
            row[at("orden_mov")] = Value("2");
            row[at("emision")] = Value(Date::fromYmd(y, 6, 1));
            if (draw < 20) {  // a third paid: in full or in half, with its interest
                const bool full = draw < 10;
                row[at("tipo")] = Value("CA");
                row[at("tipo_comp")] = Value("IN");
                row[at("monto")] = Value(full ? -monto : -monto / 2);
                row[at("interes")] = Value(monto / 50);
                const uint32_t r = append(row);
                if (draw == 19) {  // a payment reversed afterwards
                    t->setDeleted(r, true);
                    ++n.reversed;
                } else {
                    ++(full ? n.paidInFull : n.paidInPart);
                }
            } else if (k < 3 && (draw == 20 || draw == 21)) {  // an old year written off
                row[at("tipo")] = Value("CA");
                row[at("tipo_comp")] = Value("NC");
                row[at("monto")] = Value(-monto);
                row[at("detall_ban")] = Value(draw == 20 ? "PRESCRIPCION" : "ANULACION");
                append(row);
                ++(draw == 20 ? n.prescribed : n.annulled);
            }
        }
    }
    tagLedger(*t);
    return n;
}

// The accounts of the register, in table order.
inline std::vector<std::string> registerAccounts(const fs::path& data) {
    std::vector<std::string> accounts;
    auto mae = xbase::Table::open(data / "IPMAE.DBF");
    const int f = mae->fieldIndex("cuentapre");
    mae->scan([&](const xbase::RecordRef& r) {
        if (!r.deleted()) accounts.push_back(r.text(f).substr(0, 5));
        return true;
    });
    return accounts;
}

inline void printCounts(const LedgerCounts& n) {
    std::printf(
        "ledger: %zu rows, %zu bills; paid %zu in full, %zu in part; %zu prescribed, %zu annulled, "
        "%zu payments reversed\n",
        n.rows, n.bills, n.paidInFull, n.paidInPart, n.prescribed, n.annulled, n.reversed);
}

}  // namespace largeledger
