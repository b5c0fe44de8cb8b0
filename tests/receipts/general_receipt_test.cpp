/*
 * Runs GeneralReceipt from input to result with its surroundings replaced: client programs that
 * record their call, a launcher that records requests and a liquidator that answers from a map. A
 * test fills the register and the debts, builds an input and calls aceptar, which either refuses
 * or liquidates the range, builds the receipt tables and hands them to a client program or a
 * stored layout. The fixture's lists then show what was done and in what order. They grow with
 * each run, so a test that loops clears the ones it counts.
 */
#include "receipts/general_receipt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/launcher.h"
#include "receipts_support.h"
#include "shell/parameters.h"

namespace receipts::testing {
namespace {

// The amounts in braces passed to liquidation follow this order, so {0, 300, 0} puts 300 on IMPRE.
const std::vector<std::string> kCols{"CAS", "IMPRE", "RECIB"};

// Each client program records what it was handed and writes the text file it was asked for.
struct Recorded {
    std::string name, file;
    std::vector<std::string> arguments;
    // Held by value, so the record keeps the tables as they were during the call even after the
    // GeneralReceipt is gone.
    ReceiptData data;
    ReceiptValues values;
    // Read while the program runs, which shows that the variable is set before the call and not
    // after it.
    std::string g_nomfactura;
};

class GeneralReceiptRun : public ReceiptFolder {
  protected:
    void SetUp() override {
        ReceiptFolder::SetUp();
        // One recorder serves all ten names. The name is captured by value because the function is
        // called long after the loop has ended.
        for (const char* name :
             {"recibotarmel1", "recibovirala", "recibocorvena", "recibobrisal", "recibomerlat",
              "recibofiscar", "tarmelmorosos", "brisalmorosos", "merlatmorosos", "quembamorosos"})
            programs.add(name, [this, name](const ClientCall& c) {
                calls.push_back({name, c.outputFile, c.arguments, c.data, c.values,
                                 c.program.text("G_NOMFACTURA")});
                // The exports get an empty output name and so write nothing here; the receipt
                // programs must leave a file for the viewer to show.
                if (!c.outputFile.empty())
                    std::ofstream(c.program.dataFolder() / c.outputFile) << "RECIBOS\n";
            });
        program.launcher = &launcher;
    }

    // The third argument is a factory: it is given the date once and returns the function that
    // liquidates one property. Both lambdas hold the fixture's pointer, so the returned object
    // must not outlive the test.
    GeneralReceipt run() {
        return GeneralReceipt(program, programs, [this](xbase::Date asOf) -> ReceiptLiquidator {
            return [this, asOf](const PropertyRow& p) -> std::optional<Liquidation> {
                // Noted before the lookup, so the list also holds properties that owe nothing. A
                // property absent from debts yields nullopt, which stands for no debt.
                liquidated.push_back(p.cuentapre);
                asOfs.push_back(asOf);
                const auto it = debts.find(p.cuentapre);
                if (it == debts.end()) return std::nullopt;
                return it->second;
            };
        });
    }
    // A valid input that tests then alter. The due date, 15 June 2015, differs from the fixture's
    // working date of 10 March 2015, so a mix-up of the two shows.
    GeneralReceiptInput input(const std::string& reporte, const std::string& archivo = "REC") {
        GeneralReceiptInput in;
        in.desde = "A0001";
        in.hasta = "A0009";
        in.reporte = reporte;
        in.consecutivo = 1;
        in.vencimiento = ymd(2015, 6, 15);
        in.archivo = archivo;
        return in;
    }
    // The file only has to exist, because the launcher records the request and starts nothing.
    void placeViewer(const char* exe) { std::ofstream(programDir / exe) << "#!/bin/sh\n"; }

