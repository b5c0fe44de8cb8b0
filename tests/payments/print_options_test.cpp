// The print options' rules: the years on the bill by option, and the pay-before date.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "payments/print_options.h"
#include "payments_support.h"
#include "shell/parameters.h"
#include "templates/table_access.h"

namespace payments {
namespace {

TEST(PrintOptions, YearsOnTheBill) {
    const std::vector<int> debt = {2010, 2012, 2014, 2015, 2026};
    const std::vector<int> marked = {2012, 2014};
    struct Case {
        const char* name;
        BillYears option;
        int desde, hasta;
        std::vector<int> years;
        bool filtered;
        int cVigencia;
        bool wrong;
    };
    const std::vector<Case> cases = {
        {"current and earlier",
         BillYears::CurrentAndEarlier,
         0,
         0,
         {2010, 2012, 2014, 2015, 2026},
         true,
         0,
         false},
        {"the working year even when only earlier years are marked",
         BillYears::Current,
         0,
         0,
         {2026},
         true,
         2,
         false},
        {"earlier years", BillYears::Earlier, 0, 0, {2010, 2012, 2014, 2015}, true, 0, false},
        {"exactly the marked years, no filter",
         BillYears::Marked,
         0,
         0,
         {2012, 2014},
         false,
         0,
         false},
        {"an interval, both ends included",
         BillYears::Interval,
         2012,
         2015,
         {2012, 2014, 2015},
         true,
         0,
         false},
        {"an interval the wrong way round: the marked years",
         BillYears::Interval,
         2015,
         2010,
         {2012, 2014},
         false,
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = billYears(c.option, 2026, debt, marked, c.desde, c.hasta);
        EXPECT_EQ(r.years, c.years);
        EXPECT_EQ(r.filtered, c.filtered);
        EXPECT_EQ(r.cVigencia, c.cVigencia);
        EXPECT_EQ(r.wrongInterval, c.wrong);
    }
}

TEST(PrintOptions, PayBeforeIsTheLastDayOfTheMonth) {
    using xbase::Date;
    EXPECT_EQ(fechaLimite(Date::fromYmd(2025, 4, 15)), "30 Abril 2025");
    EXPECT_EQ(fechaLimite(Date::fromYmd(2024, 2, 10)), "28 Febrero 2024");  // leap year too
    EXPECT_EQ(fechaLimite(Date::fromYmd(2015, 12, 1)), "31 Diciembre 2015");
    EXPECT_EQ(fechaLimite(Date()), "");
}

namespace fs = std::filesystem;
using testing::D;
using xbase::Value;

// A property owing 2013 to 2015 (working year 2015), assessed for 2014 and 2015 only, with 2013
// and 2014 marked on the payments screen; the installation's layout MODELO.
class BillOptions : public testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        for (int y : {2013, 2014, 2015})
            bill("IP00" + std::to_string(y), y, D(y, 3, 31), 1000 * (y - 2012));
        for (int y : {2014, 2015})
            set("IPAVALUO", {{"cuentapre", Value("A0001")},
                             {"periodo", Value(y)},
                             {"avaluo", Value(1000000.0 * (y - 2012))}});
        xbase::Table::copyFiles(programDir / "IPEBADE.ORG", data() / "IPEBADE.DBF");
        set("IPEBADE", {{"nombre", Value("BANCO UNO ")},
                        {
                            "cuenta",
                            Value("111"),
                        },
                        {"recibo", Value(true)}});
        set("IPEBADE",
            {{"nombre", Value("BANCO DOS")}, {"cuenta", Value("222")}, {"recibo", Value(false)}});
        close();
        debt = run();
        for (const auto& y : debt.years)
            if (y.periodo != "2015") marked.push_back(y.fila);
        fs::create_directories(data() / "Informes");
        std::ofstream(data() / "Informes" / "MODELO.informe") << "informe \"Factura\"\n";
        program.clock = [] { return xbase::expr::ClockReading{D(2015, 4, 15), 0}; };
    }
    BillProperty property() { return {"A0001", "000100010001000", &debt, marked}; }
    std::vector<int> years(const PaymentBillOptions& o) {
        const auto& f = o.factura();
        size_t at = size_t(std::find(f.names.begin(), f.names.end(), "ano") - f.names.begin());
        std::vector<int> out;
        for (const auto& r : f.rows) out.push_back(int(r.at(at).num()));
        return out;
    }
    static bool has(const PaymentBillOptions& o, const std::string& column) {
        const auto& n = o.factura().names;
        return std::find(n.begin(), n.end(), column) != n.end();
    }

