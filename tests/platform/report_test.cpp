#include "platform/report.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <regex>

#include "platform_test_support.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;
using xbase::Value;

namespace {

const fs::path kInformes = fs::path(IP_TEST_SOURCE_DIR) / ".." / "informes";

platform::ReportRows properties(int count) {
    platform::ReportRows r;
    r.names = {"CODPRE",    "CUENTAPRE", "APELLIDOS",  "NOMBRES",
               "DIRECCION", "ZONA",      "NUMERO_IDE", "ACTIVO"};
    for (int i = count; i >= 1; --i) {
        char code[32];
        std::snprintf(code, sizeof code, "01010002%07d", i);
        r.rows.push_back({Value(code), Value("A" + std::to_string(1000 + i)),
                          Value(i == 1 ? "PEÑA ÁLVAREZ" : "GOMEZ"), Value("ANA MARÍA"),
                          Value("CALLE " + std::to_string(i)), Value(i % 2 ? "URBANA" : "RURAL"),
                          Value(79000000.0 + i), Value(i % 3 != 0)});
    }
    return r;
}

std::string pdfText(const fs::path& pdf) {
    return platform_test::capture("pdftotext -layout '" + pdf.string() + "' - 2>&1");
}

std::optional<Value> programValue(std::string_view name) {
    if (xbase::sameName(name, "g_empresa")) return Value("MUNICIPIO DE PRUEBA");
    if (xbase::sameName(name, "g_fecha")) return Value(xbase::Date::fromYmd(2026, 4, 30));
    return std::nullopt;
}

}  // namespace

TEST(ReportLayout, TheSampleIsFoundIgnoringCaseAndExtensionAndRendersToPdf) {
    EXPECT_TRUE(platform::findLayout(kInformes, "ipmae.frx").has_value());
    EXPECT_THROW(platform::reportByName(kInformes, "NOEXISTE", {}), platform::LayoutError);
    platform::ReportInput in;
    in.programValues = programValue;
    in.openTable = [](const std::string& t) {
        EXPECT_EQ(t, "IPMAE");
        return properties(3);
    };
    auto doc = platform::reportByName(kInformes, "Ipmae", std::move(in));
    EXPECT_EQ(doc->name(), "Listado de Predios");
    QTemporaryDir dir;
    const fs::path pdf = fs::path(dir.path().toStdString()) / "ipmae.pdf";
    platform::renderToPdf(*doc, pdf.string());
    const std::string text = pdfText(pdf);
    EXPECT_EQ(doc->pageCount(), 1);
    for (const char* expected : {"LISTADO DE PREDIOS", "MUNICIPIO DE PRUEBA", "Número de Predio",
                                 "010100020000001", "PEÑA ÁLVAREZ ANA MARÍA", "Fecha: 30/04/2026",
                                 "79,000,001", "Zona:", "RURAL", "Total de predios:", "Página"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Ordered by zone, then code: RURAL (2) before URBANA (1, 3), one group each with its count.
    EXPECT_LT(text.find("010100020000002"), text.find("010100020000001"));
    EXPECT_LT(text.find("010100020000001"), text.find("010100020000003"));
    EXPECT_TRUE(std::regex_search(text, std::regex("Predios de la zona: +1\\n")));
    EXPECT_TRUE(std::regex_search(text, std::regex("Predios de la zona: +2\\n")));
    EXPECT_TRUE(std::regex_search(text, std::regex("Total de predios: +3\\n")));
}

TEST(ReportLayout, LongListingsBreakIntoPagesWithHeaderFooterAndTotals) {
    const platform::ReportLayout layout = platform::parseLayout(R"(
informe "Prueba"
pagina a4 vertical
margenes 10 10 10 10
banda encabezado 10
texto 0 0 50 5 "ENCABEZADO"
banda detalle 10
campo 0 0 50 5 "codpre"
campo 60 0 40 5 "numero_ide" formato "999,999,999.99" derecha
banda pie 10
texto 0 0 30 5 "Pagina"
campo 30 0 20 5 "_PAGENO"
banda resumen 10
texto 0 0 30 5 "TOTAL"
suma 60 0 40 5 "numero_ide" formato "999,999,999.99" derecha
)",
                                                                "PRUEBA");
    platform::ReportInput in;
    in.rows = properties(60);  // 297 mm − 20 margin − 10 header − 10 footer → 25 rows a page
    auto doc = platform::makeReport(layout, std::move(in));
    EXPECT_EQ(doc->pageCount(), 3);
    QTemporaryDir dir;
    const fs::path pdf = fs::path(dir.path().toStdString()) / "p.pdf";
    platform::renderToPdf(*doc, pdf.string());
    const std::string text = pdfText(pdf);
    size_t headers = 0;
    for (size_t p = text.find("ENCABEZADO"); p != std::string::npos;
         p = text.find("ENCABEZADO", p + 1))
        ++headers;
    EXPECT_EQ(headers, 3u);
    EXPECT_TRUE(std::regex_search(text, std::regex("Pagina +3"))) << text;
    // 60 × 79,000,000 + (1 + … + 60)
    EXPECT_NE(text.find("4,740,001,830.00"), std::string::npos) << text;
}

TEST(ReportLayout, FaultsNameTheLayoutAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"banda detalle 5\ncampo 0 0 10", "PRUEBA, línea 2: faltan valores"},
                          {"banda lateral 5", "PRUEBA, línea 1: banda desconocida: lateral"},
                          {"texto 0 0 1 1 \"x\"", "línea 1: objeto fuera de una banda"},
                          {"banda detalle 5\ntexto 0 0 1 1 \"x", "línea 2: comillas sin cerrar"},
                          {"banda detalle x", "línea 1: se esperaba un número"}}) {
        try {
            platform::parseLayout(c.text, "PRUEBA");
            ADD_FAILURE() << c.text;
        } catch (const platform::LayoutError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    const auto layout =
        platform::parseLayout("banda detalle 5\ncampo 0 0 9 5 \"g_nada\"", "PRUEBA");
    platform::ReportInput in;
    in.rows = properties(1);
    try {
        platform::makeReport(layout, std::move(in));
        ADD_FAILURE();
    } catch (const platform::ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("PRUEBA, línea 2: g_nada"), std::string::npos)
            << e.what();
    }
}

