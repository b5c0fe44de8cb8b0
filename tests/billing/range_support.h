#pragma once
// The folder billing by ranges and the reversal work in: the billing folder with twelve due
// dates, month 03 open, two concepts (IMPRE 100,000 and BOMBE 7,500, neither for stratum "02"),
// a label line, the working year 2015 and its numbering row, the transfer stand-in.

#include <string>
#include <vector>

#include "billing/range_billing.h"
#include "billing_support.h"
#include "templates/table_access.h"

namespace billing::testing {

class RangeFolder : public BillingFolder {
  protected:
    void SetUp() override {
        BillingFolder::SetUp();
        for (const char* t : {"IPFCHVEN", "IPCONSEP"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        for (int i = 1; i <= 12; ++i) {
            int m = 3 + i, y = 2015;
            if (m > 12) m -= 12, ++y;
            setDueDate(i, xbase::Date::fromYmd(y, m, m == 2 ? 28 : 30));
        }
        program.user = "CAJERO1";
        program.workstation = "CAJA1";
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.set("g_periodo", std::string("2015"));
        suite::openMonth(programDir, data(), "03", suite::Flavour::Win);
        setRates("IMPRE", {{"2010", "2020", 0, 100000, "XCOD_ESTRAT<>'02'"}});
        setRates("BOMBE", {{"2010", "2020", 0, 7500, "XCOD_ESTRAT<>'02'"}});
        setLines({{1, "Impuesto Predial", "IMPRE", "13050501", "13050502", "41050501"},
                  {2, "Mas Bomberil", "BOMBE", "13050601", "13050602", "41050601"},
                  {3, "Total = IMPRE + BOMBE", ""}});
        setConsec("2015", "IP000001", "IP000001");
        fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / "MELSAK.EXE");
    }

    RangeRequest request(const std::string& year, const std::string& from = "",
                         const std::string& to = "") {
        RangeRequest r;
        r.year = year;
        r.proceso = xbase::Date::fromYmd(2015, 3, 10);
        r.from = from;
        r.to = to;
        return r;
    }

    // Due date of instalment `cuota` (an empty date clears it).
    void setDueDate(int cuota, xbase::Date d) {
        auto t = xbase::Table::open(data() / "IPFCHVEN.DBF");
        t->put(static_cast<uint32_t>(cuota), t->fieldIndex("vence"), xbase::Value(d));
    }
    // `field` = `value` in the rows of `table` whose `keyField` is `key`.
    template <typename V>
    void setField(const std::string& table, const std::string& keyField, const std::string& key,
                  const std::string& field, V value) {
        auto t = xbase::Table::open(data() / table);
        int k = t->fieldIndex(keyField), f = t->fieldIndex(field);
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            if (templates::trimmed(t->get(r, k).str()) == key) t->put(r, f, xbase::Value(value));
    }
    void setAll(const std::string& table, const std::string& field, const std::string& value) {
        auto t = xbase::Table::open(data() / table);
        int f = t->fieldIndex(field);
        for (uint32_t r = 1; r <= t->recordCount(); ++r) t->put(r, f, xbase::Value(value));
    }
    void clearConsec() {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        for (uint32_t r = 1; r <= t->recordCount(); ++r) t->setDeleted(r, true);
    }
    // Rows of the month's balance file for these accounts.
    void addBalanceRows(const std::string& mm, const std::vector<std::string>& accounts) {
        auto t = xbase::Table::open(data() / ("DAACON" + mm + ".DBF"));
        for (const auto& a : accounts) {
            uint32_t r = t->appendBlank();
            t->put(r, t->fieldIndex("CODIGO"), xbase::Value(a));
            t->put(r, t->fieldIndex("NOMBRE"), xbase::Value("CUENTA " + a));
            for (const char* f : {"SALDOANT", "DEBITOS", "CREDITOS"})
                t->put(r, t->fieldIndex(f), xbase::Value(0.0));
        }
    }
};

}  // namespace billing::testing