    Debt debt;
    std::vector<int> marked;
};

TEST_F(BillOptions, TheBillsRowsByOptionAndLayoutName) {
    struct Case {
        const char* name;
        BillYears option;
        int desde, hasta;
        const char* reporte;
        std::vector<int> years;
        std::string restriccion, message;
        bool neto2;
    };
    const std::vector<Case> cases = {
        {"the working year",
         BillYears::Current,
         0,
         0,
         "MODELO",
         {2015},
         "Periodo = \"2015\"",
         "",
         true},
        // 2013 has no assessed value: it does not reach the bill.
        {"current and earlier",
         BillYears::CurrentAndEarlier,
         0,
         0,
         "MODELO",
         {2014, 2015},
         "Periodo <= \"2015\"",
         "",
         true},
        {"the marked years, no filter", BillYears::Marked, 0, 0, "MODELO", {2014}, "", "", false},
        {"an interval the wrong way round",
         BillYears::Interval,
         2015,
         2010,
         "MODELO",
         {2014},
         "",
         "Años Incorrectos",
         false},
        {"an interval",
         BillYears::Interval,
         2014,
         2015,
         "MODELO",
         {2014, 2015},
         "Periodo >= \"2014\" AND Periodo <= \"2015\"",
         "",
         true},
        {"a quemba layout takes marked years only",
         BillYears::CurrentAndEarlier,
         0,
         0,
         "quembapagos",
         {2014},
         "Periodo <= \"2015\"",
         "",
         true},
        {"an orbela layout has no second net",
         BillYears::Current,
         0,
         0,
         "OrbelaPagos",
         {2015},
         "Periodo = \"2015\"",
         "",
         false},
    };
    for (const char* n : {"quembapagos", "OrbelaPagos"})
        std::ofstream(data() / "Informes" / (std::string(n) + ".informe"))
            << "informe \"" << n << "\"\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        PaymentBillOptions o(program);
        BillOptionsInput in = o.opening();
        in.option = c.option;
        in.desde = c.desde;
        in.hasta = c.hasta;
        in.reporte = c.reporte;
        EXPECT_EQ(o.aceptar(in, property()), PaymentBillOptions::Result::Previewed);
        EXPECT_EQ(years(o), c.years);
        EXPECT_EQ(program.text("restriccion"), c.restriccion);
        EXPECT_EQ(program.number("cVigencia"), c.option == BillYears::Current ? 2 : 0);
        EXPECT_EQ(has(o, "neto2"), c.neto2);
        auto m = ui.messages();
        if (c.message.empty()) {
            EXPECT_TRUE(m.empty());
        } else {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].text, c.message);
            EXPECT_FALSE(m[0].title.has_value());
        }
        EXPECT_EQ(ui.previewed.back(), std::string(c.reporte) == "MODELO" ? "Factura" : c.reporte);
    }
    EXPECT_EQ(program.text("g_fechalimite"), "30 Junio 2015");
    EXPECT_EQ(program.text("Cuenta"), "A0001");
    EXPECT_EQ(program.text("Cuenta2"), "A0001");
    EXPECT_EQ(program.number("G_Consecutivo"), 1);
}