TEST(ReportLayout, FilterAndOrderOfTheDataSectionUseTheEvaluator) {
    const auto layout = platform::parseLayout(
        "filtro \"activo\"\norden \"direccion\"\nbanda detalle 5\ncampo 0 0 50 5 \"codpre\"", "F");
    platform::ReportInput in;
    in.rows = properties(6);
    auto doc = platform::makeReport(layout, std::move(in));
    QTemporaryDir dir;
    const fs::path pdf = fs::path(dir.path().toStdString()) / "f.pdf";
    platform::renderToPdf(*doc, pdf.string());
    const std::string text = pdfText(pdf);
    // Rows 3 and 6 are inactive; "CALLE 1" < "CALLE 2" < "CALLE 4" < "CALLE 5".
    EXPECT_EQ(text.find("010100020000003"), std::string::npos);
    EXPECT_EQ(text.find("010100020000006"), std::string::npos);
    EXPECT_LT(text.find("010100020000001"), text.find("010100020000002"));
    EXPECT_LT(text.find("010100020000004"), text.find("010100020000005"));
}

TEST(ReportValues, PicturesFormatNumbersDatesTextsAndLogicals) {
    using platform::formatReportValue;
    EXPECT_EQ(formatReportValue(Value(1234567.456), "999,999,999.99"), "1,234,567.46");
    EXPECT_EQ(formatReportValue(Value(-1234.0), "999,999"), "-1,234");
    EXPECT_EQ(formatReportValue(Value(12.5), ""), "12.50");
    EXPECT_EQ(formatReportValue(Value(12.0), ""), "12");
    EXPECT_EQ(formatReportValue(Value("peña  "), "@!"), "PEÑA");
    EXPECT_EQ(formatReportValue(Value(xbase::Date::fromYmd(2026, 1, 5)), ""), "05/01/2026");
    EXPECT_EQ(formatReportValue(Value(xbase::Date{}), ""), "");
    EXPECT_EQ(formatReportValue(Value(true), ""), ".T.");
}

