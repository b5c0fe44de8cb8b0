#include "platform/report_expr.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/report.h"
#include "platform_test_support.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;
using xbase::Value;

TEST(ReportExpressions, FieldsFiltersAndProgramValuesUseTheExpressionLanguage) {
    const auto layout = platform::parseLayout(R"L(
filtro "activo .AND. saldo > 100"
orden "-saldo"
banda titulo 10
campo 0 0 100 5 "UPPER(g_empresa) + ' ' + STR(YEAR(g_fecha), 4)"
banda detalle 6
campo 0 0 100 5 "ALLTRIM(ipmae.apellidos) + ', ' + nombres"
campo 100 0 40 5 "IIF(saldo > 1000, 'ALTO', 'BAJO')"
banda resumen 6
suma 100 0 40 5 "saldo * 2" formato "999,999"
)L",
                                              "E");
    platform::ReportInput in;
    platform::ExprReportEvaluator ev;
    in.evaluator = &ev;
    in.programValues = [](std::string_view n) -> std::optional<Value> {
        if (xbase::sameName(n, "g_empresa")) return Value("municipio");
        if (xbase::sameName(n, "g_fecha")) return Value(xbase::Date::fromYmd(2026, 5, 1));
        return std::nullopt;
    };
    in.rows = platform::ReportRows{{"APELLIDOS", "NOMBRES", "SALDO", "ACTIVO"},
                                   {{Value("PEÑA    "), Value("ANA"), Value(500.0), Value(true)},
                                    {Value("RUIZ"), Value("LUIS"), Value(5000.0), Value(true)},
                                    {Value("GOMEZ"), Value("EVA"), Value(9000.0), Value(false)},
                                    {Value("DIAZ"), Value("JOSE"), Value(50.0), Value(true)}}};
    auto doc = platform::makeReport(layout, std::move(in));
    QTemporaryDir dir;
    const fs::path pdf = fs::path(dir.path().toStdString()) / "e.pdf";
    platform::renderToPdf(*doc, pdf.string());
    const std::string text =
        platform_test::capture("pdftotext -layout '" + pdf.string() + "' - 2>&1");
    EXPECT_NE(text.find("MUNICIPIO 2026"), std::string::npos) << text;
    EXPECT_NE(text.find("PEÑA, ANA"), std::string::npos) << text;
    EXPECT_LT(text.find("RUIZ, LUIS"), text.find("PEÑA, ANA"));
    EXPECT_EQ(text.find("GOMEZ"), std::string::npos);
    EXPECT_EQ(text.find("DIAZ"), std::string::npos);
    EXPECT_NE(text.find("ALTO"), std::string::npos);
    EXPECT_NE(text.find("11,000"), std::string::npos) << text;
}

TEST(ReportExpressions, FaultsAreReportErrorsNamingTheText) {
    platform::ExprReportEvaluator ev;
    EXPECT_THROW(ev.compile("saldo +"), platform::ReportError);
    const auto layout = platform::parseLayout("banda detalle 5\ncampo 0 0 9 5 \"nada + 1\"", "F");
    platform::ReportInput in;
    in.evaluator = &ev;
    in.rows = platform::ReportRows{{"SALDO"}, {{Value(1.0)}}};
    try {
        platform::makeReport(layout, std::move(in));
        ADD_FAILURE();
    } catch (const platform::ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("F, línea 2"), std::string::npos) << e.what();
    }
}
