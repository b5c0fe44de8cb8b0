#pragma once
// A data folder whose March is open with balance rows for the fixture's accounts and budget
// codes, and the interest account 42100501 mapped to the budget pair I1/I2; helpers that write
// month-file lines, read what the month files hold, and check after every posting that each
// voucher of the line files sums to zero, that each balance file holds exactly what the lines
// put in, and that nothing was staged.

#include <map>
#include <string>
#include <vector>

#include "integration_support.h"
#include "suite/month_files.h"
#include "templates/table_access.h"
#include "xbase/number.h"

namespace integration::testing {

using suite::MonthFile;

inline Date march(int day) {
    return Date::fromYmd(2015, 3, day);
}

class MonthEntries : public IntegrationFolder {
  protected:
    void SetUp() override {
        IntegrationFolder::SetUp();
        balanceRows(MonthFile::AccountingBalances,
                    {"13050501", "41050501", "11050501", "42100501", "53050501"});
        balanceRows(MonthFile::BudgetBalances, {"P1", "P2", "I1", "I2"});
        balanceRows(MonthFile::BankBalances, {"11050501"});
        auto k = Table::open(data() / "KVINTPRE.DBF");
        k->append({Value("42100501"), Value("I1"), Value("I2")});
    }

    fs::path month(MonthFile f) const {
        return data() / suite::monthFileName(f, "03", suite::Flavour::Win);
    }
    void balanceRows(MonthFile f, const std::vector<std::string>& accounts) {
        auto t = Table::open(month(f));
        for (const auto& a : accounts)
            t->append({Value(a), Value("Cuenta " + a), Value(0.0), Value(0.0), Value(0.0)});
    }

    // A line of a line or header file, with its index files, as another writer leaves it.
    void monthLine(MonthFile f, const std::string& comproba, const std::string& tipoComp,
                   Date fecha, const std::string& origen, const std::string& codigo = "13050501",
                   double monto = 0) {
        auto t = suite::openMonthFile(data(), f, "03", suite::Flavour::Win);
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("CODIGO"), Value(codigo));
        t->put(r, t->fieldIndex("MONTO"), Value(monto));
        t->put(r, t->fieldIndex("ORIGEN"), Value(origen));
        t->put(r, t->fieldIndex("TIPO_COMP"), Value(tipoComp));
        t->put(r, t->fieldIndex("COMPROBA"), Value(comproba));
        t->put(r, t->fieldIndex("FECHA_COM"), Value(fecha));
    }

    // The visible rows of a month file as an outside reader sees them.
    std::vector<std::string> rows(MonthFile f,
                                  std::vector<std::string> fields = {"CODIGO", "MONTO"}) {
        auto out = dbfRows(month(f), fields);
        return out;
    }
    // "DEBITOS/CREDITOS" of each balance row with a move, by account.
    std::map<std::string, std::string> balances(MonthFile f) {
        std::map<std::string, std::string> out;
        auto t = Table::open(month(f), xbase::OpenMode::ReadOnly);
        t->scan([&](const xbase::RecordRef& r) {
            double d = r.number(t->fieldIndex("DEBITOS")), c = r.number(t->fieldIndex("CREDITOS"));
            if (!r.deleted() && (d != 0 || c != 0))
                out[templates::trimmedAt(r, 0)] =
                    xbase::formatFixed(d, 0) + "/" + xbase::formatFixed(c, 0);
            return true;
        });
        return out;
    }
    // Every file of the month and its indexes, byte for byte.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(data())) {
            std::string n = e.path().filename().string();
            if (n.find("03") != std::string::npos) out[n] = bytes(e.path());
        }
        return out;
    }

    // The money invariants after a posting: every voucher of the accounting and budget lines
    // sums to zero; each balance file holds what the rule puts in for the visible lines of its
    // file (accounting, budget, bank); nothing is staged.
    void expectMoneyInvariants() {
        SCOPED_TRACE("money invariants");
        for (MonthFile f : {MonthFile::AccountingLines, MonthFile::BudgetLines}) {
            std::map<std::string, int64_t> sums;
            auto t = Table::open(month(f), xbase::OpenMode::ReadOnly);
            int tc = t->fieldIndex("TIPO_COMP"), cp = t->fieldIndex("COMPROBA"),
                mo = t->fieldIndex("MONTO");
            t->scan([&](const xbase::RecordRef& r) {
                if (!r.deleted())
                    sums[templates::trimmedAt(r, tc) + " " + templates::trimmedAt(r, cp)] +=
                        xbase::toUnits(r.number(mo));
                return true;
            });
            for (const auto& [voucher, sum] : sums) EXPECT_EQ(sum, 0) << voucher;
        }
        EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
        const std::pair<MonthFile, MonthFile> pairs[] = {
            {MonthFile::AccountingLines, MonthFile::AccountingBalances},
            {MonthFile::BudgetLines, MonthFile::BudgetBalances},
            {MonthFile::BankLines, MonthFile::BankBalances}};
        for (const auto& [lines, file] : pairs) {
            std::map<std::string, std::pair<double, double>> want;
            auto b = Table::open(month(file), xbase::OpenMode::ReadOnly);
            b->scan([&](const xbase::RecordRef& r) {
                if (!r.deleted()) want[templates::trimmedAt(r, 0)] = {0, 0};
                return true;
            });
            auto t = Table::open(month(lines), xbase::OpenMode::ReadOnly);
            t->scan([&](const xbase::RecordRef& r) {
                auto it = want.find(templates::trimmedAt(r, t->fieldIndex("CODIGO")));
                if (r.deleted() || it == want.end()) return true;
                double whole = xbase::roundHalfAway(r.number(t->fieldIndex("MONTO")), 0);
                (whole > 0 ? it->second.first : it->second.second) += whole;
                return true;
            });
            std::map<std::string, std::string> expected;
            for (const auto& [a, dc] : want)
                if (dc.first != 0 || dc.second != 0)
                    expected[a] =
                        xbase::formatFixed(dc.first, 0) + "/" + xbase::formatFixed(dc.second, 0);
            EXPECT_EQ(balances(file), expected)
                << suite::monthFileName(file, "03", suite::Flavour::Win);
        }
        for (const char* s : {"IPTRACON.DBF", "IPTRAPRE.DBF", "IPTRABAN.DBF"})
            EXPECT_EQ(visible(s), 0u) << s;
    }
};

}  // namespace integration::testing