TEST(SimpleEvaluator, ReadsNamesAndLiterals) {
    platform::SimpleEvaluator ev;
    struct Names : platform::ReportNames {
        std::optional<Value> value(std::string_view n) const override {
            if (xbase::sameName(n, "ipmae.codpre") || xbase::sameName(n, "codpre"))
                return Value("X");
            return std::nullopt;
        }
    } names;
    EXPECT_EQ(ev.compile("'a b'")->evaluate(names), Value("a b"));
    EXPECT_EQ(ev.compile("[dice \"x\"]")->evaluate(names), Value("dice \"x\""));
    EXPECT_EQ(ev.compile(" -1.5 ")->evaluate(names), Value(-1.5));
    EXPECT_EQ(ev.compile(".T.")->evaluate(names), Value(true));
    EXPECT_EQ(ev.compile("{^2026-03-31}")->evaluate(names),
              Value(xbase::Date::fromYmd(2026, 3, 31)));
    EXPECT_EQ(ev.compile("IPMAE.CODPRE")->evaluate(names), Value("X"));
    EXPECT_THROW(ev.compile("codpre + 1"), platform::ReportError);
    EXPECT_THROW(ev.compile("nada")->evaluate(names), platform::ReportError);
}

// The look-up every screen that runs a stored layout shares: the installation's own folder
// first, then the screen's shipped folder, then the shipped folder; plain names only.
TEST(ReportLayout, ResolverLooksInTheDataFolderThenTheScreensFolderThenInformes) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const fs::path program = root / "prog", data = program / "VIG15";
    fs::create_directories(data / "INFORMES");
    fs::create_directories(program / "informes" / "PagosOpciones2");
    auto put = [](const fs::path& file) { std::ofstream(file) << "informe \"x\"\n"; };
    put(program / "informes" / "MODELO.informe");
    put(program / "informes" / "SOLO.informe");
    put(program / "informes" / "PagosOpciones2" / "MODELO.informe");
    put(program / "informes" / "PagosOpciones2" / "RECIBO 2.informe");
    put(data / "INFORMES" / "modelo.informe");
    put(root / "FUERA.informe");

    const platform::LayoutPlaces places{data, program, "pagosopciones2"};
    auto found = [&](std::string_view name) {
        const auto f = platform::resolveLayout(places, name);
        return f ? fs::relative(*f, root).string() : std::string("-");
    };
    EXPECT_EQ(found("MODELO"), "prog/VIG15/INFORMES/modelo.informe");
    EXPECT_EQ(found("  recibo 2 "), "prog/informes/PagosOpciones2/RECIBO 2.informe");
    EXPECT_EQ(found("SOLO"), "prog/informes/SOLO.informe");
    fs::remove(data / "INFORMES" / "modelo.informe");
    EXPECT_EQ(found("modelo"), "prog/informes/PagosOpciones2/MODELO.informe");
    EXPECT_EQ(platform::resolveLayout({data, program, "frmpazsalvo"}, "MODELO"),
              program / "informes" / "MODELO.informe");
    for (const char* bad :
         {"", "   ", "../FUERA", "..", "INFORMES/MODELO", "C:MODELO", "..\\FUERA", "/tmp/FUERA"})
        EXPECT_EQ(found(bad), "-") << bad;
    EXPECT_FALSE(platform::plainLayoutName("a/b"));
    EXPECT_TRUE(platform::plainLayoutName(" RECIBO 2 "));

    try {
        platform::reportByName(places, " NOEXISTE ", {});
        ADD_FAILURE() << "no error";
    } catch (const platform::LayoutError& e) {
        EXPECT_STREQ(e.what(), "No existe el informe NOEXISTE");
    }
}