    ClientPrograms programs;
    std::vector<Recorded> calls;
    std::map<std::string, Liquidation> debts;
    std::vector<std::string> liquidated;
    std::vector<xbase::Date> asOfs;
    platform::RecordingLauncher launcher;
};

// A range with a property that owes nothing and one that owes: only the second gets rows,
// numbered after the typed number; the program gets Establecimiento and the receipt values.
TEST_F(GeneralReceiptRun, OnlyDebtorsGetReceiptsNumberedAfterTheTypedOne) {
    addProperty("A0001");
    addProperty("A0002", false);
    // Outside the range A0001 to A0009, so it must not even be liquidated.
    addProperty("B0001");
    addAvaluo("A0002", 2014, 1000000);
    addBank("BANCO UNO", "111", true);
    debts["A0002"] = liquidation(kCols, {{2014, 300, ymd(2014, 3, 31), {0, 300, 0}, 12, 0}});
    // This file names the program to run, while G_NOMFACTURA receives the layout name typed; the
    // different letter case tells the two apart below.
    std::ofstream(data() / "ipnomfact.mem") << "g_nomfact C \"recibotarmel1\"\n";
    GeneralReceipt r = run();
    GeneralReceiptInput in = input("RECIBOTARMEL1");
    in.consecutivo = 7;
    in.pagueEn = "BANCO UNO";
    ASSERT_EQ(r.aceptar(in), GeneralReceipt::Result::Done);
    EXPECT_EQ(liquidated, (std::vector<std::string>{"A0001", "A0002"}));
    EXPECT_EQ(asOfs.front(), ymd(2015, 6, 15));
    ASSERT_EQ(calls.size(), 1u);
    const Recorded& c = calls[0];
    EXPECT_EQ(c.name, "recibotarmel1");
    EXPECT_EQ(c.file, "REC.txt");
    ASSERT_EQ(c.data.establecimiento.rows.size(), 1u);
    // The typed number is the last one used: 7 + 1 = 8. A0001 owes nothing and takes no number,
    // otherwise this would be 9.
    EXPECT_EQ(c.data.establecimiento.at(0, "numerorc"), Value(8.0));
    EXPECT_EQ(c.data.establecimiento.at(0, "activo"), Value(false));
    EXPECT_EQ(c.data.establecimiento.at(0, "interes"), Value(12.0));
    // The program receives the number as typed, not the last one given out.
    EXPECT_EQ(c.values.G_Consecutivo, 7);
    EXPECT_EQ(c.values.NombreBco1, "BANCO UNO");
    EXPECT_EQ(c.values.g_fec_ca, ymd(2015, 3, 10));
    EXPECT_EQ(c.g_nomfactura, "RECIBOTARMEL1");
    EXPECT_EQ(program.date("fecvencimiento"), ymd(2015, 6, 15));
    EXPECT_FALSE(program.logical("estaenpagos"));
    // Progress per property.
    std::vector<std::string> steps;
    for (const auto& call : ui.calls())
        if (call.kind == desk::CallKind::ProgressStep) steps.push_back(call.message.text);
    // The total counts the properties in the range, not the debtors, so A0001 has its step too.
    EXPECT_EQ(steps, (std::vector<std::string>{"Liquidando 1 / 2", "Liquidando 2 / 2"}));
    // No viewer in the program folder: nothing started, the file kept (and copied for Tarmel).
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_TRUE(fs::exists(data() / "REC.txt"));
    EXPECT_TRUE(fs::exists(programDir / "REC.txt"));
}

// The year option follows the working date, the liquidation the typed date.
TEST_F(GeneralReceiptRun, TheCurrentYearIsTheWorkingDatesYear) {
    addProperty("A0001");
    debts["A0001"] = liquidation(kCols, {{2013, 1, ymd(2013, 3, 31), {0, 1, 0}},
                                         {2014, 2, ymd(2014, 3, 31), {0, 2, 0}},
                                         {2015, 3, ymd(2015, 3, 31), {0, 3, 0}}});
    // The working year is 2014 and the typed date falls in 2015. Current must keep the 2014 row;
    // following the typed date would give 2015.
    setWorkingDate(ymd(2014, 12, 1));
    GeneralReceipt r = run();
    GeneralReceiptInput in = input("VIRALA");
    in.option = YearOption::Current;
    in.vencimiento = ymd(2015, 2, 1);
    ASSERT_EQ(r.aceptar(in), GeneralReceipt::Result::Done);
    ASSERT_EQ(r.data().crFacturaip.rows.size(), 1u);
    EXPECT_EQ(r.data().crFacturaip.at(0, "ano"), Value(2014.0));
    // The same object runs a second time. Years 2013 and 2014 give 2 rows; had the first run's row
    // been kept, there would be 3.
    in.option = YearOption::Range;
    in.desdeAno = 2013;
    in.hastaAno = 2014;
    r.aceptar(in);
    EXPECT_EQ(r.data().crFacturaip.rows.size(), 2u);
}

TEST_F(GeneralReceiptRun, AnEmptyRangeRunsTheProgramOnEmptyData) {
    GeneralReceipt r = run();
    ASSERT_EQ(r.aceptar(input("RECIBOMERLAT")), GeneralReceipt::Result::Done);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].data.establecimiento.rows.empty());
    // The program still gets its four arguments, all blank, so their positions hold even with no
    // property to describe.
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"", "", "", ""}));
}

