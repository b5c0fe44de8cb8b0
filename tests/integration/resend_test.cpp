// The month re-sends end to end, with the transfer and console stand-ins as second processes:
// their messages, what each leaves in the month files and the staging tables, the refusals that
// change nothing, and the comparison. Every message is checked to come while the staging tables
// are free.

#include <gtest/gtest.h>

#include <functional>

#include "integration/month_resend.h"
#include "integration_support.h"
#include "shell/dispatcher.h"
#include "shell/modules.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using desk::Icon;
using testing::bill;
using testing::payment;
using testsupport::dbfRows;
using xbase::Table;

// Fixture for the month re-sends: it fills the ledger and the March 2015 accounting file, then
// compares the month's visible lines with the lines the bill and its payment must give. The tests
// choose a month through the program variable xmes, run a method of the shared MonthResend, and
// read the outcome from the scripted user interface and from the tables on disk.
class Resend : public testing::IntegrationFolder {
  protected:
    MonthResend resend{program};

    // Same month as the working period but a year earlier, so a filter that looked at the month
    // alone would wrongly pick it up.
    static posting::LedgerRow movement2014() {
        auto r = bill("IP000050", 100000);
        r.emision = xbase::Date::fromYmd(2014, 3, 5);
        return r;
    }
    // A bill of two concepts and its payment in March 2015.
    void billAndPay() {
        addLedger({bill("IP000100", 100000), bill("IP000100", 20000, "CAS"), payment("IP000200")});
    }
    // Lines of earlier sendings in the month file: this system's (by name and by the suite's
    // code), another module's, and one deleted before.
    void oldLines() {
        // These three lines are recognised as this system's in three ways: by the plain name, by
        // the name with blanks around it, and by the one-byte code. A full re-send must replace
        // them, while the Nomina line has to survive.
        addMonthLine(tracon(), "13050501", 1, "Predial", "IP000100");
        addMonthLine(tracon(), "41050501", -1, "  Predial ", "IP000100");
        addMonthLine(tracon(), "13050501", 2, "\x06", "IP000200");
        addMonthLine(tracon(), "99990000", 77, "Nomina", "NM000001");
        addMonthLine(tracon(), "13050501", 3, "Predial", "IP000099", true);
        // A budget line under this system's name, there to show that the accounting re-send leaves
        // the budget file alone.
        addMonthLine(data() / "TRAPRE03.DBF", "P1", 5, "Predial", "IP000200");
    }
    std::vector<std::string> monthLines() {
        return dbfRows(tracon(), {"CODIGO", "MONTO", "ORIGEN", "COMPROBA"});
    }
    // Builds the text that dbfRows gives for the four fields read by monthLines; the field order
    // here and there must stay the same.
    static std::string line(const char* codigo, const char* monto, const char* origen,
                            const char* comproba) {
        return std::string("CODIGO=") + codigo + "|MONTO=" + monto + "|ORIGEN=" + origen +
               "|COMPROBA=" + comproba;
    }
    // The visible lines the staged re-send must leave, in file order: four for the bill's two
    // concepts, then four for the payment. Each voucher sums to zero; for IP000200 that is 103000
    // - 100000 - 5000 + 2000. Other tests rely on the positions, such as begin() + 4 for the start
    // of the payment.
    const std::vector<std::string> newLines = {line("13050501", "100000", "\x06", "IP000100"),
                                               line("41050501", "-100000", "\x06", "IP000100"),
                                               line("13050501", "20000", "\x06", "IP000100"),
                                               line("41050501", "-20000", "\x06", "IP000100"),
                                               line("11050501", "103000", "\x06", "IP000200"),
                                               line("13050501", "-100000", "\x06", "IP000200"),
                                               line("42100501", "-5000", "\x06", "IP000200"),
                                               line("53050501", "2000", "\x06", "IP000200")};
    // Counts visible rows, so staged lines that were marked deleted don't count as waiting.
    void expectNothingStaged() {
        for (const char* t : {"IPTRACON.DBF", "IPTRAPRE.DBF", "IPTRABAN.DBF"})
            EXPECT_EQ(visible(t), 0u) << t;
    }
};

