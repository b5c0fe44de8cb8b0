// The cadastral authority's file load: the column table, the transaction over IPMAE, IPAVALUO
// and IPOTRPRO, the accounts of new properties, the spreadsheet of properties without stratum,
// and what is left untouched when reading or applying fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "register/cadastral_load.h"
#include "register_support.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/order.h"

namespace reg::testing {
namespace {

namespace fs = std::filesystem;

// One line of the file, the fields at their columns.
struct Dat {
    std::string code;
    std::string name;
    char type = ' ';
    std::string ide, address, ha, m2, built, value, year;
};

std::string datLine(const Dat& d) {
    std::string s(150, ' ');
    auto put = [&](size_t from, size_t to, std::string v) {
        v.resize(std::min(v.size(), to - from + 1));
        s.replace(from - 1, v.size(), v);
    };
    put(1, 5, "73001");
    put(6, 20, d.code);
    put(21, 27, "0000000");
    put(28, 60, d.name);
    s[61] = d.type;
    put(63, 74, d.ide);
    put(75, 108, d.address);
    put(111, 118, d.ha);
    put(119, 122, d.m2);
    put(123, 128, d.built);
    put(129, 140, d.value);
    put(146, 149, d.year);
    return s;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The table made from its template with its tags, as the table set makes it.
void makeIndexed(const fs::path& folder, const std::string& name, const std::vector<Row>& rows) {
    makeTable(folder, name, rows);
    const templates::TemplateDef* def = templates::findTable(templateDefs(), name);
    auto t = xbase::Table::open(folder / (name + ".DBF"), xbase::OpenMode::Exclusive);
    xbase::IndexSet& set = xbase::createStructuralIndex(*t);
    for (const auto& tag : def->tags) set.createTag(tag.name, tag.expression);
}

// A field as text: numbers with their decimals, logicals as T or F.
std::string shown(xbase::Table& t, uint32_t r, int f) {
    const xbase::Value v = t.get(r, f);
    if (v.isCharacter()) return rightTrimmed(v.str());
    if (v.isLogical()) return v.logical() ? "T" : "F";
    if (v.isNumeric()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", t.fields()[size_t(f)].decimals, v.num());
        return buf;
    }
    return "?";
}

class CadastralLoadTest : public DataFixture {
  protected:
    void SetUp() override {
        DataFixture::SetUp();
        // codpre, cuentapre, cod_barras, nombre_pre, direccion, zona, sector, clase_pre,
        // tipo_pre, estrato
        makeIndexed(data(), "IPTRAIDC", {});
        makeIndexed(
            data(), "IPMAE",
            {{"010000000001000", "A0001", "", "CASA", "CALLE 1", "URBANA", "CENTRO", 1, "",
              "ESTRATO 1"},
             {"010000000002000", "A0120", "", "LOTE", "CALLE 2", "URBANA", "CENTRO", 1, "",
              "ESTRATO 2"},
             {"000100000003000", "A0050", "", "FINCA", "VEREDA 3", "RURAL", "NORTE", 2, "", ""}});
        // cuentapre, periodo, avaluo
        makeIndexed(data(), "IPAVALUO",
                    {{"A0001", 2024, 1000000.0},
                     {"A0001", 2025, 1100000.0},
                     {"A0050", 2025, 500000.0},
                     {"A0120", 2025, 700000.0},
                     {"A0120", 2026, 777.0}});
        // codpre, apellidos, nombres, tipo_ide, identifica
        makeIndexed(data(), "IPOTRPRO", {{"010000000002000", "VIEJO", "DUENO", 1, 55.0}});
    }

    fs::path writeDat(const std::vector<std::string>& lines, const std::string& name = "C.DAT") {
        const fs::path p = root / name;
        std::ofstream out(p, std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
        return p;
    }

    // The bytes of the three register tables with their indexes.
    std::string registerBytes() {
        std::string all;
        for (const char* f : {"IPMAE.DBF", "IPMAE.CDX", "IPAVALUO.DBF", "IPAVALUO.CDX",
                              "IPOTRPRO.DBF", "IPOTRPRO.CDX"})
            all += slurp(data() / f) + "|";
        return all;
    }

    // "account year value" of every live IPAVALUO row, sorted.
    std::vector<std::string> values() {
        auto t = openShared(data(), "IPAVALUO");
        std::vector<std::string> out;
        for (uint32_t r : liveRows(*t))
            out.push_back(textAt(*t, r, templates::IPAVALUO::cuentapre) + " " +
                          std::to_string(int(numberAt(*t, r, templates::IPAVALUO::periodo))) + " " +
                          std::to_string((long long)numberAt(*t, r, templates::IPAVALUO::avaluo)));
        std::sort(out.begin(), out.end());
        return out;
    }

    // The IPMAE row of a code: field name → text.
    std::map<std::string, std::string> property(const std::string& code) {
        auto t = openShared(data(), "IPMAE");
        for (uint32_t r : liveRows(*t)) {
            if (shown(*t, r, t->fieldIndex("codpre")) != code) continue;
            std::map<std::string, std::string> out;
            for (int f = 0; f < t->fieldCount(); ++f) {
                std::string name = t->fields()[size_t(f)].name;
                for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                out[name] = shown(*t, r, f);
            }
            return out;
        }
        return {};
    }

    // The load, its question answered Yes.
    bool load(const fs::path& file) {
        ui.answer(desk::Answer::Yes);
        return CadastralLoad(program).load(file);
    }
};

// The small fixture: a known property with two owner lines (91 and 7, one value), a known rural
// one, a new property with three lines and a new one with one, a line without code between.
std::vector<std::string> fixtureLines() {
    return {
        datLine({"010000000001000", "PEREZ GOMEZ JUAN-CARLOS", 'C', "000000000007",
                 "CALLE 1 NRO 2-30", "0", "120", "80", "000001500000", "2026"}),
        datLine({"010000000001000", "RUIZ DIAZ ANA-MARIA", ' ', "000000000091",
                 "CALLE 1 NRO 2-30 AP 2", "0", "120", "80", "000001500000", "2026"}),
        datLine({"", "SIN CODIGO", ' ', "1", "X", "0", "0", "0", "0", "2026"}),
        datLine({"000100000003000", "FINCAS", 'N', "900123456", "VEREDA EL ALTO", "00012.50",
                 "0300", "000045", "000000800000", "2026"}),
        datLine({"010000000009000", "NUEVO UNO PRIMERO", 'X', "1001", "CARRERA 9", "0", "200",
                 "150", "2000000", "2026"}),
        datLine({"010000000009000", "NUEVO DOS SEGUNDO", ',', "1002", "CARRERA 9", "0", "200",
                 "150", "2000000", "2026"}),
        datLine({"010000000009000", "NUEVO TRES TERCERO", 'C', "1003", "CARRERA 9", "0", "200",
                 "150", "2000000", "2026"}),
        datLine({"010000000010000", "EMPRESA", 'N', "800555", "AVENIDA 10", "0", "500", "0",
                 "9000000", "2026"}),
    };
}

TEST(CadastralLine, ColumnsAsTheFileWritesThem) {
    struct Case {
        Dat dat;
        int clase, tipo;
        const char *apellidos, *nombres;
        double ide, ha;
    };
    const Case cases[] = {
        {{"000000000001000", "APELLIDO1 APELLIDO2 NOMBRE1-NOMB2", ' ', "000000000091", "", "", "",
          "", "", "2026"},
         2,
         1,
         "APELLIDO1 APELLIDO2 ",
         "NOMBRE1 NOMB2",
         91,
         0},
        {{"010000000001000", "SOLO", 'N', "  12345", "", "00012.50", "", "", "", "2026"},
         1,
         2,
         "",
         "SOLO",
         12345,
         12.5},
        {{"010000000001000", "A B", ',', "12A", "", "A12", "", "", "", "2026"},
         1,
         1,
         "A ",
         "B",
         12,
         0},
        {{"990000000001000", "X", 'X', "", "", " 1.5.7", "", "", "", "2026"},
         1,
         1,
         "",
         "X",
         0,
         1.5},
        {{"0A0000000001000", "X", 'C', "", "", "", "", "", "", "2026"}, 2, 1, "", "X", 0, 0},
        {{"100000000001000", "X", 'x', "", "", "", "", "", "", "2026"}, 1, 2, "", "X", 0, 0},
    };
    for (const Case& c : cases) {
        auto l = parseCadastralLine(datLine(c.dat), 4);
        ASSERT_TRUE(l) << c.dat.code;
        EXPECT_EQ(l->line, 4);
        EXPECT_EQ(l->codpredial, c.dat.code);
        EXPECT_EQ(l->clase, c.clase) << c.dat.code;
        EXPECT_EQ(l->tipoIdent, c.tipo) << c.dat.type;
        EXPECT_EQ(l->apellidos, c.apellidos) << c.dat.name;
        EXPECT_EQ(l->nombres, c.nombres) << c.dat.name;
        EXPECT_EQ(l->numeroIde, c.ide) << c.dat.ide;
        EXPECT_DOUBLE_EQ(l->hectareas, c.ha) << c.dat.ha;
        EXPECT_EQ(l->periodo, 2026);
    }
    // Blank code columns pass the line over; a short line reads its missing columns as blank.
    EXPECT_FALSE(parseCadastralLine(datLine({"", "NOMBRE"}), 1));
    EXPECT_FALSE(parseCadastralLine("", 1));
    auto shortLine = parseCadastralLine("73001010000000001000", 2);
    ASSERT_TRUE(shortLine);
    EXPECT_EQ(shortLine->periodo, 0);
    // Surnames are cut at 25 characters; only 250 characters of a line are read.
    auto longName =
        parseCadastralLine(datLine({"010000000001000", "ABCDEFGHIJKLMNO PQRSTUVWXYZAB EF"}), 1);
    EXPECT_EQ(longName->apellidos, "ABCDEFGHIJKLMNO PQRSTUVWX");
    EXPECT_EQ(longName->nombres, "EF");
    // The file's Windows-1252 letters arrive as UTF-8.
    auto enie = parseCadastralLine(datLine({"010000000001000",
                                            "MU\xD1"
                                            "OZ PE\xD1"
                                            "A"}),
                                   1);
    EXPECT_EQ(enie->apellidos, "MUÑOZ ");
    EXPECT_EQ(enie->nombres, "PEÑA");
}

TEST(CadastralLine, ValueTooWideNamesTheLine) {
    // Hectares and the built area are 8 wide with 2 decimals in the parsed line.
    for (auto [ha, built] : {std::pair{"12345678", "0"}, std::pair{"0", "123456"}}) {
        try {
            parseCadastralLine(datLine({"010000000001000", "A B", ' ', "1", "", ha, "", built}),
                               17);
            ADD_FAILURE() << ha << " " << built;
        } catch (const CadastralFileError& e) {
            EXPECT_NE(std::string(e.what()).find("Línea 17"), std::string::npos) << e.what();
        }
    }
    EXPECT_NO_THROW(
        parseCadastralLine(datLine({"010000000001000", "A B", ' ', "1", "", "99999.99"}), 1));
}

TEST_F(CadastralLoadTest, LoadsKnownAndNewLinesInOneTransaction) {
    ASSERT_TRUE(load(writeDat(fixtureLines())));

    // The known property takes the owner of its line with the highest identification.
    auto p1 = property("010000000001000");
    EXPECT_EQ(p1["apellidos"], "RUIZ DIAZ");
    EXPECT_EQ(p1["nombres"], "ANA MARIA");
    EXPECT_EQ(p1["numero_ide"], "91");
    EXPECT_EQ(p1["tipo_ident"], "1");
    EXPECT_EQ(p1["direccion"], "CALLE 1 NRO 2-30 AP 2");
    EXPECT_EQ(p1["nombre_pre"], "CALLE 1 NRO 2-30 AP 2");
    EXPECT_EQ(p1["estrato"], "ESTRATO 1");  // what the file does not carry stays
    EXPECT_EQ(p1["cuentapre"], "A0001");
    auto p3 = property("000100000003000");
    EXPECT_EQ(p3["clase_pre"], "2");
    EXPECT_EQ(p3["tipo_ident"], "2");
    EXPECT_EQ(p3["nombres"], "FINCAS");
    EXPECT_EQ(p3["apellidos"], "");
    EXPECT_EQ(p3["hectareas"], "12.50");
    EXPECT_EQ(p3["metros"], "300.00");
    EXPECT_EQ(p3["areaconst"], "45.00");

    // New properties: the greatest account is A0120; the three-line property leaves two
    // numbers behind it.
    auto n1 = property("010000000009000");
    EXPECT_EQ(n1["cuentapre"], "A0121");
    EXPECT_EQ(n1["nombres"], "PRIMERO");
    EXPECT_EQ(n1["activo"], "T");
    EXPECT_EQ(n1["direccion"], "CARRERA 9");
    EXPECT_EQ(n1["nombre_pre"], "CARRERA 9");
    EXPECT_EQ(property("010000000010000")["cuentapre"], "A0124");

    // The values of 2026: one row for the two lines of one value; A0120 is not in the file and
    // keeps none; the other years stay.
    EXPECT_EQ(values(), (std::vector<std::string>{"A0001 2024 1000000", "A0001 2025 1100000",
                                                  "A0001 2026 1500000", "A0050 2025 500000",
                                                  "A0050 2026 800000", "A0120 2025 700000",
                                                  "A0121 2026 2000000", "A0124 2026 9000000"}));

    // Co-owners: the table rebuilt, every known line and the further lines of a new property.
    EXPECT_EQ(column(data(), "IPOTRPRO", "identifica"),
              (std::vector<std::string>{"7", "91", "900123456", "1002", "1003"}));
    EXPECT_EQ(column(data(), "IPOTRPRO", "codpre")[4], "010000000009000");

    // The rows deleted by the load are packed away.
    EXPECT_EQ(openShared(data(), "IPOTRPRO")->recordCount(), 5u);
    EXPECT_EQ(openShared(data(), "IPAVALUO")->recordCount(), 8u);

    // The messages: the question with the year and what goes for every property, the
    // spreadsheet's, then the success with what was done.
    auto ms = ui.messages();
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[0].text,
              "Se cargará el archivo del año 2026.\n"
              "Predios registrados que se actualizan: 2\n"
              "Predios nuevos: 2\n"
              "Avalúos del año 2026 que se borran (de todos los predios): 1, de ellos 1 de "
              "predios que no están en el archivo y quedan sin avalúo de 2026\n"
              "Copropietarios que se borran (de todos los predios; quedan los del archivo): 1\n"
              "¿Desea cargar el archivo?");
    EXPECT_EQ(ms[0].buttons, desk::Buttons::YesNo);
    EXPECT_EQ(ms[0].defaultButton, desk::Answer::No);
    EXPECT_EQ(ms[1].text, sinEstratoMessage(program.g_camino()));
    EXPECT_EQ(ms[1].icon, desk::Icon::Exclamation);
    EXPECT_EQ(ms[1].title, desk::kTitle);
    EXPECT_EQ(ms[2].text,
              "Carga de Archivo Agustin Codazzi con Exito!!\n\nAño 2026\n"
              "Predios actualizados: 2\nPredios nuevos: 2\n"
              "Avalúos escritos: 4 (borrados: 1)\nCopropietarios escritos: 5 (borrados: 1)");
    EXPECT_EQ(ms[2].icon, desk::Icon::Information);
    EXPECT_EQ(ms[2].title, desk::kTitle);
}

TEST_F(CadastralLoadTest, NoToTheQuestionLeavesTheRegisterAsItWas) {
    const std::string before = registerBytes();
    ui.answer(desk::Answer::No);
    EXPECT_FALSE(CadastralLoad(program).load(writeDat(fixtureLines())));
    EXPECT_EQ(registerBytes(), before);
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_FALSE(fs::exists(data() / "PrediosSinEstrato.XLS"));
}

TEST_F(CadastralLoadTest, SpreadsheetOfPropertiesWithoutStratumReadsBack) {
    ASSERT_TRUE(load(writeDat(fixtureLines())));
    const fs::path xls = data() / "PrediosSinEstrato.XLS";
    ASSERT_TRUE(fs::exists(xls));
    const fs::path py = root / "dump.py";
    std::ofstream(py) << "import sys, xlrd\n"
                         "b = xlrd.open_workbook(sys.argv[1])\n"
                         "s = b.sheet_by_index(0)\n"
                         "print('BIFF%d' % b.biff_version)\n"
                         "for r in range(s.nrows):\n"
                         "  print('|'.join(str(s.cell(r, c).value) for c in range(s.ncols)))\n";
    const std::string dump =
        capture(std::string(IP_DEBIAN_PYTHON) + " '" + py.string() + "' '" + xls.string() + "'");
    EXPECT_EQ(dump,
              "BIFF20\n"
              "codpre|apellidos|nombres|cuentapre|direccion|estrato\n"
              "000100000003000||FINCAS|A0050|VEREDA EL ALTO|VACIO\n"
              "010000000009000|NUEVO UNO|PRIMERO|A0121|CARRERA 9|VACIO\n"
              "010000000010000||EMPRESA|A0124|AVENIDA 10|VACIO\n");
}

TEST_F(CadastralLoadTest, LoadingTheSameYearAgainLeavesOneValuePerProperty) {
    const fs::path file = writeDat(fixtureLines());
    ASSERT_TRUE(load(file));
    const auto once = values();
    // The second time every code is known: nothing is created, the values are the same.
    ASSERT_TRUE(load(file));
    EXPECT_EQ(values(), once);
    EXPECT_EQ(column(data(), "IPMAE", "cuentapre"),
              (std::vector<std::string>{"A0001", "A0120", "A0050", "A0121", "A0124"}));
    // Now the new property's three lines are known lines: all are co-owners.
    EXPECT_EQ(column(data(), "IPOTRPRO", "identifica").size(), 7u);
}

TEST_F(CadastralLoadTest, TwoValuesForOneAccountAndYearGiveTwoRows) {
    // One row per distinct year, account and value: a property whose owner lines disagree on
    // the value keeps both, as the file says.
    ASSERT_TRUE(load(writeDat({
        datLine({"010000000001000", "A B", ' ', "1", "", "0", "0", "0", "1500000", "2026"}),
        datLine({"010000000001000", "C D", ' ', "2", "", "0", "0", "0", "1600000", "2026"}),
        datLine({"010000000001000", "E F", ' ', "3", "", "0", "0", "0", "1500000", "2026"}),
    })));
    std::vector<std::string> a0001;
    for (const auto& v : values())
        if (v.rfind("A0001 2026", 0) == 0) a0001.push_back(v);
    EXPECT_EQ(a0001, (std::vector<std::string>{"A0001 2026 1500000", "A0001 2026 1600000"}));
}

TEST_F(CadastralLoadTest, NewAccountsAfterTheLastOfALetterGoOnUnderP) {
    struct Case {
        std::vector<Row> mae, ledger;
        std::vector<std::string> expected;  // accounts of the two new properties
    };
    const Case cases[] = {
        // A9999 is the greatest: P0001, and P0002 for a single-line property after it.
        {{{"010000000001000", "A9999"}}, {}, {"P0001", "P0002"}},
        // A9998 greatest in IPMAE, A9999 held by the ledger: straight to P.
        {{{"010000000001000", "A9998"}}, {{}}, {"P0001", "P0002"}},
        // The P restart passes over the P accounts already used.
        {{{"010000000001000", "A9999"}, {"010000000005000", "P0001"}}, {}, {"P0002", "P0003"}},
        // No account yet: A0001.
        {{{"010000000001000", ""}}, {}, {"A0001", "A0002"}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        makeIndexed(data(), "IPMAE", c.mae);
        makeIndexed(data(), "IPAVALUO", {});
        if (!c.ledger.empty()) {
            auto t = openShared(data(), "IPTRAIDC");
            std::vector<xbase::Value> row = blankRow(*t);
            row[size_t(t->fieldIndex("apu_dir"))] = xbase::Value("A9999");
            t->append(row);
        }
        ASSERT_TRUE(load(writeDat({
            datLine({"020000000001000", "A B", ' ', "1", "", "", "", "", "1", "2026"}),
            datLine({"020000000002000", "A B", ' ', "1", "", "", "", "", "1", "2026"}),
        })));
        EXPECT_EQ(property("020000000001000")["cuentapre"], c.expected[0]);
        EXPECT_EQ(property("020000000002000")["cuentapre"], c.expected[1]);
        makeIndexed(data(), "IPTRAIDC", {});
    }
}

TEST_F(CadastralLoadTest, AnErrorInTheMiddleLeavesTheRegisterAsItWas) {
    const fs::path file = writeDat(fixtureLines());
    const std::string before = registerBytes();
    CadastralLoad loader(program);
    ui.answer(desk::Answer::Yes);
    loader.onApply = [](CadastralLoad::Phase p, int line) {
        if (p == CadastralLoad::Phase::NewProperties && line == 7)
            throw xbase::Error(xbase::ErrorCode::Io, "disco lleno");
    };
    EXPECT_FALSE(loader.load(file));
    EXPECT_EQ(registerBytes(), before);
    const desk::Message& m = ui.lastMessage();
    EXPECT_EQ(m.text,
              "Error Nº: 1 Linea: 7 Mensaje: disco lleno\n"
              "No se Subió la Información de Agustin Codazzi ");
    EXPECT_EQ(m.title, std::string("Error"));
    EXPECT_EQ(m.icon, desk::Icon::Stop);
    EXPECT_EQ(m.timeoutMs, 30000);
    EXPECT_EQ(ui.messages().size(), 2u);  // the question, then the error
    // The register stays usable: the same file loads afterwards.
    ui.clear();
    EXPECT_TRUE(load(file));
    EXPECT_EQ(property("010000000009000")["cuentapre"], "A0121");
}

TEST_F(CadastralLoadTest, ASpreadsheetThatCannotBeWrittenUndoesTheLoad) {
    fs::create_directories(data() / "PrediosSinEstrato.XLS");
    const std::string before = registerBytes();
    EXPECT_FALSE(load(writeDat(fixtureLines())));
    EXPECT_EQ(registerBytes(), before);
    EXPECT_EQ(ui.lastMessage().title, std::string("Error"));
    EXPECT_NE(ui.lastMessage().text.find("No se Subió la Información"), std::string::npos);
}

TEST_F(CadastralLoadTest, ReadingFailuresChangeNothing) {
    const std::string before = registerBytes();
    struct Case {
        fs::path file;
        std::string says;
    };
    std::vector<std::string> wide = fixtureLines();
    wide.insert(wide.begin() + 5, datLine({"010000000011000", "A B", ' ', "1", "", "123456789"}));
    std::vector<std::string> noCode = {datLine({"", "SIN CODIGO"}), ""};
    const Case cases[] = {
        {root / "NOHAY.DAT", "No se puede leer el archivo " + (root / "NOHAY.DAT").string()},
        {writeDat(wide, "W.DAT"), "Línea 6: el valor '12345678' no cabe en el campo hectareas"},
        {writeDat(noCode, "V.DAT"), "ninguna línea con número de predio"},
    };
    for (const Case& c : cases) {
        ui.clear();
        EXPECT_FALSE(load(c.file));
        ASSERT_EQ(ui.messages().size(), 1u);
        const desk::Message& m = ui.lastMessage();
        EXPECT_NE(m.text.find(c.says), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("No se Subió la Información"), std::string::npos) << m.text;
        EXPECT_EQ(m.icon, desk::Icon::Stop);
        EXPECT_EQ(m.title, desk::kTitle);
        EXPECT_EQ(registerBytes(), before);
    }
    EXPECT_FALSE(fs::exists(data() / "PrediosSinEstrato.XLS"));
}

TEST_F(CadastralLoadTest, APackThatCannotHaveTheTablesKeepsTheLoad) {
    auto other = openShared(data(), "IPAVALUO");  // another workstation has it open
    ASSERT_TRUE(load(writeDat(fixtureLines())));
    other.reset();
    EXPECT_EQ(property("010000000009000")["cuentapre"], "A0121");
    EXPECT_EQ(values().size(), 8u);
    auto ms = ui.messages();
    ASSERT_EQ(ms.size(), 4u);
    EXPECT_NE(ms[2].text.find("quedó cargada"), std::string::npos) << ms[2].text;
    EXPECT_NE(ms[2].text.find("IPAVALUO"), std::string::npos) << ms[2].text;
    EXPECT_EQ(ms[2].text.find("IPOTRPRO"), std::string::npos) << ms[2].text;
    EXPECT_EQ(ms[3].text.rfind("Carga de Archivo Agustin Codazzi con Exito!!\n", 0), 0u);
    // IPOTRPRO was packed; IPAVALUO keeps its deleted rows until it is.
    EXPECT_EQ(openShared(data(), "IPOTRPRO")->recordCount(), 5u);
    EXPECT_GT(openShared(data(), "IPAVALUO")->recordCount(), 8u);
}

TEST_F(CadastralLoadTest, TheMenuProcedureAsksForADatFile) {
    const std::string before = registerBytes();
    ui.answerFile({desk::FileButton::Cancel, {}});
    cargacodazzi(program);
    ASSERT_EQ(ui.calls().front().kind, desk::CallKind::OpenFile);
    const desk::FileRequest& r = ui.calls().front().file;
    EXPECT_EQ(r.title, "Seleccione Archivo del Agustín Codazzi");
    EXPECT_EQ(r.filter.rfind("Archivos con Extensión .DAT", 0), 0u);
    EXPECT_EQ(r.openText, "Abrir");
    EXPECT_EQ(ui.lastMessage().text, "No ha seleccionado el archivo .DAT");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);

    const fs::path txt = writeDat(fixtureLines(), "C.TXT");
    ui.clear();
    ui.answerFile({desk::FileButton::Open, txt});
    cargacodazzi(program);
    EXPECT_EQ(ui.lastMessage().text, "NO es un Archivo Válido para la Ejecución del Proceso");
    EXPECT_EQ(registerBytes(), before);

    ui.clear();
    ui.answerFile({desk::FileButton::Open, writeDat(fixtureLines(), "c.dat")});
    ui.answer(desk::Answer::Yes);
    cargacodazzi(program);
    EXPECT_EQ(ui.lastMessage().text.rfind("Carga de Archivo Agustin Codazzi con Exito!!\n", 0), 0u);
}

}  // namespace
}  // namespace reg::testing
