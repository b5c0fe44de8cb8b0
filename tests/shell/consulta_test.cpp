#include "shell/consulta.h"

#include <gtest/gtest.h>

#include <set>

#include "consulta_support.h"
#include "platform/platform_test_support.h"
#include "xbase/error.h"

namespace fs = std::filesystem;

namespace shell {
namespace {

using testing::DataFolderFixture;
using xbase::Date;
using xbase::Value;

class ConsultaTest : public DataFolderFixture {
  protected:
    std::set<std::string> filesOfData() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(data())) names.insert(e.path().filename());
        return names;
    }
};

std::vector<Value> rowOf(xbase::Table& t, uint32_t r) {
    return t.getRow(r);
}

TEST_F(ConsultaTest, SelectsTheListedColumnsOfTheRowsThatMeetTheCondition) {
    Consulta q(program);
    ASSERT_TRUE(q.aceptar({" predios ", "avaluo > 1000 .AND. activo .OR. codpre = '0003'",
                           "codpre, UPPER(nombre) AS nom, avaluo / 4, predios.fecha, "
                           "IIF(activo, 'Sí', 'No'), codpre"}));
    EXPECT_TRUE(ui.messages.empty());
    xbase::Table& t = *q.result();
    EXPECT_EQ(t.name(), "CONSULTA");
    ASSERT_EQ(t.fieldCount(), 6);
    struct Col {
        std::string name;
        char type;
        int width, decimals;
    } expected[] = {{"CODPRE", 'C', 10, 0}, {"NOM", 'C', 20, 0},  {"EXP_1", 'N', 20, 3},
                    {"FECHA", 'D', 8, 0},   {"EXP_2", 'C', 2, 0}, {"CODPRE_B", 'C', 10, 0}};
    for (int f = 0; f < 6; ++f) {
        const auto& d = t.fields()[f];
        EXPECT_EQ(d.name, expected[f].name);
        EXPECT_EQ(d.type, expected[f].type) << d.name;
        EXPECT_EQ(d.width, expected[f].width) << d.name;
        EXPECT_EQ(d.decimals, expected[f].decimals) << d.name;
    }
    // 0003 meets the condition but is marked deleted; 0002 and 0004 do not meet it.
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(rowOf(t, 1), (std::vector<Value>{Value("0001      "), Value("PEÑA                "),
                                               Value(375.125), Value(Date::fromYmd(2015, 3, 31)),
                                               Value("Sí"), Value("0001      ")}));
    // The result is read-only.
    EXPECT_THROW(t.put(1, 0, Value("X")), xbase::Error);
}

TEST_F(ConsultaTest, EmptyConditionAndFieldListGiveEveryLiveRowWithAllItsFields) {
    Consulta q(program);
    ASSERT_TRUE(q.aceptar({"PREDIOS", "", "", ""}));
    xbase::Table& t = *q.result();
    auto source = xbase::Table::open(data() / "PREDIOS.DBF", xbase::OpenMode::ReadOnly);
    EXPECT_EQ(t.fields(), source->fields());
    ASSERT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(rowOf(t, 1), source->getRow(1));
    EXPECT_EQ(rowOf(t, 2), source->getRow(2));
    EXPECT_EQ(rowOf(t, 3), source->getRow(4));

    // Closing the browse closes the result; the next query starts afresh.
    const fs::path file = t.path();
    q.closeResult();
    EXPECT_EQ(q.result(), nullptr);
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(q.aceptar({"predios", "!activo", "codpre", ""}));
    EXPECT_EQ(q.result()->recordCount(), 1u);
}

TEST_F(ConsultaTest, AnEmptyTableStillGivesTypedColumns) {
    xbase::Table::create(data() / "VACIA.DBF", {xbase::makeField("CODPRE", 'C', 10),
                                                xbase::makeField("AVALUO", 'N', 12)});
    Consulta q(program);
    ASSERT_TRUE(q.aceptar({"vacia", "avaluo > 0", "codpre, avaluo * 2, DTOC(DATE())", ""}));
    xbase::Table& t = *q.result();
    EXPECT_EQ(t.recordCount(), 0u);
    ASSERT_EQ(t.fieldCount(), 3);
    EXPECT_EQ(t.fields()[1].type, 'N');
    EXPECT_EQ(t.fields()[2].type, 'C');
}

TEST_F(ConsultaTest, TheSpreadsheetHoldsTheResultAndIsReadByAnIndependentReader) {
    std::ofstream(data() / "PREDIOS.xls") << "old";
    Consulta q(program);
    ui.answers = {Answer::Yes};  // an earlier export is replaced when the user says so
    ASSERT_TRUE(q.aceptar({"predios", "", "codpre, nombre", "predios"}));
    ASSERT_EQ(ui.texts(),
              std::vector<std::string>{"El archivo PREDIOS.xls ya existe. ¿Desea reemplazarlo?"});
    EXPECT_EQ(ui.messages[0].defaultButton, Answer::No);
    EXPECT_EQ(q.spreadsheet(), data() / "PREDIOS.xls");
    const std::string dump = platform_test::xlrdDump(q.spreadsheet());
    EXPECT_EQ(dump.substr(dump.find('\n') + 1),
              "0 0 1 CODPRE\n0 1 1 NOMBRE\n"
              "1 0 1 0001\n1 1 1 Peña\n"
              "2 0 1 0002\n2 1 1 Ruiz\n"
              "3 0 1 0004\n3 1 1 Gómez\n");

    ASSERT_TRUE(q.aceptar({"predios", "avaluo > 2000", "codpre, avaluo", "altos.xls"}));
    const std::string altos = platform_test::xlrdDump(data() / "altos.xls");
    EXPECT_EQ(altos.substr(altos.find('\n') + 1),
              "0 0 1 CODPRE\n0 1 1 AVALUO\n1 0 1 0004\n1 1 2 2500.0\n");
}