TEST_F(Resend, MonthNotOpenOrWithoutMovementsIsSaidAndNothingChanges) {
    // The 2014 movement is the whole ledger here, so the cases with an open month find nothing to
    // send.
    addLedger({movement2014()});
    oldLines();
    const std::string before = bytes(tracon());
    struct Case {
        const char* xmes;
        const char* flavour;
        void (MonthResend::*run)();
        const char* text;
    };
    // The month text is taken as written: "3" is refused though the file of month 03 exists, and
    // an empty month leaves two blanks in the message. The partial re-send has its own wording, in
    // which the system's name follows the flavour.
    const Case cases[] = {
        {"3", "WIN", &MonthResend::ReIntegrar, "Mes 3 inexistente o no está en línea."},
        {"", "WIN", &MonthResend::ReIntegrar, "Mes  inexistente o no está en línea."},
        {"3", "WIN", &MonthResend::ReIntegrarDirecto, "Mes 3 inexistente o no está en línea."},
        {"3", "WIN", &MonthResend::Integrar, "Mes 3 inexistente o no está en línea."},
        {"3", "WIN", &MonthResend::Reintegrar_parcial,
         "El periodo 3 aun no ha sido abierto en el Sistema Kelvo."},
        {"03", "DOS", &MonthResend::Reintegrar_parcial,
         "El periodo 03 aun no ha sido abierto en el Sistema Nuv."},
        // March of 2014 is not March of the working year.
        {"03", "WIN", &MonthResend::ReIntegrar, "No hay movimientos en el mes 03 para integrar."},
        {"03", "WIN", &MonthResend::ReIntegrarDirecto,
         "No hay movimientos en el mes 03 para integrar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui.clear();
        program.set("xmes", std::string(c.xmes));
        // Set anew for each case, since one case switches to DOS and the ones after it need WIN
        // again.
        program.set("g_versionnuv", std::string(c.flavour));
        (resend.*c.run)();
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_EQ(ui.messages()[0].title, shell::kTitle);
        EXPECT_EQ(ui.messages()[0].icon, Icon::Stop);
        // Compares the whole file, so even a deletion mark put on an old line before the refusal
        // would be caught.
        EXPECT_EQ(bytes(tracon()), before);
        expectNothingStaged();
    }
}

TEST_F(Resend, TheWholeMonthReplacesThisSystemsLinesAndLeavesTheBudgetFile) {
    billAndPay();
    oldLines();
    const std::string budget = bytes(data() / "TRAPRE03.DBF");
    resend.ReIntegrar();
    ASSERT_EQ(texts(),
              (std::vector<std::string>{"Por Favor Reorganice Contabilidad en el MES 03"}));
    EXPECT_EQ(ui.messages()[0].title, std::nullopt);
    EXPECT_EQ(ui.messages()[0].icon, Icon::Information);
    // The other module's line keeps its place at the front, and the new lines follow it in posting
    // order.
    std::vector<std::string> expected = {line("99990000", "77", "Nomina", "NM000001")};
    expected.insert(expected.end(), newLines.begin(), newLines.end());
    EXPECT_EQ(monthLines(), expected);
    EXPECT_EQ(bytes(data() / "TRAPRE03.DBF"), budget);
    expectNothingStaged();
    // The booked lines carry what the fillers wrote.
    auto booked = dbfRows(tracon(), {"CODIGO", "TIPO", "NUMERO", "TIP_NC", "TIPO_CTA", "NRO_OPER",
                                     "COD_PRC", "FEC_FAC"});
    // Row 0 is the Nomina line and rows 1 to 4 are the bill, so row 5 is the payment's bank line
    // and row 7 its interest line.
    EXPECT_EQ(booked[5],
              "CODIGO=11050501|TIPO=FE|NUMERO=0001|TIP_NC=SC|TIPO_CTA=B|NRO_OPER=|COD_PRC=P1|"
              "FEC_FAC=2015-03-10");
    EXPECT_EQ(booked[7],
              "CODIGO=42100501|TIPO=IN|NUMERO=IP000001|TIP_NC=|TIPO_CTA=I|NRO_OPER=      2000|"
              "COD_PRC=I1|FEC_FAC=2015-03-10");

    // Sent again, the month holds the same lines once.
    ui.clear();
    // The lines booked a moment ago carry the one-byte code as origin; if that were not recognised
    // as this system's, the month would now hold them twice.
    resend.ReIntegrar();
    EXPECT_EQ(monthLines(), expected);
    // And the comparison finds nothing missing; a movement never sent and a line of no
    // movement are counted.
    ui.clear();
    // The comparison works in both directions, from movements to lines and from lines to
    // movements. The Nomina line has no movement in this ledger either, yet the count stays 0
    // because it belongs to another module.
    resend.Integrar();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "Comparación del mes 03 con la contabilidad:\nMovimientos sin su línea contable: "
              "0\nLíneas contables de Predial sin movimiento: 0");
    // One new ledger row without a line and one line whose voucher is not in the ledger, so each
    // count must go from 0 to 1.
    addLedger({bill("IP000300", 500)});
    addMonthLine(tracon(), "13050501", 9, "Predial", "IP000099");
    ui.clear();
    resend.Integrar();
    EXPECT_NE(ui.messages()[0].text.find("sin su línea contable: 1\nLíneas contables de Predial "
                                         "sin movimiento: 1"),
              std::string::npos);
}

