#include <gtest/gtest.h>

#include <cstdio>

#include "context_fixture.h"
#include "xbase/error.h"
#include "xbase/query.h"

using namespace xbase;
using xbase::testing::makeTable;
using xbase::testing::TempFolder;

namespace {

// A ledger and a property register, small enough to see every row. Row 6 is deleted; account
// 00003 has no property.
class Ledger : public ::testing::Test {
  protected:
    void SetUp() override {
        makeTable(dir.path(), "IPTRAIDC.DBF",
                  {makeField("APU_DIR", 'C', 5), makeField("PRDOPAGO", 'N', 4),
                   makeField("CODCON", 'C', 5), makeField("NUMERO", 'N', 6),
                   makeField("MONTO", 'N', 17, 2), makeField("TIPO", 'C', 2)},
                  {{"00001", 2020, "IMPRE", 1, 100.0, "FC"},
                   {"00002", 2020, "IMPRE", 2, 50.0, "FC"},
                   {"00001", 2020, "IMPRE", 3, -100.0, "CA"},
                   {"00001", 2021, "IMPRE", 4, 120.0, "FC"},
                   {"00003", 2021, "BOMB", 5, 10.0, "FC"},
                   {"00002", 2020, "IMPRE", 6, 50.0, "FC"},
                   {"00002", 2021, "BOMB", 7, 5.0, "FC"}},
                  {6});
        makeTable(dir.path(), "IPMAE.DBF",
                  {makeField("CUENTAPRE", 'C', 5), makeField("NOMBRE_PRE", 'C', 10),
                   makeField("TIPO", 'C', 1)},
                  {{"00002", "Beto", "U"}, {"00001", "Ana", "R"}});
        ledger = Table::open(dir.path() / "IPTRAIDC.DBF");
        register_ = Table::open(dir.path() / "IPMAE.DBF");
    }

    static std::vector<double> numbers(const Rowset& rs, std::string_view column) {
        std::vector<double> out;
        for (size_t i = 0; i < rs.size(); ++i) out.push_back(rs.at(i, column).num());
        return out;
    }
    static std::vector<std::string> texts(const Rowset& rs, std::string_view column) {
        std::vector<std::string> out;
        for (size_t i = 0; i < rs.size(); ++i) {
            const Value& v = rs.at(i, column);
            out.push_back(v.isNull() ? "<null>" : v.str());
        }
        return out;
    }

    TempFolder dir;
    std::unique_ptr<Table> ledger;
    std::unique_ptr<Table> register_;
};

}  // namespace

TEST_F(Ledger, ScanFiltersOnTheRawRecordAndLeavesDeletedRowsOut) {
    TableScan scan(*ledger, {"numero", "monto"});
    int tipo = scan.field("TIPO");
    scan.where([tipo](const RecordRef& r) { return r.raw(tipo) == "FC"; });
    Rowset rs = materialize(scan);
    ASSERT_EQ(rs.columns().size(), 2u);
    EXPECT_EQ(rs.columns()[1], makeField("MONTO", 'N', 17, 2));
    EXPECT_EQ(numbers(rs, "NUMERO"), (std::vector<double>{1, 2, 4, 5, 7}));
    scan.includeDeleted();
    EXPECT_EQ(countOf(scan), 6u);
    EXPECT_THROW(TableScan(*ledger, {"NOHAY"}), Error);
}

TEST(Query, SortIsStableForEqualKeysInBothDirections) {
    // Enough rows that a sort which is not stable would show it.
    Rowset rs({makeField("CLAVE", 'N', 2), makeField("ORDEN", 'N', 4)});
    for (int i = 0; i < 300; ++i) rs.add({Value((i * 7) % 5), Value(i)});
    for (bool desc : {false, true}) {
        Rowset s = rs;
        sortRows(s, {{"clave", desc}});
        for (size_t i = 1; i < s.size(); ++i) {
            double k0 = s[i - 1][0].num(), k1 = s[i][0].num();
            ASSERT_TRUE(desc ? k0 >= k1 : k0 <= k1);
            if (k0 == k1) {
                ASSERT_LT(s[i - 1][1].num(), s[i][1].num()) << "row " << i;
            }
        }
    }
}

TEST_F(Ledger, SortsOnSeveralKeysKeepingLedgerOrder) {
    TableScan scan(*ledger);
    Rowset s = sorted(scan, {{"APU_DIR"}, {"PRDOPAGO"}});
    EXPECT_EQ(numbers(s, "NUMERO"), (std::vector<double>{1, 3, 4, 2, 7, 5}));
    s = sorted(scan, {{"PRDOPAGO", true}, {"APU_DIR"}});
    EXPECT_EQ(numbers(s, "NUMERO"), (std::vector<double>{4, 7, 5, 1, 3, 2}));
}