// The exports take no output file, show nothing; the receipt programs need a plain name.
TEST_F(GeneralReceiptRun, ExportsRunWithoutAnOutputName) {
    // With a viewer in place, the empty request list at the end proves that exports skip it, not
    // that none was found.
    placeViewer("KL.EXE");
    addProperty("A0001");
    debts["A0001"] = liquidation(kCols, {{2014, 5, ymd(2014, 3, 31), {0, 5, 0}}});
    for (const char* name : {"TARMELMOROSOS", "BRISALMOROSOS", "MERLATMOROSOS", "QUEMBAMOROSOS"}) {
        calls.clear();
        GeneralReceipt r = run();
        ASSERT_EQ(r.aceptar(input(name, "")), GeneralReceipt::Result::Done) << name;
        ASSERT_EQ(calls.size(), 1u) << name;
        EXPECT_EQ(calls[0].file, "");
        EXPECT_EQ(calls[0].data.crFacturaip.rows.size(), 1u);
    }
    EXPECT_TRUE(launcher.requests.empty());
}

// Every refusal comes before any liquidation and writes nothing; the screen stays open.
TEST_F(GeneralReceiptRun, RefusalsComeBeforeAnyWork) {
    // A property with a debt is in range, so a refusal that came too late would leave a trace in
    // liquidated.
    addProperty("A0001");
    debts["A0001"] = liquidation(kCols, {{2014, 5, ymd(2014, 3, 31), {0, 5, 0}}});
    struct Case {
        // Each case spoils one thing in a fresh, otherwise valid input, so the message can come
        // only from that change.
        std::function<void(GeneralReceiptInput&)> change;
        std::string text;
        desk::Icon icon;
    };
    const std::vector<Case> cases{
        {[](auto& in) { in.desde = " "; }, "Debe indicar la cuenta desde y la cuenta hasta",
         desk::Icon::Stop},
        {[](auto& in) { in.hasta = ""; }, "Debe indicar la cuenta desde y la cuenta hasta",
         desk::Icon::Stop},
        {[](auto& in) { in.vencimiento = {}; }, "Debe indicar la fecha de vencimiento",
         desk::Icon::Stop},
        {[](auto& in) {
             in.option = YearOption::Range;
             in.desdeAno = 2015;
             in.hastaAno = 2014;
         },
         "Años Incorrectos", desk::Icon::Information},
        {[](auto& in) { in.archivo = "  "; }, "Debe indicar el nombre del archivo de salida",
         desk::Icon::None},
        {[](auto& in) { in.archivo = "../../etc/REC"; }, "Nombre del archivo de salida no válido",
         desk::Icon::Stop},
        {[](auto& in) { in.reporte = "RECIBOQUEMBA"; },
         "No hay recibo definido para RECIBOQUEMBA en el recibo general", desk::Icon::Stop},
        {[](auto& in) { in.reporte = "RECIBOTARMEL"; },
         "El programa de recibo recibovirala no está disponible", desk::Icon::Stop},
        {[](auto& in) { in.reporte = "NOEXISTE"; }, "No existe el informe NOEXISTE",
         desk::Icon::Stop},
        {[](auto& in) { in.reporte = "../informes/MODELO"; },
         "No existe el informe ../informes/MODELO", desk::Icon::Stop},
    };
    // Names a program that does not fit the Tarmel columns. The RECIBOTARMEL case is refused for
    // it, and the message quotes this program and not the layout.
    std::ofstream(data() / "ipnomfact.mem") << "g_nomfact C \"recibovirala\"\n";
    programs.add("recibocorvena", {});
    for (const auto& c : cases) {
        ui.clear();
        GeneralReceiptInput in = input("RECIBOCORVENA");
        c.change(in);
        GeneralReceipt r = run();
        EXPECT_EQ(r.aceptar(in), GeneralReceipt::Result::Refused) << c.text;
        // Exactly one box for each refusal: the checks stop at the first failure.
        ASSERT_EQ(ui.messages().size(), 1u) << c.text;
        EXPECT_EQ(ui.lastMessage().text, c.text);
        EXPECT_EQ(ui.lastMessage().icon, c.icon) << c.text;
        EXPECT_EQ(ui.lastMessage().title, desk::kTitle);
    }
    // These lists are not cleared inside the loop, so one check here covers every case.
    EXPECT_TRUE(liquidated.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(fs::exists(data() / "REC.txt"));
    // A program the system does not hold yet says so.
    const ClientPrograms none;
    // The liquidator factory is left empty, which works because refusal decides from the input and
    // the registered programs alone and returns its text without liquidating.
    GeneralReceipt r(program, none, {});
    EXPECT_EQ(r.refusal(input("RECIBOFISCAR")),
              "El programa de recibo recibofiscar no está disponible");
}

// The viewer is looked for in the program folder in every branch, started without waiting with
// the file as one argument; Tarmel and Corvena copy the file there first.
TEST_F(GeneralReceiptRun, TheViewerShowsTheReceiptFile) {
    placeViewer("KL.EXE");
    const std::string dataText = data().string();
    struct Case {
        const char* reporte;
        std::string file;
        bool copied;
    };
    std::ofstream(data() / "ipnomfact.mem") << "g_nomfact C \"RECIBOTARMEL1\"\n";
    // No property is registered, so the programs run on empty data; the file they write is still
    // shown. Only Corvena is given a path relative to the program folder.
    for (const Case& c : std::vector<Case>{{"RECIBOTARMEL", dataText + "/MI REC.txt", true},
                                           {"RECIBOCORVENA", "VIG15/MI REC.txt", true},
                                           {"VIRALA", dataText + "/MI REC.txt", false},
                                           {"RECIBOFISCAR", dataText + "/MI REC.txt", false}}) {
        launcher.requests.clear();
        // Removes the copy left by the previous case, so the check below speaks for this run
        // alone.
        fs::remove(programDir / "MI REC.txt");
        GeneralReceipt r = run();
        // The outer blanks are trimmed and the inner one stays, giving "MI REC.txt", which must
        // reach the viewer unsplit.
        ASSERT_EQ(r.aceptar(input(c.reporte, " MI REC ")), GeneralReceipt::Result::Done);
        ASSERT_EQ(launcher.requests.size(), 1u) << c.reporte;
        const auto& q = launcher.requests[0];
        EXPECT_EQ(q.program.filename(), "KL.EXE");
        EXPECT_FALSE(q.wait);
        EXPECT_EQ(q.workingFolder, program.programFolder());
        EXPECT_EQ(q.arguments, (std::vector<std::string>{"ALTF3", dataText, c.file})) << c.reporte;
        EXPECT_EQ(fs::exists(programDir / "MI REC.txt"), c.copied) << c.reporte;
    }
    // KL.EXE is still in the folder, so this also fixes the preference: MELSAK.EXE wins when both
    // are present.
    placeViewer("MELSAK.EXE");
    launcher.requests.clear();
    run().aceptar(input("VIRALA"));
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].program.filename(), "MELSAK.EXE");
}