TEST_F(Resend, TheDirectResendWritesItsLinesStraightIntoTheMonthFile) {
    billAndPay();
    oldLines();
    // Fixes the time stamped on the lines: 37815000 milliseconds after midnight is 10 hours, 30
    // minutes and 15 seconds, hence HORA=10:30:15 below.
    program.clock = [] {
        return xbase::expr::ClockReading{xbase::Date::fromYmd(2015, 3, 20), 37815000};
    };
    resend.ReIntegrarDirecto();
    ASSERT_EQ(texts(),
              (std::vector<std::string>{"Por Favor Reorganice Contabilidad en el MES 03"}));
    auto rows = dbfRows(tracon(), {"CODIGO", "MONTO", "ORIGEN", "TIPO_OPER", "HORA", "COD_PRC"});
    // The amounts are those of the staged route, but these lines carry the origin by name, a time
    // and an empty COD_PRC. The payment's lines also come in another order, with the -100000 on
    // 13050501 last.
    EXPECT_EQ(
        rows,
        (std::vector<std::string>{
            "CODIGO=99990000|MONTO=77|ORIGEN=Nomina|TIPO_OPER=|HORA=|COD_PRC=",
            "CODIGO=13050501|MONTO=100000|ORIGEN=Predial|TIPO_OPER=FC|HORA=10:30:15|COD_PRC=",
            "CODIGO=41050501|MONTO=-100000|ORIGEN=Predial|TIPO_OPER=FC|HORA=10:30:15|COD_PRC=",
            "CODIGO=13050501|MONTO=20000|ORIGEN=Predial|TIPO_OPER=FC|HORA=10:30:15|COD_PRC=",
            "CODIGO=41050501|MONTO=-20000|ORIGEN=Predial|TIPO_OPER=FC|HORA=10:30:15|COD_PRC=",
            "CODIGO=11050501|MONTO=103000|ORIGEN=Predial|TIPO_OPER=FE|HORA=10:30:15|COD_PRC=",
            "CODIGO=42100501|MONTO=-5000|ORIGEN=Predial|TIPO_OPER=CA|HORA=10:30:15|COD_PRC=",
            "CODIGO=53050501|MONTO=2000|ORIGEN=Predial|TIPO_OPER=CA|HORA=10:30:15|COD_PRC=",
            "CODIGO=13050501|MONTO=-100000|ORIGEN=Predial|TIPO_OPER=CA|HORA=10:30:15|COD_PRC="}));
    expectNothingStaged();
}

TEST_F(Resend, OnlyWhatTheAccountingLacksIsSentAndNothingDeleted) {
    billAndPay();
    // The bill's voucher is in the month already; the payment's is not.
    addMonthLine(tracon(), "13050501", 100000, "\x06", "IP000100");
    addMonthLine(tracon(), "41050501", -100000, "\x06", "IP000100");
    // A deleted line does not make its voucher present, so IP000200 must still be sent.
    addMonthLine(tracon(), "13050501", 1, "Predial", "IP000200", true);
    resend.Reintegrar_parcial();
    ASSERT_EQ(texts(), (std::vector<std::string>{"Proceso Finalizado. Por Favor Reorganice el "
                                                 "modulo de Contabilidad para el periodo 03"}));
    EXPECT_EQ(ui.messages()[0].title, std::nullopt);
    EXPECT_EQ(ui.messages()[0].icon, Icon::Information);
    std::vector<std::string> expected = {line("13050501", "100000", "\x06", "IP000100"),
                                         line("41050501", "-100000", "\x06", "IP000100")};
    // Skips the bill's four lines and expects the payment's four after the two that were there.
    expected.insert(expected.end(), newLines.begin() + 4, newLines.end());
    EXPECT_EQ(monthLines(), expected);
    expectNothingStaged();
    // The notice stood while the console program ran; its exchange and flag files are gone.
    bool noticed = false;
    // The notice is looked for among the recorded calls because it is a progress window and does
    // not appear among the messages.
    for (const auto& c : ui.calls())
        noticed |= c.kind == desk::CallKind::Progress &&
                   c.message.title == "Detectando movimientos a reintegrar...";
    EXPECT_TRUE(noticed);
    EXPECT_FALSE(fs::exists(data() / "IPPROCESO.PY"));
    EXPECT_FALSE(fs::exists(data() / "AB000001"));
    // The console program's own arguments, the program folder and data folder each ending in a
    // separator, the month twice, the year and the exchange file.
    std::string log = bytes(programDir / "KVCONSE.LOG");
    // The program folder and the data folder are separate arguments, and the scripts of the next
    // test join them to reach the data folder. The exchange file is passed by name alone.
    EXPECT_EQ(log, "KVCONSE.EXE auditoria_predial ejecutar " + programDir.string() +
                       "/ VIG15/ 03 03 "
                       "2015 AB000001\n");
}