TEST_F(ConsultaTest, RefusedInputIsToldAndNothingIsQueriedOrWritten) {
    xbase::Table::create(data() / "VACIA.DBF", {xbase::makeField("CODPRE", 'C', 10)});
    const std::string folderName =
        "El nombre de la tabla no puede llevar carpeta, unidad ni \"..\"";
    const std::string folderXls =
        "El nombre del archivo Excel no puede llevar carpeta, unidad ni \"..\"";
    struct Case {
        ConsultaRequest request;
        std::string message;  // the whole text, or its beginning when it ends in "…"
    } cases[] = {
        {{"", "", "", ""}, "La tabla consultada no existe"},
        {{"   ", "", "", ""}, "La tabla consultada no existe"},
        {{"NOEXISTE", "", "", ""}, "La tabla consultada no existe"},
        {{"PREDIOS.DBF", "", "", ""}, "La tabla consultada no existe"},
        {{"../DATOS/PREDIOS", "", "", ""}, folderName},
        {{"..", "", "", ""}, folderName},
        {{"sub/predios", "", "", ""}, folderName},
        {{"C:predios", "", "", ""}, folderName},
        {{"datos\\predios", "", "", ""}, folderName},
        {{"predios", "nocampo = 1", "", ""}, "La condición no es válida: …"},
        {{"vacia", "nocampo = 1", "", ""}, "La condición no es válida: …"},
        {{"predios", "avaluo >", "", ""}, "La condición no es válida: …"},
        {{"predios", "avaluo + 1", "", ""}, "La condición no es válida: no da un valor lógico"},
        {{"predios", "", "codpre, nada + 1", ""}, "La lista de campos no es válida: …"},
        {{"predios", "", "codpre,,nombre", ""}, "La lista de campos no es válida: …"},
        {{"predios", "", "codpre AS nombremuylargo", ""}, "La lista de campos no es válida: …"},
        {{"predios", "avaluo / 0 > 1", "", ""}, "No se pudo consultar la tabla predios: …"},
        {{"predios", "", "", "../fuera"}, folderXls},
        {{"predios", "", "", "/tmp/fuera.xls"}, folderXls},
        {{"predios", "", "", "D:fuera"}, folderXls},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const char* name : {"predios.dbf", "PREDIOS.CDX", "predios.fpt", "x.DBT", "IPMAE.org"})
        all.push_back({{"predios", "", "", name}, "No se puede generar el archivo Excel …"});

    const auto before = filesOfData();
    const std::string tableBytes = bytesOf(data() / "PREDIOS.DBF");
    for (const auto& c : all) {
        const std::string label = c.request.tabla + " | " + c.request.condicion + " | " +
                                  c.request.campos + " | " + c.request.excel;
        ui.messages.clear();
        Consulta q(program);
        EXPECT_FALSE(q.aceptar(c.request)) << label;
        EXPECT_EQ(q.result(), nullptr) << label;
        ASSERT_EQ(ui.messages.size(), 1u) << label;
        const Message& m = ui.messages[0];
        const std::string ellipsis = "…";
        if (c.message.ends_with(ellipsis)) {
            const std::string head = c.message.substr(0, c.message.size() - ellipsis.size());
            EXPECT_TRUE(m.text.starts_with(head) && m.text.size() > head.size())
                << label << ": " << m.text;
        } else {
            EXPECT_EQ(m.text, c.message) << label;
        }
        EXPECT_EQ(m.icon, Icon::Stop) << label;
        EXPECT_EQ(m.title, kTitle) << label;
        EXPECT_EQ(filesOfData(), before) << label;
    }
    EXPECT_EQ(bytesOf(data() / "PREDIOS.DBF"), tableBytes);
    EXPECT_FALSE(fs::exists(root / "fuera.XLS"));
    EXPECT_FALSE(fs::exists("/tmp/fuera.xls"));
}

TEST_F(ConsultaTest, LeavingAnEmptyTableNameTellsTheUser) {
    Consulta q(program);
    q.leaveTableName("predios");
    EXPECT_TRUE(ui.messages.empty());
    q.leaveTableName("   ");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Debe digitar el nombre de la tabla");
    EXPECT_EQ(ui.messages[0].icon, Icon::Information);
    EXPECT_EQ(ui.messages[0].title, kTitle);
}

TEST(ConsultaFieldList, CutsAtTopLevelCommasAndNamesTheColumns) {
    const xbase::FieldList fields = {xbase::makeField("CODPRE", 'C', 10),
                                     xbase::makeField("NOMBRE", 'C', 20)};
    auto cols = parseFieldList(
        "codpre, SUBSTR(nombre, 1, 3) as ini, 'a,b', [x,(y], predios->nombre, otra.codpre, *",
        fields, "predios");
    std::vector<std::string> names, texts;
    std::vector<int> fieldsOf;
    for (const auto& c : cols) {
        names.push_back(c.name);
        texts.push_back(c.text);
        fieldsOf.push_back(c.field);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"CODPRE", "INI", "EXP_1", "EXP_2", "NOMBRE", "EXP_3",
                                               "CODPRE_B", "NOMBRE_B"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"CODPRE", "SUBSTR(nombre, 1, 3)", "'a,b'", "[x,(y]",
                                               "NOMBRE", "otra.codpre", "CODPRE", "NOMBRE"}));
    EXPECT_EQ(fieldsOf, (std::vector<int>{0, -1, -1, -1, 1, -1, 0, 1}));
}

}  // namespace
}  // namespace shell