// The stored-layout branch: the layout reads crFacturaip (net before discount) and the receipt
// values, previewed through the Ui.
TEST_F(GeneralReceiptRun, TheStoredLayoutIsPreviewedOverTheReceiptRows) {
    addProperty("A0001");
    addProperty("A0002");
    // The 2014 row carries 150 + 1,000 in concepts, a discount of -100 and 1,050 to pay. The 2013
    // row is 400 plus 96 interest, 496.
    debts["A0001"] =
        liquidation(kCols, {{2013, 400, ymd(2013, 3, 31), {0, 400, 0}, 96, 0},
                            {2014, 1000, ymd(2014, 3, 31), {150, 1000, 0}, 0, -100, 1050}});
    debts["A0002"] = liquidation(kCols, {{2014, 250, ymd(2014, 3, 31), {0, 250, 0}}});
    setWorkingDate(ymd(2024, 2, 10));
    ui.pdf = root / "recibo.pdf";
    GeneralReceipt r = run();
    // The lower-case name still finds the layout MODELO, and the blank output name is accepted
    // because this branch writes no text file.
    GeneralReceiptInput in = input("modelo", "");
    in.pagueEn = "BANCO AGRARIO";
    ASSERT_EQ(r.aceptar(in), GeneralReceipt::Result::Done);
    EXPECT_EQ(ui.previewed, (std::vector<std::string>{"Recibo General"}));
    EXPECT_EQ(program.text("g_fechalimite"), "28 Febrero 2024");
    // Row 1 is A0001's 2014 row: 1,050 to pay with the discount of 100 added back gives 1,150.
    EXPECT_EQ(r.data().crFacturaip.at(1, "neto"), Value(1150.0));
    // No number is given out on this branch although the input typed 1, and establecimiento stays
    // empty because the layout reads crFacturaip.
    EXPECT_EQ(r.data().crFacturaip.at(1, "numerorc"), Value(0.0));
    EXPECT_TRUE(r.data().establecimiento.rows.empty());
    const std::string text = testsupport::capture("pdftotext -layout '" + ui.pdf.string() + "' -");
    for (const char* expected : {"RECIBO GENERAL", "MUNICIPIO DE PRUEBA", "28 Febrero 2024",
                                 "Vence: 15/06/2015", "A0001", "A0002", "Pague en: BANCO AGRARIO"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Each property's total to pay is the sum of its rows: 496 + 1,050 and 250.
    EXPECT_NE(text.find("1,546"), std::string::npos) << text;
    EXPECT_NE(text.find("Total del predio:"), std::string::npos);
    // The installation's own layout of that name comes first.
    fs::create_directories(data() / "Informes");
    // The different title shows which of the two layouts ran, since both answer to the name typed
    // as "modelo".
    std::ofstream(data() / "Informes" / "MODELO.informe") << "informe \"Propio\"\n";
    run().aceptar(in);
    EXPECT_EQ(ui.previewed.back(), "Propio");
}

}  // namespace
}  // namespace receipts::testing