TEST_F(BillOptions, ALayoutNotThereRunsNothing) {
    for (const char* name : {"NOEXISTE", "../x", " "}) {
        SCOPED_TRACE(name);
        ui.clear();
        PaymentBillOptions o(program);
        BillOptionsInput in = o.opening();
        const std::string before = program.text("G_NOMREPORTE");
        in.reporte = name;
        EXPECT_EQ(o.aceptar(in, property()), PaymentBillOptions::Result::Refused);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, "No existe el informe " + templates::trimmed(name));
        EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
        EXPECT_TRUE(ui.previewed.empty());
        EXPECT_EQ(program.text("G_NOMREPORTE"), before);
    }
}

TEST_F(BillOptions, TheBarCodeNamesBuildTheSheetsTable) {
    std::vector<std::string> called;
    PaymentBillOptions o(program,
                         [&](const std::string& a, const std::string& e, const std::string& v) {
                             called = {a, e, v};
                         });
    BillOptionsInput in = o.opening();
    in.reporte = "MERLATCODBARRA2";
    in.option = BillYears::Marked;
    in.vence = D(2015, 4, 30);
    EXPECT_EQ(o.aceptar(in, property()), PaymentBillOptions::Result::BarCodes);
    EXPECT_EQ(called, (std::vector<std::string>{"A0001", "20150415", "20150430"}));
    EXPECT_TRUE(ui.previewed.empty());
    EXPECT_EQ(program.text("NombreBco1"), "BANCO UNO");
    EXPECT_EQ(program.text("NumeroCta1"), "111");
    EXPECT_EQ(program.text("NombreBco2"), "");  // not marked for receipts
    // The marked years, the net before its discount.
    EXPECT_EQ(testsupport::dbfRows(data() / "crFacturaip.DBF",
                                   {"ANO", "IMPRE", "CUENTA", "NETO", "NUMERORC"}),
              (std::vector<std::string>{
                  "ANO=2013|IMPRE=1000|CUENTA=A0001|NETO=" +
                      std::to_string(int(debt.years[0].neto + std::fabs(debt.years[0].descuen))) +
                      "|NUMERORC=0",
                  "ANO=2014|IMPRE=2000|CUENTA=A0001|NETO=" +
                      std::to_string(int(debt.years[1].neto + std::fabs(debt.years[1].descuen))) +
                      "|NUMERORC=0"}));
    ASSERT_EQ(o.tmpPredio().rows.size(), 2u);  // one per assessed year
    // Without the sheet in this installation: a stop, nothing built.
    ui.clear();
    PaymentBillOptions none(program);
    EXPECT_EQ(none.aceptar(in, property()), PaymentBillOptions::Result::Refused);
    EXPECT_EQ(ui.messages().at(0).text, kNoBarCodeSheet);
}

TEST_F(BillOptions, BothButtonsKeepTheNameAndPayAtText) {
    {
        PaymentBillOptions o(program);
        BillOptionsInput in = o.opening();
        EXPECT_EQ(in.reporte, "MODELO" + std::string(13, ' '));  // no settings file yet
        EXPECT_EQ(in.emision, D(2015, 4, 15));
        EXPECT_EQ(in.option, BillYears::Current);
        EXPECT_EQ(in.desde, 2015);
        in.pagaEn = "BANCO AGRARIO";
        ASSERT_EQ(o.aceptar(in, property()), PaymentBillOptions::Result::Previewed);
        o.close();
    }
    {
        // Cancelar: nothing printed, the files keep what they had.
        PaymentBillOptions o(program);
        BillOptionsInput in = o.opening();
        EXPECT_EQ(in.pagaEn, "BANCO AGRARIO");
        o.close();
    }
    program.set("G_PAGAEN", Value("OTRO"));
    PaymentBillOptions o(program);
    EXPECT_EQ(o.opening().pagaEn, "BANCO AGRARIO");
    EXPECT_EQ(shell::PagaEn::load(data()).G_PAGAEN, "BANCO AGRARIO");
    EXPECT_EQ(ui.previewed.size(), 1u);
}

}  // namespace
}  // namespace payments