TEST_F(Resend, TheConsoleProgramsEndsAreToldOrLeftSilent) {
    billAndPay();
    oldLines();
    const std::string before = bytes(tracon());
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> said;
    };
    // In these scripts $3 is the program folder, $4 the data folder and $8 the exchange file's
    // name. Creating the flag file is how the console program says it has finished, so a script
    // that creates it must do so last.
    const std::string flag = "touch \"$3$4IPPROCESO.PY\"";
    // The four ends differ in what the script leaves behind: a flag without a table, a table with
    // an exchange line of 2 values for 57 fields, a table with an empty exchange file, and no flag
    // at all.
    const Case cases[] = {
        {"no table left: silent", flag, {}},
        {"a line that does not read",
         "cp \"$3IPTRAIDC.ORG\" \"$3$4IPREINTEGRA.DBF\"\nprintf '\"A0001\",20150310\\r\\n' > "
         "\"$3$4$8\"\n" +
             flag,
         {"No se pudieron leer los movimientos a reintegrar del archivo " +
          (data() / "AB000001").string() +
          " en la línea 1: tiene 2 valores y la tabla 57 campos.\nNo se agregó ninguna fila a "
          "IPREINTEGRA."}},
        {"nothing missing",
         "cp \"$3IPTRAIDC.ORG\" \"$3$4IPREINTEGRA.DBF\"\n: > \"$3$4$8\"\n" + flag,
         {"No hay movimientos en el mes 03 para integrar."}},
        {"no flag in time",
         "exit 0",
         {"El programa de consola no terminó la búsqueda de los movimientos a reintegrar: el "
          "archivo " +
          (data() / "IPPROCESO.PY").string() + " no apareció en 0 segundos."}},
    };
    // Short enough to keep the last case quick. The message counts whole seconds, so 300
    // milliseconds reads as "0 segundos".
    resend.flagWait = std::chrono::milliseconds(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        program.set("g_mattempo", std::string());
        // A table left by an earlier run must be removed before the console program starts;
        // otherwise the first case, whose script makes no table, would take this one for the
        // answer.
        Table::copyFiles(programDir / "IPTRAIDC.ORG", data() / "IPREINTEGRA.DBF");  // stale
        installScript("KVCONSE.EXE", c.script);
        resend.Reintegrar_parcial();
        EXPECT_EQ(texts(), c.said);
        EXPECT_EQ(bytes(tracon()), before);
        expectNothingStaged();
        EXPECT_FALSE(fs::exists(data() / "IPPROCESO.PY"));
        // For the silent end the missing table is the sign that the stale copy was really cleared.
        if (c.said.empty()) {
            EXPECT_FALSE(fs::exists(data() / "IPREINTEGRA.DBF"));
        }
    }
}

