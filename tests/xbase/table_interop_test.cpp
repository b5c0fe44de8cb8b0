// Tables written here read by an independent reader (Python dbfread), and a table written by
// another program (shapelib's dbfcreate/dbfadd) read here.

#include <gtest/gtest.h>

#include "table_support.h"
#include "xbase/table.h"

using namespace xbase;
using tabletest::run;
using tabletest::TempDir;

namespace {

// Prints every row, deleted ones marked, one value per line in a plain form.
const char* kDump = R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')
print(t.header.dbversion, len(t.fields), t.header.numrecords)
def show(v):
    if isinstance(v, float): return repr(round(v, 6))
    if hasattr(v, 'isoformat'): return v.isoformat()
    return str(v)
for deleted, recs in ((False, t), (True, t.deleted)):
    for r in recs:
        print(('*' if deleted else '') + '|'.join(show(v) for v in r.values()))
)PY";

std::string dump(const std::filesystem::path& table) {
    std::string cmd = std::string(IP_DEBIAN_PYTHON) + " -c \"$DUMP\" '" + table.string() + "' 2>&1";
    ::setenv("DUMP", kDump, 1);
    return run(cmd);
}

}  // namespace

TEST(Interop, DbfreadReadsWhatIsWrittenHere) {
    TempDir dir;
    {
        auto t = Table::create(
            dir / "FOX.DBF",
            {makeField("NOMBRE", 'C', 12), makeField("MONTO", 'N', 12, 2),
             makeField("ENTERO", 'N', 6), makeField("TASA", 'F', 8, 3), makeField("ACTIVO", 'L'),
             makeField("EMISION", 'D'), makeField("NOTA", 'M'), makeField("CUENTA", 'I'),
             makeField("SALDO", 'Y'), makeField("HORA", 'T'), makeField("RAZON", 'B')});
        t->append({Value("Peña Ñandú"), Value(2.675), Value(-42), Value(0.125), Value(true),
                   Value(Date::fromYmd(2015, 12, 31)), Value("memo con tilde é"), Value(-7),
                   Value(1234.5678), Value(DateTime{Date::fromYmd(2021, 3, 4).jdn, 45296000}),
                   Value(0.1)});
        uint32_t blank = t->appendBlank();
        t->append({Value("borrado"), Value(1.0)});
        t->setDeleted(blank + 1, true);
    }
    EXPECT_EQ(dump(dir / "FOX.DBF"),
              "48 11 3\n"
              "Peña Ñandú|2.68|-42|0.125|True|2015-12-31|memo con tilde é|-7|1234.5678|"
              "2021-03-04T12:34:56|0.1\n"
              "|None|None|None|None|None|None|0|0|None|0.0\n"
              "*borrado|1.0|None|None|None|None|None|0|0|None|0.0\n");

    CreateOptions d3;
    d3.version = 0x03;
    {
        auto t = Table::create(
            dir / "IPDIR.DBF",
            {makeField("CODIGO", 'C', 5), makeField("VALOR", 'N', 17, 2), makeField("FECHA", 'D'),
             makeField("PAGO", 'L'), makeField("DIRECCION", 'M')},
            d3);
        t->append({Value("A1"), Value(9000000000000.25), Value(Date::fromYmd(1999, 1, 2)),
                   Value(false), Value(std::string(700, 'k') + "fin")});
        t->append({Value("A2"), Value(-0.5), Value(), Value(), Value("dos")});
    }
    EXPECT_EQ(dump(dir / "IPDIR.DBF"),
              "131 5 2\n"
              "A1|9000000000000.25|1999-01-02|False|" +
                  std::string(700, 'k') +
                  "fin\n"
                  "A2|-0.5|None|None|dos\n");
}

TEST(Interop, ReadsATableWrittenByShapelib) {
    TempDir dir;
    std::string base = (dir / "prueba").string();
    int status = 0;
    run("dbfcreate '" + base + "' -s NOMBRE 20 -n MONTO 12 2 -n CANT 5 0 && dbfadd '" + base +
            "' \"$(printf 'Pe\\361a')\" 12.5 3 && dbfadd '" + base + "' otro -7.25 0",
        &status);
    ASSERT_EQ(status, 0);
    auto t = Table::open(dir / "PRUEBA.DBF");
    EXPECT_EQ(t->version(), 0x03);
    ASSERT_EQ(t->fieldCount(), 3);
    EXPECT_EQ(t->fields()[1].decimals, 2);
    EXPECT_EQ(t->recordCount(), 2u);
    EXPECT_EQ(t->get(1, 0).str(), "Peña" + std::string(16, ' '));
    EXPECT_EQ(t->get(1, 1).num(), 12.5);
    EXPECT_EQ(t->get(2, 1).num(), -7.25);
    EXPECT_EQ(t->get(2, 2).num(), 0);
    // And a row appended here reads back in the other program's dump.
    t.reset();
    auto w = Table::open(dir / "prueba.dbf", OpenMode::Exclusive);
    w->append({Value("tres"), Value(3.5), Value(9)});
    w.reset();
    std::string out = run("dbfdump '" + base + ".dbf'");
    EXPECT_NE(out.find("tres"), std::string::npos) << out;
    EXPECT_NE(out.find("3.50"), std::string::npos) << out;
}