TEST(Query, TextOrderIsTheCodePagesByteOrder) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"ABC", "ABD", -1},   {"AB", "ABC", -1},   {"ABC", "ABC", 0},
        {"Z", "a", -1},       {"O", "Ñ", -1},      {"€", "Ñ", -1},
        {"PEÑA", "PEÑB", -1}, {"ÁRBOL", "ÑU", -1}, {"A ", "A", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareValues(Value(c.a), Value(c.b)), c.order) << c.a << " " << c.b;
        EXPECT_EQ(compareValues(Value(c.b), Value(c.a)), -c.order) << c.b << " " << c.a;
    }
    EXPECT_LT(compareValues(Value(), Value("")), 0);  // null first
    EXPECT_LT(compareValues(Value(Date::fromYmd(2020, 1, 2)), Value(Date::fromYmd(2020, 2, 1))), 0);
}

TEST_F(Ledger, GroupKeepsTheFirstRowsFieldsAndHavingFiltersSums) {
    TableScan scan(*ledger);
    Rowset g =
        groupBy(scan, {"APU_DIR", "PRDOPAGO"},
                {sumAgg(scan, "MONTO"), countAgg("CUANTOS"), maxAgg(scan, "NUMERO", "ULTIMO")});
    // Columns: the source's, MONTO now the sum in N(20,2), then the new ones.
    ASSERT_EQ(g.columns().size(), 8u);
    EXPECT_EQ(g.columns()[4], makeField("MONTO", 'N', 20, 2));
    EXPECT_EQ(g.columns()[6], makeField("CUANTOS", 'N', 10));
    EXPECT_EQ(g.columns()[7].name, "ULTIMO");
    // Groups in the order of their first row; NUMERO and TIPO from that first row.
    EXPECT_EQ(texts(g, "APU_DIR"),
              (std::vector<std::string>{"00001", "00002", "00001", "00003", "00002"}));
    EXPECT_EQ(numbers(g, "MONTO"), (std::vector<double>{0, 50, 120, 10, 5}));
    EXPECT_EQ(numbers(g, "NUMERO"), (std::vector<double>{1, 2, 4, 5, 7}));
    EXPECT_EQ(texts(g, "TIPO"), (std::vector<std::string>{"FC", "FC", "FC", "FC", "FC"}));
    EXPECT_EQ(numbers(g, "CUANTOS"), (std::vector<double>{2, 1, 1, 1, 1}));  // row 6 deleted
    EXPECT_EQ(numbers(g, "ULTIMO"), (std::vector<double>{3, 2, 4, 5, 7}));

    int monto = g.columnOf("MONTO");
    Rowset having = filter(g, [monto](const Row& r) { return r[monto].num() != 0; });
    EXPECT_EQ(numbers(having, "NUMERO"), (std::vector<double>{2, 4, 5, 7}));
}

TEST_F(Ledger, GroupsOverColumnsChosenAtRunTime) {
    // One column per concept code, as the liquidation's working tables have.
    TableScan scan(*ledger);
    Rowset all = project(scan, {col(scan, "CODCON")});
    Rowset codes = distinct(all);
    int codcon = scan.columnOf("CODCON"), monto = scan.columnOf("MONTO");
    std::vector<Projection> cols{col(scan, "PRDOPAGO", "ANO")};
    std::vector<std::string> names;
    for (const Row& c : codes.rows()) {
        std::string code = c[0].str();
        names.push_back(code.substr(0, code.find(' ')));
        cols.push_back(computed(makeField(names.back(), 'N', 17, 2), [=](const Row& r) {
            return Value(r[codcon].str() == code ? r[monto].num() : 0.0);
        }));
    }
    Rowset wide = project(scan, cols);
    std::vector<Aggregate> sums;
    for (const std::string& n : names) sums.push_back(sumAgg(wide, n, {}, 17));
    Rowset g = groupBy(wide, {"ANO"}, sums);
    ASSERT_EQ(names, (std::vector<std::string>{"IMPRE", "BOMB"}));
    EXPECT_EQ(numbers(g, "ANO"), (std::vector<double>{2020, 2021}));
    EXPECT_EQ(numbers(g, "IMPRE"), (std::vector<double>{50, 120}));
    EXPECT_EQ(numbers(g, "BOMB"), (std::vector<double>{0, 15}));
}

TEST_F(Ledger, DistinctKeepsTheFirstOfEqualRows) {
    TableScan scan(*ledger, {"APU_DIR", "PRDOPAGO"});
    Rowset d = distinct(scan);
    EXPECT_EQ(texts(d, "APU_DIR"),
              (std::vector<std::string>{"00001", "00002", "00001", "00003", "00002"}));
    EXPECT_EQ(numbers(d, "PRDOPAGO"), (std::vector<double>{2020, 2020, 2021, 2021, 2021}));
}