// Each case breaks one condition, runs the full re-send, checks that month and staging are as
// before, and repairs the condition, so the cases can share one folder and the final re-send can
// succeed.
TEST_F(Resend, RefusalsComeBeforeAnyChangeAndAFailedTransferUndoesTheMarks) {
    billAndPay();
    oldLines();
    // Raw rows include the deletion mark, so marks set on the old lines and not taken back would
    // show as a difference.
    const auto month = rawRows(tracon());
    const auto staged = rawRows(data() / "IPTRACON.DBF");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string said;  // the start of the message
        std::function<void()> undo;
    };
    // The first three cases stop before anything is staged; the last gets as far as the transfer,
    // whose exit code and error output must both reach the message. The unbalanced bill has no
    // counter account, so its 1500.25 stands alone on one side and becomes the difference
    // reported.
    const Case cases[] = {
        {"no transfer program", [&] { fs::remove(programDir / "MELSAK.EXE"); },
         "No se encontró el programa de contabilidad (MELSAK.EXE o KL.EXE) en la carpeta del "
         "programa ",
         [&] { installStandIn("MELSAK.EXE"); }},
        {"lines of another posting waiting",
         [&] { addMonthLine(data() / "IPTRACON.DBF", "13050501", 10, "Predial", "IP000400"); },
         "Hay 1 líneas de otra integración esperando su traslado; integre un movimiento del mes "
         "o espere a que se trasladen antes de reintegrar.",
         [&] {
             auto t = Table::open(data() / "IPTRACON.DBF");
             // Deleting only marks the record, which stays in the table and is counted again at
             // the end of this test.
             t->setDeleted(t->recordCount(), true);
         }},
        {"an unbalanced old voucher",
         [&] {
             auto r = bill("IP000900", 1500.25);
             r.conta_cont = "";
             addLedger({r});
         },
         "No se reintegró el mes 03: estos comprobantes del libro de movimientos no suman cero y "
         "no se pueden enviar a contabilidad:\nNC IP000900: diferencia 1,500.25\nNada cambió.",
         [&] {
             auto t = Table::open(data() / "IPTRAIDC.DBF");
             t->setDeleted(t->recordCount(), true);
         }},
        {"the transfer fails", [&] { installScript("MELSAK.EXE", "echo sin espacio >&2\nexit 2"); },
         "La integración a contabilidad no se realizó: MELSAK.EXE terminó con el código 2 (sin "
         "espacio).\nEl mes 03 quedó como estaba: no se reintegró nada.",
         [&] { installStandIn("MELSAK.EXE"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        c.arrange();
        // Taken after arrange, so that the waiting line added by the second case belongs to the
        // state that must be kept.
        const auto stagedNow = rawRows(data() / "IPTRACON.DBF");
        resend.ReIntegrar();
        ASSERT_EQ(ui.messages().size(), 1u);
        // Compares the beginning alone, because the first message goes on with a folder path that
        // is not spelled out in the table.
        EXPECT_EQ(ui.messages()[0].text.substr(0, c.said.size()), c.said);
        EXPECT_EQ(ui.messages()[0].icon, Icon::Stop);
        EXPECT_EQ(rawRows(tracon()), month);
        // The staging tables as they were; lines staged for a failed transfer are taken out.
        auto after = rawRows(data() / "IPTRACON.DBF");
        ASSERT_GE(after.size(), stagedNow.size());
        EXPECT_TRUE(std::equal(stagedNow.begin(), stagedNow.end(), after.begin()));
        // The first byte of a raw row is the deletion mark, and '*' means deleted: whatever a
        // failed transfer had staged remains as marked records.
        for (size_t i = stagedNow.size(); i < after.size(); ++i) EXPECT_EQ(after[i][0], '*');
        // The direct re-send refuses the waiting lines and the unbalanced voucher alike.
        if (c.said.rfind("Hay ", 0) == 0 || c.said.rfind("No se reintegró", 0) == 0) {
            // The two cases about the transfer program are left out, since the direct re-send
            // writes to the month file itself.
            ui.clear();
            resend.ReIntegrarDirecto();
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.messages()[0].text.substr(0, c.said.size()), c.said);
            EXPECT_EQ(rawRows(tracon()), month);
        }
        c.undo();
    }
    // The growth is one waiting line from the second case plus the eight lines staged for the
    // failed transfer, all of them marked deleted. A refusal that had staged something first would
    // raise this count.
    EXPECT_EQ(rawRows(data() / "IPTRACON.DBF").size(), staged.size() + 1 + newLines.size());
    // Once the transfer works again the month is re-sent.
    ui.clear();
    resend.ReIntegrar();
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"Por Favor Reorganice Contabilidad en el MES 03"}));
    // The Nomina line and the eight new ones, with nothing doubled by the failed attempts before.
    EXPECT_EQ(monthLines().size(), 1 + newLines.size());
}

TEST_F(Resend, TheConsoleRunsTheFourProceduresByName) {
    shell::Dispatcher dispatcher(program);
    shell::ModuleRegistry modules(program, dispatcher);
    registerModule(modules, program);
    // Month "3" has no file, so each procedure ends at its refusal with exactly one message; four
    // messages at the end show that the four names ran without a ledger having to be set up.
    program.set("xmes", std::string("3"));
    xbase::expr::BasicEnvironment env(program.vars());
    // Two of the names are written in a case other than that of the methods, so the lookup must
    // accept them as they stand.
    for (const char* name : {"ReIntegrar", "reintegrar_parcial", "_REINTEGRAR", "Integrar"}) {
        const auto* p = dispatcher.findProcedure(name);
        ASSERT_NE(p, nullptr) << name;
        p->fn({}, env);
    }
    EXPECT_EQ(ui.messages().size(), 4u);
}

}  // namespace
}  // namespace integration
