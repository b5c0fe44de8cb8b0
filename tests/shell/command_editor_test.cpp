#include "shell/command_editor.h"

#include <gtest/gtest.h>

#include "consulta_support.h"
#include "shell/funciones.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;

namespace shell {
namespace {

using xbase::Value;

class CommandEditorTest : public testing::DataFolderFixture {
  protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        registerFunciones(program);
    }
    // The table can be opened for exclusive use: the script left it closed.
    bool closed(const std::string& table) {
        try {
            xbase::Table::open(data() / table, xbase::OpenMode::Exclusive);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    CommandEditor editor{program};
};

TEST_F(CommandEditorTest, AScriptChangesTheRowsThatMeetItsConditionsAndClosesItsTables) {
    const std::string script =
        "USE predios\n"
        "\n"
        "   REPLACE avaluo WITH avaluo * 2 FOR activo   \n"
        "  \n"
        "DELETE FOR codpre = '0004'\n"
        "GO TOP\n"
        "REPLACE nombre WITH 'Uno'";
    ASSERT_TRUE(editor.save("PRUEBA", script));
    EXPECT_TRUE(ui.messages.empty());  // saving says nothing
    ASSERT_TRUE(editor.run(editor.load("PRUEBA")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Proceso ejecutado con éxito");
    EXPECT_EQ(ui.messages[0].icon, Icon::None);

    std::vector<bool> deleted;
    auto rows = rowsOf(data() / "PREDIOS.DBF", &deleted);
    EXPECT_EQ(deleted, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(rows[0][1], Value("Uno                 "));
    EXPECT_EQ(rows[0][2], Value(3001.0));
    EXPECT_EQ(rows[1][2], Value(1600.0));
    EXPECT_EQ(rows[2][2], Value(9000.0));  // deleted rows are not reached
    EXPECT_EQ(rows[3][2], Value(2500.0));  // not active
    EXPECT_TRUE(closed("PREDIOS.DBF"));
}

TEST_F(CommandEditorTest, AFailingLineStopsTheScriptAndIsNamed) {
    const std::string script =
        "USE predios\r\n"
        "REPLACE avaluo WITH 1\r\n"
        "\r\n"
        "REPLACE nada WITH 2\r\n"
        "REPLACE nombre WITH 'Nunca'\r\n";
    EXPECT_FALSE(editor.run(script));
    ASSERT_EQ(ui.messages.size(), 1u);
    const Message& m = ui.messages[0];
    EXPECT_TRUE(m.text.starts_with("Error en la línea 4: ")) << m.text;
    EXPECT_NE(m.text.find("REPLACE nada WITH 2"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("Proceso ejecutado con éxito"), std::string::npos);
    EXPECT_EQ(m.icon, Icon::Stop);
    EXPECT_EQ(m.title, kTitle);
    auto rows = rowsOf(data() / "PREDIOS.DBF");
    EXPECT_EQ(rows[0][2], Value(1.0));                     // line 2 ran
    EXPECT_EQ(rows[0][1], Value("Peña                "));  // line 5 did not
    EXPECT_TRUE(closed("PREDIOS.DBF"));
}

TEST_F(CommandEditorTest, ScriptsReachNothingOutsideTheDataFolderAndStartNoProgram) {
    fs::copy_file(data() / "PREDIOS.DBF", root / "FUERA.DBF");
    ASSERT_NE(program.library().find("FORMATO_PY"), nullptr);
    for (const char* line :
         {"USE ../FUERA", "USE /tmp/FUERA", "USE C:FUERA", "RUN ls", "! ls", "ERASE PREDIOS.DBF",
          "DO FORMATO_PY WITH 'IPCERT', 'x'", "COPY TO ../COPIA", "x = FILE('../FUERA.DBF')"}) {
        ui.messages.clear();
        EXPECT_FALSE(editor.run(line)) << line;
        ASSERT_EQ(ui.messages.size(), 1u) << line;
        EXPECT_TRUE(ui.messages[0].text.starts_with("Error en la línea 1: ")) << line;
    }
    EXPECT_TRUE(fs::exists(data() / "PREDIOS.DBF"));
    EXPECT_FALSE(fs::exists(root / "COPIA.DBF"));

    // The shared procedures that work on values and on the script's own tables stay callable.
    ui.messages.clear();
    EXPECT_TRUE(editor.run("x = STRZERO(5, 3)\nUSE predios\nDO DBCIERRA WITH 'predios'"));
    EXPECT_EQ(program.text("x"), "005");
    ui.messages.clear();
    EXPECT_FALSE(editor.run("USE predios\nDO DBCIERRA WITH 'predios'\nREPLACE avaluo WITH 1"));
    EXPECT_TRUE(ui.messages[0].text.starts_with("Error en la línea 3: "));

    // Values a script sets reach the program, but not the folders: a script cannot move itself,
    // the next script or the run out of the data folder.
    const std::string camino = program.g_camino();
    ui.messages.clear();
    EXPECT_FALSE(editor.run("g_camino = '" + root.string() + "'\ng_periodo = '2016'\nUSE FUERA"));
    EXPECT_TRUE(ui.messages[0].text.starts_with("Error en la línea 3: "));
    EXPECT_EQ(program.g_camino(), camino);
    EXPECT_EQ(program.text("g_periodo"), "2016");
    EXPECT_TRUE(editor.run("STORE '/' TO nuvcamino, g__camino"));
    EXPECT_FALSE(editor.run("USE FUERA"));
    EXPECT_EQ(program.g_camino(), camino);
}

TEST_F(CommandEditorTest, AnEmptyScriptOnlyClosesAndSucceeds) {
    EXPECT_EQ(editor.load("NOHAY"), "");
    EXPECT_TRUE(editor.run(editor.load("NOHAY")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Proceso ejecutado con éxito");
}

TEST_F(CommandEditorTest, ScriptsAreLoadedAndSavedWhole) {
    // Longer than the old editor's 500 bytes, with a character of the code page.
    std::string script;
    for (int i = 0; script.size() < 600; ++i)
        script += "REPLACE nombre WITH 'Peña " + std::to_string(i) + "'\n";
    script += "* fin";
    std::string onDisk;
    for (char c : xbase::utf8ToCp1252(script)) {
        if (c == '\n') onDisk += '\r';
        onDisk += c;
    }
    std::ofstream(data() / "iplargo.too", std::ios::binary) << onDisk;

    const std::string loaded = editor.load("LARGO  ");  // found ignoring case, blanks cut
    EXPECT_EQ(loaded, script);
    ASSERT_TRUE(editor.save("LARGO", loaded));
    EXPECT_EQ(bytesOf(data() / "iplargo.too"), onDisk);
    EXPECT_FALSE(fs::exists(data() / "IPLARGO.TOO"));
    ASSERT_TRUE(editor.save("largo", "USE predios"));
    EXPECT_EQ(bytesOf(data() / "iplargo.too"), "USE predios");
    EXPECT_EQ(editor.load("A"), "");
}

TEST(CommandEditorNames, AScriptNameIsANameNotAPath) {
    struct Case {
        std::string name;
        std::optional<std::string> file;
    } cases[] = {
        {"PRUEBA", "IPPRUEBA.TOO"},
        {"AB  ", "IPAB.TOO"},
        {"", "IP.TOO"},
        {" x", "IP x.TOO"},
        {"../x", {}},
        {"a/b", {}},
        {"C:x", {}},
        {"a\\b", {}},
        {"..", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandEditor::scriptFileName(c.name), c.file) << c.name;
}

TEST_F(CommandEditorTest, SavingUnderARefusedNameWritesNothing) {
    fs::create_directory(data() / "sub");
    for (const char* name : {"../x", "sub/x", "C:x"}) {
        ui.messages.clear();
        EXPECT_FALSE(editor.save(name, "USE predios")) << name;
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text,
                  "El nombre del proceso no puede llevar carpeta, unidad ni \"..\"");
        EXPECT_EQ(ui.messages[0].icon, Icon::Stop);
        EXPECT_EQ(editor.load(name), "");
    }
    EXPECT_TRUE(fs::is_empty(data() / "sub"));
    EXPECT_FALSE(fs::exists(root / "x.TOO"));
    EXPECT_FALSE(fs::exists(data() / "IP..TOO"));
}

}  // namespace
}  // namespace shell