TEST_F(Ledger, LeftJoinKeepsLedgerRowsWithoutProperty) {
    TableScan rows(*ledger, {"APU_DIR", "NUMERO", "TIPO"});
    TableScan props(*register_);
    KeyFn lk = keyColumns(rows, {"APU_DIR"}), rk = keyColumns(props, {"CUENTAPRE"});

    Rowset left = leftJoin(rows, props, lk, rk);
    ASSERT_EQ(left.columns().size(), 6u);
    EXPECT_EQ(left.columns()[5].name, "TIPO_B");  // the right side's name clash
    EXPECT_EQ(numbers(left, "NUMERO"), (std::vector<double>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(texts(left, "NOMBRE_PRE"),
              (std::vector<std::string>{"Ana       ", "Beto      ", "Ana       ", "Ana       ",
                                        "<null>", "Beto      "}));
    Rowset inner = innerJoin(rows, props, lk, rk);
    EXPECT_EQ(numbers(inner, "NUMERO"), (std::vector<double>{1, 2, 3, 4, 7}));
}

TEST_F(Ledger, InAndNotInASubquery) {
    // Properties with ledger rows of 2021; ledger rows of accounts not registered.
    TableScan props(*register_, {"CUENTAPRE"});
    TableScan paid(*ledger, {"APU_DIR"});
    int year = paid.field("PRDOPAGO");
    paid.where([=](const RecordRef& r) { return r.number(year) == 2021; });
    KeyFn pk = keyColumns(props, {"CUENTAPRE"}), lk = keyColumns(paid, {"APU_DIR"});
    EXPECT_EQ(texts(semiJoin(props, paid, pk, lk), "CUENTAPRE"),
              (std::vector<std::string>{"00002", "00001"}));
    TableScan ledgerRows(*ledger, {"APU_DIR", "NUMERO"});
    Rowset orphans = antiJoin(ledgerRows, props, keyColumns(ledgerRows, {"APU_DIR"}), pk);
    EXPECT_EQ(numbers(orphans, "NUMERO"), (std::vector<double>{5}));
}

TEST_F(Ledger, FirstLastAndFirstRowsInLedgerOrder) {
    TableScan scan(*ledger, {"NUMERO"});
    int tipo = scan.field("TIPO");
    scan.where([tipo](const RecordRef& r) { return r.raw(tipo) == "FC"; });
    EXPECT_EQ(firstRow(scan), (Row{Value(1.0)}));
    EXPECT_EQ(lastRow(scan), (Row{Value(7.0)}));
    EXPECT_EQ(numbers(firstRows(scan, 3), "NUMERO"), (std::vector<double>{1, 2, 4}));
    EXPECT_TRUE(firstRows(scan, 0).empty());
    scan.where([](const RecordRef&) { return false; });
    EXPECT_FALSE(firstRow(scan).has_value());
}

TEST(Query, JoinsOnKeysComputedAcrossTypes) {
    // ano N(4) = VAL(periodo C(4)); each left row meets its matches in right order.
    Rowset campos({makeField("ANO", 'N', 4)});
    for (int y : {2021, 2020, 2019}) campos.add({Value(y)});
    Rowset pagos({makeField("PERIODO", 'C', 4), makeField("NETO", 'N', 10)});
    pagos.add({Value("2020"), Value(1)});
    pagos.add({Value("2021"), Value(2)});
    pagos.add({Value("2020"), Value(3)});
    Rowset j = innerJoin(
        campos, pagos, [](const Row& r) { return Row{r[0]}; },
        [](const Row& r) { return Row{Value(std::stod(r[0].str()))}; });
    std::vector<double> neto;
    for (const Row& r : j.rows()) neto.push_back(r[2].num());
    EXPECT_EQ(neto, (std::vector<double>{2, 1, 3}));
}

TEST_F(Ledger, UnionWithAndWithoutDistinct) {
    auto byYear = [&](int year) {
        TableScan s(*ledger, {"APU_DIR"});
        int y = s.field("PRDOPAGO");
        s.where([=](const RecordRef& r) { return r.number(y) == year; });
        return s;
    };
    TableScan a = byYear(2020), b = byYear(2021);
    EXPECT_EQ(texts(unionOf(a, b, true), "APU_DIR"),
              (std::vector<std::string>{"00001", "00002", "00001", "00001", "00003", "00002"}));
    Rowset wider =
        project(b, {computed(makeField("CUENTA", 'C', 8), [](const Row& r) { return r[0]; })});
    Rowset u = unionOf(a, wider);
    // Text is blank-padded to the wider column, so equal codes of both sides are one row.
    EXPECT_EQ(texts(u, "APU_DIR"), (std::vector<std::string>{"00001   ", "00002   ", "00003   "}));
    EXPECT_EQ(u.columns()[0].width, 8);
    Rowset two({makeField("A", 'C', 1), makeField("B", 'C', 1)});
    EXPECT_THROW(unionOf(a, two), Error);
}

TEST_F(Ledger, ScalarAggregatesAndExists) {
    auto where = [&](std::function<bool(const RecordRef&)> p) {
        TableScan s(*ledger);
        s.where(std::move(p));
        return s;
    };
    int apu = ledger->fieldIndex("APU_DIR"), tipo = ledger->fieldIndex("TIPO"),
        monto = ledger->fieldIndex("MONTO");
    TableScan fc = where([=](const RecordRef& r) { return r.raw(tipo) == "FC"; });
    EXPECT_EQ(maxOf(fc, "NUMERO"), Value(7));
    EXPECT_EQ(minOf(fc, "APU_DIR"), Value("00001"));
    TableScan one = where([=](const RecordRef& r) { return r.raw(apu) == "00001"; });
    EXPECT_DOUBLE_EQ(sumOf(one, "MONTO"), 120.0);
    EXPECT_EQ(countOf(one), 3u);
    TableScan none = where([=](const RecordRef& r) { return r.raw(apu) == "99999"; });
    EXPECT_FALSE(maxOf(none, "NUMERO").has_value());
    EXPECT_FALSE(exists(none));

    int tested = 0;
    TableScan negative = where([&](const RecordRef& r) {
        ++tested;
        return r.number(monto) < 0;
    });
    EXPECT_TRUE(exists(negative));
    EXPECT_EQ(tested, 3);  // stopped at the first negative amount, row 3
}

TEST_F(Ledger, IntoWritesAWorkingTableWithControlledTypes) {
    TableScan scan(*ledger);
    Rowset g = groupBy(scan, {"APU_DIR"}, {sumAgg(scan, "MONTO", "SUMA", 20)});
    int suma = g.columnOf("SUMA");
    Rowset out = project(
        g, {col(g, "APU_DIR", "cuenta"),
            computed(makeField("SUMA", 'N', 20, 0), [=](const Row& r) { return r[suma]; }),
            computed(makeField("periodo", 'C', 4), [](const Row&) { return Value("    "); }),
            computed(makeField("NUMERORC", 'N', 10), [](const Row&) { return Value(0); })});
    // A file of that name in other letter case is the one replaced.
    makeTable(dir.path(), "ab0000010.dbf", {makeField("X", 'C', 1)}, {{"X"}});
    into(out, dir.path(), "AB0000010").reset();

    auto t = Table::open(dir.path() / "AB0000010.DBF");
    EXPECT_EQ(t->path().filename(), "ab0000010.dbf");
    FieldList want{makeField("CUENTA", 'C', 5), makeField("SUMA", 'N', 20, 0),
                   makeField("PERIODO", 'C', 4), makeField("NUMERORC", 'N', 10)};
    EXPECT_EQ(t->fields(), want);
    ASSERT_EQ(t->recordCount(), 3u);
    EXPECT_EQ(t->getRow(1), (Row{Value("00001"), Value(120.0), Value("    "), Value(0.0)}));
    EXPECT_EQ(t->getRow(3), (Row{Value("00003"), Value(10.0), Value("    "), Value(0.0)}));
    t.reset();

    // An independent reader sees the same table.
    std::string cmd = std::string(IP_DEBIAN_PYTHON) +
                      " -c \"import dbfread,sys; t=dbfread.DBF(sys.argv[1]); "
                      "print(';'.join('%s,%d' % (r['CUENTA'], r['SUMA']) for r in t))\" " +
                      (dir.path() / "ab0000010.dbf").string();
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(std::string(buf, n), "00001,120;00002,55;00003,10\n");
}

TEST_F(Ledger, LeftJoinNullsAreWrittenAsBlanksAndRowsAppendByName) {
    TableScan rows(*ledger, {"APU_DIR", "NUMERO"});
    TableScan props(*register_, {"CUENTAPRE", "NOMBRE_PRE"});
    Rowset j =
        leftJoin(rows, props, keyColumns(rows, {"APU_DIR"}), keyColumns(props, {"CUENTAPRE"}));
    auto t = into(j, dir.path() / "IPTRAIDR");
    EXPECT_EQ(t->get(5, 3), Value("          "));  // account 00003 has no property

    makeTable(
        dir.path(), "DESTINO.DBF",
        {makeField("NUMERO", 'N', 6), makeField("OTRO", 'C', 3), makeField("APU_DIR", 'C', 5)}, {});
    auto dest = Table::open(dir.path() / "DESTINO.DBF");
    EXPECT_EQ(appendRows(rows, *dest), 6u);
    EXPECT_EQ(dest->getRow(2), (Row{Value(2.0), Value("   "), Value("00002")}));
}
