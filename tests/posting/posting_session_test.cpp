// The posting service end to end: the staging of one posting as one transaction, the payer row
// and the suite directory, the optional fields, the balance file, the hand-over in each of its
// outcomes with the real transfer stand-in in a second process, and the hold across processes.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/folders.h"
#include "platform/launcher.h"
#include "posting/posting_session.h"
#include "posting_support.h"
#include "xbase/index/structural.h"

namespace posting {
namespace {

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Table;
using xbase::Value;

class Posting : public testing::PostingFolder {
  protected:
    // The row from which the helpers fill the common fields of an accounting line. It leaves monto
    // alone, since each line sets its own, and takes the voucher number so that one test can stage
    // several vouchers.
    LedgerRow row(const std::string& comproba = "IP000500") {
        LedgerRow r;
        r.apu_dir = "A0001";
        r.emision = Date::fromYmd(2015, 3, 10);
        r.vence = Date::fromYmd(2015, 2, 28);
        r.tipo = "CA";
        r.numero = "IP000010";
        r.comproba = comproba;
        r.detalle = "Pago Impuesto";
        r.tipo_comp = "IN";
        r.tipo_oper = "FC";
        r.hora = "10:11:12";
        r.codcon = "IMPRE";
        return r;
    }
    // A payment voucher: cash 103000, receivable -100000, interest -5000, discount 2000, and its
    // bank line.
    void stagePayment(PostingSession& s, const std::string& comproba = "IP000500") {
        LedgerRow r = row(comproba);
        // Returns the staged line by reference so the caller can change tipo afterwards. That has
        // to come after llenarresto: the 130505 line, which nobody changes, is booked with the
        // row's own CA.
        auto add = [&](Staged t, const char* codigo, double monto) -> AccountingLine& {
            AccountingLine& l = s.line(t);
            l.codigo = codigo;
            l.monto = monto;
            llenarresto(l, r);
            return l;
        };
        add(Staged::Tracon, "110505", 103000).tipo = "FE";
        // The bank line repeats the account and amount of the cash line in another table. It has
        // no counterpart there and the commit still accepts it, so this table is not held to a
        // zero sum.
        AccountingLine& bank = add(Staged::Traban, "110505", 103000);
        bank.setBankDate(r.emision);
        add(Staged::Tracon, "130505", -100000);
        add(Staged::Tracon, "421005", -5000).tipo = "IN";
        // Reaches back to the line staged just before, the interest one, and stores the discount
        // of 2000 in it as text of ten characters, aligned to the right.
        s.lastLine(Staged::Tracon)->nro_oper = nroOperText(2000);
        // The discount line is not made with add because llenardscto fills it instead of
        // llenarresto. Its 2000 closes the voucher: 103000 - 100000 - 5000 + 2000 = 0, without
        // which the commit would refuse it.
        AccountingLine& d = s.line(Staged::Tracon);
        d.codigo = "530505";
        d.monto = 2000;
        llenardscto(d, r);
        d.tipo = "DE";
    }
    // Returns the whole log of a program, or an empty text when the file cannot be opened, so a
    // missing log shows up as a failed search in the caller.
    std::string log(const std::string& name = "MELSAK.LOG") {
        std::ifstream in(programDir / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(Posting, NothingIsStagedUntilTheCommitAndAllOfItThen) {
    // addPayerOf looks the account up among the properties, so the property must exist before the
    // session asks for it.
    addProperty("A0001", "LOTE UNO", "ANA", "RUIZ", 5);
    {
        PostingSession s(program);
        ASSERT_TRUE(s.addPayerOf("A0001"));
        stagePayment(s);
        // Another reader sees nothing of the posting before its commit.
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        EXPECT_EQ(visible("IPDIR.DBF"), 0u);
    }  // ended without a commit: as if nothing happened
    // Leaving the block destroyed the session with its lines still uncommitted, and they must not
    // be stored on the way out.
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
    EXPECT_EQ(visible("IPDIR.DBF"), 0u);
    {
        PostingSession s(program);
        s.addPayerOf("A0001");
        stagePayment(s);
        s.commit();
    }
    // stagePayment makes five lines, but one goes to the bank table, so four are counted here.
    EXPECT_EQ(visible("IPTRACON.DBF"), 4u);
    EXPECT_EQ(visible("IPTRABAN.DBF"), 1u);
    EXPECT_EQ(visible("IPDIR.DBF"), 1u);
    auto lines = testing::dbfRows(
        data() / "IPTRACON.DBF",
        {"CODIGO", "MONTO", "TIPO", "COMPROBA", "FEC_FAC", "NRO_OPER", "ORIGEN", "HORA2"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "CODIGO=110505|MONTO=103000|TIPO=FE|COMPROBA=IP000500|FEC_FAC=2015-03-10|"
              "NRO_OPER=|ORIGEN=Predial|HORA2=");
    // Index 2 is the interest line, third in this table since the bank line between them went
    // elsewhere. It is the only one given an operation number.
    EXPECT_EQ(lines[2],
              "CODIGO=421005|MONTO=-5000|TIPO=IN|COMPROBA=IP000500|FEC_FAC=2015-03-10|"
              "NRO_OPER=      2000|ORIGEN=Predial|HORA2=");
    // setBankDate splits the date into three fields: 2015-03-10 becomes 10, 03 and 2015, with the
    // month keeping its zero.
    EXPECT_EQ(testing::dbfRows(data() / "IPTRABAN.DBF", {"DIA", "MES", "ANO", "MONTO"}),
              std::vector<std::string>{"DIA=10|MES=03|ANO=2015|MONTO=103000"});
    // The payer row with its memo, as a dBASE III reader sees it.
    EXPECT_EQ(testing::dbfRows(data() / "IPDIR.DBF", {"CLAVE", "NOMBRE", "OBSERVA", "REGIMEN"}),
              std::vector<std::string>{"CLAVE=A0001|NOMBRE=LOTE UNO|OBSERVA=ANA RUIZ|REGIMEN=S"});
}

TEST_F(Posting, OneSessionAtATimeInARun) {
    {
        PostingSession s(program);
        // The second session is refused with an exception and does not wait, as it would for
        // another workstation. This is why tests that need several sessions close each one in a
        // block of its own.
        EXPECT_THROW(PostingSession second(program), std::logic_error);
    }
    EXPECT_NO_THROW(PostingSession again(program));
}

TEST_F(Posting, OptionalFieldsAreWrittenOnlyWithTheirType) {
    // A staging table whose FEC_FAC is text and that has no NRO_OPER.
    {
        auto model = Table::open(programDir / "IPTRACON.ORG", xbase::OpenMode::ReadOnly);
        xbase::FieldList fields;
        // Taken by copy, so the definition can be replaced for the new table without touching the
        // model's.
        for (auto f : model->fields()) {
            if (f.name == "NRO_OPER") continue;
            if (f.name == "FEC_FAC") f = xbase::makeField("FEC_FAC", 'C', 10);
            fields.push_back(f);
        }
        // Puts the altered table where the session looks for its staging table. The session must
        // work with it as it is: had it been built anew from the model, FEC_FAC would not read as
        // text below.
        Table::create(data() / "IPTRACON.DBF", fields, {}, true);
    }
    {
        PostingSession s(program);
        stagePayment(s);
        s.commit();
    }
    auto t = Table::open(data() / "IPTRACON.DBF");
    EXPECT_EQ(t->recordCount(), 4u);
    // Ten blanks: the date was left out, not converted to text, because the field has another
    // type. The missing NRO_OPER is passed over in the same way, even though stagePayment fills
    // it.
    EXPECT_EQ(t->get(1, t->fieldIndex("FEC_FAC")), Value("          "));
    EXPECT_EQ(t->get(1, t->fieldIndex("CODCON")), Value("IMPRE"));
}

TEST_F(Posting, PayerRowsAndTheSuiteDirectory) {
    addProperty("A0001", "LOTE UNO", "ANA MARIA", "RUIZ", 5123);
    addProperty("A0002", "LOTE DOS", "LUIS", "MORA", 0);
    {
        auto dir = Table::open(data() / "KVDIR.DBF");
        uint32_t r = dir->appendBlank();
        dir->put(r, dir->fieldIndex("CLAVE"), Value("A0002"));
        // A name that differs from the property's LOTE DOS, so an overwritten directory row would
        // be noticed.
        dir->put(r, dir->fieldIndex("NOMBRE"), Value("COMO ESTABA"));
    }
    {
        PostingSession s(program);
        // A refused attempt and the accepted one: two payer rows for the account.
        EXPECT_TRUE(s.addPayerOf("A0001"));
        EXPECT_TRUE(s.addPayerOf("A0001"));
        // An account without a property gives false and adds nothing; the two rows counted at the
        // end are those of A0001.
        EXPECT_FALSE(s.addPayerOf("Z9999"));
        auto ipmae = Table::open(data() / "IPMAE.DBF");
        // Records 1 and 2 are A0001 and A0002, in the order they were added above.
        PayerRow one = PayerRow::fromProperty(*ipmae, 1), two = PayerRow::fromProperty(*ipmae, 2);
        EXPECT_TRUE(s.addToDirectory(one));
        // The first row is not committed yet, so the check for a repeated CLAVE has to see the
        // session's own pending rows as well as those in the file.
        EXPECT_FALSE(s.addToDirectory(one));  // no second row for the same CLAVE
        EXPECT_FALSE(s.addToDirectory(two));  // already there: never changed
        s.commit();
        EXPECT_FALSE(s.addToDirectory(one));  // after a commit too
        // Nothing new is pending here. A second commit must not write the rows of the first one
        // again.
        s.commit();
    }
    EXPECT_EQ(visible("IPDIR.DBF"), 2u);
    // A0002 keeps its old name and its memo was never written, which the reader shows as None. The
    // row of A0001 joins both names in the memo and takes 5123 from the property.
    EXPECT_EQ(testing::dbfRows(data() / "KVDIR.DBF", {"CLAVE", "NOMBRE", "OBSERVA", "DIREC4"}),
              (std::vector<std::string>{"CLAVE=A0002|NOMBRE=COMO ESTABA|OBSERVA=None|DIREC4=",
                                        "CLAVE=A0001|NOMBRE=LOTE UNO|OBSERVA=ANA MARIA RUIZ|"
                                        "DIREC4=5123"}));
}

TEST_F(Posting, BalanceFileFollowsTheSuitesRule) {
    {
        auto daa = Table::open(data() / "DAACON03.DBF");
        // Both accounts start at zero, so the final figures are exactly what the calls below add.
        for (const char* code : {"130505", "410505"})
            daa->append({Value(code), Value("cuenta"), Value(0.0), Value(0.0), Value(0.0)});
    }
    {
        PostingSession s(program);
        // One call makes both sides: 1000 goes to the debits of 130505 and -1000 to the credits of
        // 410505.
        s.actualizadaa("03", "130505", "410505", 1000);  // a bill of 1000
        s.actsaldodaa("03", "130505", 333.4);            // an instalment, as a whole number
        s.actsaldodaa("03", "130505", -50);              // a negative amount, with its sign
        s.actsaldodaa("03", "999999", 70);               // no row: nothing, no message
        s.actsaldodaa("07", "130505", 70);               // no balance file: nothing
        s.commit();
    }
    // The sign chooses the column. The debits of 130505 are 1000 + 333, as 333.4 is stored whole,
    // and the -50 goes to its credits unchanged.
    EXPECT_EQ(testing::dbfRows(data() / "DAACON03.DBF", {"CODIGO", "DEBITOS", "CREDITOS"}),
              (std::vector<std::string>{"CODIGO=130505|DEBITOS=1333.0|CREDITOS=-50.0",
                                        "CODIGO=410505|DEBITOS=0.0|CREDITOS=-1000.0"}));
    EXPECT_TRUE(ui.messages().empty());
    {
        // What a rolled-back posting added never reaches the file; a later commit adds to what
        // the earlier one stored.
        PostingSession s(program);
        s.actsaldodaa("03", "130505", 70);
        s.rollback();
        // Account codes are matched without their trailing blanks. Only this 5 is added, 1333 + 5
        // = 1338; with the rolled-back 70 it would be 1408.
        s.actsaldodaa("03", "130505  ", 5);  // the account as a field holds it, padded
        s.commit();
    }
    EXPECT_EQ(
        testing::dbfRows(data() / "DAACON03.DBF", {"CODIGO", "DEBITOS"}),
        (std::vector<std::string>{"CODIGO=130505|DEBITOS=1338.0", "CODIGO=410505|DEBITOS=0.0"}));
}

TEST_F(Posting, AVoucherWhoseLinesDoNotSumToZeroIsRefusedBeforeAnyWrite) {
    addProperty("A0001", "LOTE UNO", "ANA", "RUIZ", 5);
    // Sets only what the balance check needs: the amount, and the voucher type and number by which
    // the lines are grouped.
    auto stage = [](PostingSession& s, Staged t, const char* comproba, double monto) {
        AccountingLine& l = s.line(t);
        l.codigo = "130505";
        l.monto = monto;
        l.tipo_comp = "NC";
        l.comproba = comproba;
    };
    struct Case {
        const char* what;
        Staged table;
        // Zero means that no second line is staged at all, which leaves the voucher at its full
        // 1000; with -999 it is short by 1.
        double second;  // the second voucher's credit; 1000 balances it
        const char* refusal;
    } cases[] = {
        {"accounting lines a peso short", Staged::Tracon, -999,
         "El comprobante NC IP000002 no está balanceado: sus líneas de IPTRACON suman 1.00"},
        {"budget lines without their pair", Staged::Trapre, 0,
         "El comprobante NC IP000002 no está balanceado: sus líneas de IPTRAPRE suman 1,000.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto ledger = Table::open(data() / "IPTRAIDC.DBF");
        PostingSession s(program);
        // Joining makes the ledger part of the session's transaction, so the row appended next is
        // undone together with the staged lines. The table is declared before the session and so
        // outlives it.
        s.join(*ledger);
        s.addPayerOf("A0001");
        LedgerWriter(*ledger).append(row());
        // The first voucher is balanced on its own. The refusal must name IP000002, which shows
        // that sums are taken by voucher.
        stage(s, c.table, "IP000001", 500);
        stage(s, c.table, "IP000001", -500);
        stage(s, c.table, "IP000002", 1000);
        if (c.second != 0) stage(s, c.table, "IP000002", c.second);
        try {
            s.commit();
            // Reached only if the commit did not throw; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << "committed";
        } catch (const UnbalancedVoucher& e) {
            // Only the beginning of the message is fixed; more text may follow it.
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
        }
        // Nothing of it: no line, no payer row, no ledger row of the joined table.
        for (const char* t : {"IPTRACON.DBF", "IPTRAPRE.DBF", "IPDIR.DBF", "IPTRAIDC.DBF"})
            EXPECT_EQ(visible(t), 0u) << t;
        // The session goes on: a balanced voucher commits.
        stage(s, c.table, "IP000003", 70);
        stage(s, c.table, "IP000003", -70);
        s.commit();
        // Two lines and not five or six: the refused lines were discarded and did not wait for the
        // next commit.
        EXPECT_EQ(visible(c.table == Staged::Tracon ? "IPTRACON.DBF" : "IPTRAPRE.DBF"), 2u);
        // The cases share one folder, so the lines just committed have to go before the next case
        // expects every table to be empty.
        s.empty(kPaymentEmpties);
    }
}

TEST_F(Posting, MonthTestInBothFlavours) {
    struct Case {
        const char* flavour;
        const char* mm;
        bool open;
    } cases[] = {{"WIN", "03", true},
                 {"WIN", "04", false},
                 {"WIN", "3", false},
                 {"DOS", "03", false},
                 {"DOS", "05", true}};
    // Month 05 exists only in the DOS naming, with the month as the extension, while 03 is open
    // only in the WIN naming. Each flavour must therefore reject the other's month.
    suite::openMonth(programDir, data(), "05", suite::Flavour::Dos);
    EXPECT_TRUE(fs::exists(data() / "KVTRACON.05"));
    EXPECT_TRUE(fs::exists(data() / "KVTRCOX1.05"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flavour) + " " + c.mm);
        program.set("g_versionnuv", std::string(c.flavour));
        // Drops the previous case's message, so the counts below belong to this case alone.
        ui.clear();
        EXPECT_EQ(checkMonthOpen(program, c.mm), c.open);
        if (c.open) {
            EXPECT_TRUE(ui.messages().empty());
        } else {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.lastMessage().text,
                      std::string("Mes ") + c.mm + " inexistente o no está en línea.");
            EXPECT_EQ(ui.lastMessage().title, desk::kTitle);
            EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
        }
    }
}

// MelsakThenKl prefers MELSAK.EXE and falls back on KL.EXE; KlOnly ignores MELSAK.EXE even when it
// is the only one there.
TEST_F(Posting, TheLauncherChoosesTheProgramAndPassesEachVerbsArguments) {
    struct Case {
        std::vector<std::string> present;
        ProgramChoice choice;
        const char* started;  // null: nothing
    } cases[] = {{{"MELSAK.EXE"}, ProgramChoice::MelsakThenKl, "MELSAK.EXE"},
                 {{"KL.EXE"}, ProgramChoice::MelsakThenKl, "KL.EXE"},
                 {{"MELSAK.EXE", "KL.EXE"}, ProgramChoice::MelsakThenKl, "MELSAK.EXE"},
                 {{"melsak.exe"}, ProgramChoice::MelsakThenKl, "melsak.exe"},
                 {{}, ProgramChoice::MelsakThenKl, nullptr},
                 {{"MELSAK.EXE", "KL.EXE"}, ProgramChoice::KlOnly, "KL.EXE"},
                 {{"MELSAK.EXE"}, ProgramChoice::KlOnly, nullptr}};
    // A data folder whose path has blanks and shell characters reaches the program unchanged.
    program.setFolders(programDir, "VIG 15; $(x)");
    for (const auto& c : cases) {
        // Clears what the previous case installed. Removing a file that is not there is no error.
        for (const char* n : {"MELSAK.EXE", "KL.EXE", "melsak.exe"}) fs::remove(programDir / n);
        for (const auto& n : c.present) installScript(n, "exit 0");
        platform::RecordingLauncher rec;
        // The recorder notes the request and starts nothing. The program keeps a plain pointer to
        // this local object, so each pass sets it again before launching.
        program.launcher = &rec;
        SuiteRun run = IPINTRACON(program, "03", c.choice);
        if (!c.started) {
            EXPECT_EQ(run.kind, SuiteRun::Kind::NoProgram);
            EXPECT_TRUE(rec.requests.empty());
            continue;
        }
        ASSERT_EQ(rec.requests.size(), 1u);
        const auto& r = rec.requests[0];
        // The name is compared as it stands in the folder: a file called melsak.exe is found and
        // started under that spelling.
        EXPECT_EQ(r.program.filename().string(), c.started);
        EXPECT_EQ(r.workingFolder.string(), program.nuvcamino());
        EXPECT_TRUE(r.wait);
        // Three separate arguments, with the path in one piece and no quoting added, although it
        // holds a blank, a semicolon and $(x).
        EXPECT_EQ(r.arguments, (std::vector<std::string>{
                                   "IPINTRACON", (programDir / "VIG 15; $(x)").string(), "03"}));
    }
    installScript("MELSAK.EXE", "exit 0");
    platform::RecordingLauncher rec;
    program.launcher = &rec;
    IPREVER(program, "03", "NC", "IP000123", Date::fromYmd(2015, 3, 5));
    ALTF3(program, "FactPago.txt");
    ASSERT_EQ(rec.requests.size(), 2u);
    std::string data = (programDir / "VIG 15; $(x)").string();
    // The voucher type and number travel joined, NC and IP000123 as NCIP000123, and the date is
    // written day first.
    EXPECT_EQ(rec.requests[0].arguments,
              (std::vector<std::string>{"IPREVER", data, "03", "NCIP000123", "05/03/2015"}));
    EXPECT_TRUE(rec.requests[0].wait);  // its failure is told to the user
    EXPECT_EQ(rec.requests[1].arguments, (std::vector<std::string>{"ALTF3", data, "FactPago.txt"}));
    EXPECT_FALSE(rec.requests[1].wait);
    // The recorder is about to be destroyed, so the program must not keep its address.
    program.launcher = nullptr;
}

TEST_F(Posting, TheTransferIsReallyWaitedFor) {
    // The script writes its arguments and working folder only after the pause, so the file is
    // complete only if the caller waited.
    installScript("MELSAK.EXE", "sleep 0.4; echo \"$1|$2|$3|$(pwd)\" > done.txt");
    auto start = std::chrono::steady_clock::now();
    SuiteRun run = IPINTRACON(program, "03");
    // Measured with a clock that never goes back. The limit is 50 milliseconds below the script's
    // pause to leave room for coarse timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
    EXPECT_EQ(run.kind, SuiteRun::Kind::Done);
    std::ifstream in(programDir / "done.txt");
    std::string got;
    std::getline(in, got);
    // The path is resolved first because the script's pwd may print the real folder where the
    // test's path goes through a link.
    EXPECT_EQ(got, "IPINTRACON|" + data().string() + "|03|" + fs::canonical(programDir).string());
}

TEST_F(Posting, APostingEndToEndThroughTheStandIn) {
    installStandIn();
    addProperty("A0001", "LOTE UNO", "ANA", "RUIZ", 5);
    PostingSession s(program);
    s.addPayerOf("A0001");
    stagePayment(s);
    // There is no commit before this call: handOver itself commits what is staged, then runs the
    // transfer and empties the tables.
    SuiteRun run = s.handOver("03", kPaymentEmpties,
                              {"Movimiento Integrado satisfactoriamente", desk::kTitle});
    EXPECT_EQ(run.kind, SuiteRun::Kind::Done) << run.error;
    auto booked = testing::dbfRows(data() / "TRACON03.DBF",
                                   {"CODIGO", "MONTO", "TIPO", "TIPO_COMP", "COMPROBA", "CTA_DIR"});
    // The lines are booked in the order they were staged, each with the account of the payer in
    // CTA_DIR.
    EXPECT_EQ(
        booked,
        (std::vector<std::string>{
            "CODIGO=110505|MONTO=103000|TIPO=FE|TIPO_COMP=IN|COMPROBA=IP000500|CTA_DIR=A0001",
            "CODIGO=130505|MONTO=-100000|TIPO=CA|TIPO_COMP=IN|COMPROBA=IP000500|CTA_DIR=A0001",
            "CODIGO=421005|MONTO=-5000|TIPO=IN|TIPO_COMP=IN|COMPROBA=IP000500|CTA_DIR=A0001",
            "CODIGO=530505|MONTO=2000|TIPO=DE|TIPO_COMP=IN|COMPROBA=IP000500|CTA_DIR=A0001"}));
    EXPECT_EQ(testing::dbfRows(data() / "TRABAN03.DBF", {"CODIGO", "DIA"}),
              std::vector<std::string>{"CODIGO=110505|DIA=10"});
    EXPECT_EQ(testing::dbfRows(data() / "KVDIR.DBF", {"CLAVE", "OBSERVA"}),
              std::vector<std::string>{"CLAVE=A0001|OBSERVA=ANA RUIZ"});
    // The suite's index files took the lines in.
    {
        auto month = suite::openMonthFile(data(), suite::MonthFile::AccountingLines, "03",
                                          suite::Flavour::Win);
        // An empty result means the check found nothing wrong between the month's records and its
        // indexes.
        EXPECT_TRUE(xbase::checkIndexes(*month).empty());
        xbase::Order* byAccount = month->indexes()->tag("KVTRCOX2");
        ASSERT_NE(byAccount, nullptr);
        // The first entry by account must be the lowest of the four, 110505, padded with 34 blanks
        // to the field's 40 characters.
        EXPECT_EQ(month->get(byAccount->first(), month->fieldIndex("CODIGO")),
                  Value(std::string("110505") + std::string(34, ' ')));
    }
    // Emptied, and the message of a transfer that ran.
    for (const char* t : {"IPTRACON.DBF", "IPTRAPRE.DBF", "IPTRABAN.DBF", "IPDIR.DBF"})
        EXPECT_EQ(visible(t), 0u) << t;
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().text, "Movimiento Integrado satisfactoriamente");
    // The log holds the program, its arguments, the exit code and a count. The count is of
    // accounting lines: the bank line was booked too but is not in the 4.
    EXPECT_NE(log().find("MELSAK.EXE IPINTRACON " + data().string() + " 03 -> 0 4 líneas"),
              std::string::npos)
        << log();
}

TEST_F(Posting, ATransferThatFailedKeepsTheLines) {
    installScript("MELSAK.EXE", "echo 'no hay conexión' >&2; exit 3");
    PostingSession s(program);
    stagePayment(s);
    SuiteRun run = s.handOver("03", kPaymentEmpties, {"Movimiento Integrado", desk::kTitle});
    EXPECT_EQ(run.kind, SuiteRun::Kind::Failed);
    EXPECT_EQ(run.exitCode, 3);
    // The lines were committed before the transfer ran, and a failed transfer must not empty the
    // tables, since they are still to be booked.
    EXPECT_EQ(visible("IPTRACON.DBF"), 4u);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    // The message joins the exit code with what the program wrote to its error output.
    EXPECT_NE(ui.lastMessage().text.find("MELSAK.EXE terminó con el código 3 (no hay conexión)"),
              std::string::npos);
    EXPECT_EQ(ui.lastMessage().text.find("Movimiento Integrado"), std::string::npos);
}

// No program is installed here. Unlike a failed transfer, this outcome empties the tables and says
// so.
TEST_F(Posting, WithoutAProgramTheTablesAreEmptiedAndTheUserWarned) {
    PostingSession s(program);
    s.addPayer(PayerRow{"A0001", "X", "Y", "", ""});
    stagePayment(s);
    SuiteRun run = s.handOver("03", kBillingEmpties, {"Movimiento Integrado", desk::kTitle});
    EXPECT_EQ(run.kind, SuiteRun::Kind::NoProgram);
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
    EXPECT_EQ(visible("IPDIR.DBF"), 0u);
    EXPECT_EQ(visible("IPTRABAN.DBF"), 1u);  // billing empties IPTRACON and IPDIR alone
    auto m = ui.messages();
    // The order counts: the usual message comes first and the warning after it.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, "Movimiento Integrado");
    EXPECT_EQ(m[1].icon, desk::Icon::Exclamation);
    EXPECT_NE(m[1].text.find("no llegó a la contabilidad"), std::string::npos);
}

TEST_F(Posting, TheStandInFailsLoudlyAndReversesVouchers) {
    installStandIn("KL.EXE");
    fs::path kl = programDir / "KL.EXE";
    int status = 0;
    std::string out = testing::capture("cd '" + programDir.string() + "' && '" + kl.string() +
                                           "' IPINTRACON '" + data().string() + "' 07 2>&1",
                                       &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("el mes 07 no está abierto"), std::string::npos) << out;
    testing::capture("'" + kl.string() + "' IPINTRACON 2>/dev/null", &status);
    EXPECT_EQ(status, 1);
    {
        PostingSession s(program);
        stagePayment(s, "IP000500");
        // Two vouchers in one posting, so the reversal below has something it must leave alone.
        stagePayment(s, "IP000501");
        EXPECT_EQ(s.handOver("03", kPaymentEmpties, {"ok", desk::kTitle}).kind,
                  SuiteRun::Kind::Done);
    }
    EXPECT_EQ(visible("TRACON03.DBF"), 8u);
    // IPREVER run by hand, as the reversal runs it.
    out = testing::capture(
        "'" + kl.string() + "' IPREVER '" + data().string() + "' 03 INIP000500 10/03/2015",
        &status);
    EXPECT_EQ(status, 0);
    // Exactly the four lines of the other voucher remain; the bank table loses its matching line
    // as well.
    EXPECT_EQ(testing::dbfRows(data() / "TRACON03.DBF", {"COMPROBA"}),
              std::vector<std::string>(4, "COMPROBA=IP000501"));
    EXPECT_EQ(testing::dbfRows(data() / "TRABAN03.DBF", {"COMPROBA"}),
              std::vector<std::string>(1, "COMPROBA=IP000501"));
    testing::capture("'" + kl.string() + "' IPREVER '" + data().string() +
                         "' 03 INIP000999 10/03/2015 2>/dev/null",
                     &status);
    EXPECT_EQ(status, 2);
    // ALTF3 without a screen writes the text without the printer's codes.
    {
        // Binary mode keeps the control bytes and line ends as they are written.
        std::ofstream f(programDir / "FactPago.txt", std::ios::binary);
        f << "\x1b@\x1b!\x08RECIBO\r\nTotal \xf1 100\x0c";
    }
    // Runs from the root folder so that the bare file name cannot be found by chance in the
    // current one. The offscreen setting lets Qt start without a display.
    out = testing::capture("cd / && QT_QPA_PLATFORM=offscreen '" + kl.string() + "' ALTF3 '" +
                               data().string() + "' FactPago.txt",
                           &status);
    EXPECT_EQ(status, 0);
    // The printer codes and the form feed are gone, the line end is a single newline, and the byte
    // f1 comes out as ñ.
    EXPECT_EQ(out, "RECIBO\nTotal ñ 100\n");
    std::string calls = log("KL.LOG");
    // Each text is searched for on its own, so their order in the log is not checked. The reversal
    // counts five lines, four of accounting and one of the bank.
    for (const char* want :
         {"KL.EXE IPINTRACON ", " 07 -> 2 ", "KL.EXE IPINTRACON -> 1 uso", "IPREVER ",
          "INIP000500 10/03/2015 -> 0 5 líneas reversadas", "-> 2 el comprobante", "ALTF3 "})
        EXPECT_NE(calls.find(want), std::string::npos) << want << "\n" << calls;
}

TEST_F(Posting, ReversingABillTakesItOutOfTheBalanceFileByTheRuleThatPutItIn) {
    installStandIn();
    {
        auto daa = Table::open(data() / "DAACON03.DBF");
        // Starts from 500 and -200 so that giving back the old figures can be told apart from
        // setting them to zero.
        for (const char* code : {"130505", "410505", "110505"})
            daa->append({Value(code), Value("cuenta"), Value(0.0), Value(500.0), Value(-200.0)});
    }
    auto balances = [&] {
        return testing::dbfRows(data() / "DAACON03.DBF", {"CODIGO", "DEBITOS", "CREDITOS"});
    };
    // Taken before anything is posted; the reversals must bring the file back to exactly this.
    const auto before = balances();
    {
        PostingSession s(program);
        // A bill of two instalments, 600 and 400, each with its income line, posted as billing
        // does: each line into the balance file, then a payment, which the balance file never
        // sees.
        LedgerRow bill = row("IP000700");
        bill.tipo = "FC";
        bill.tipo_comp = "NC";
        // One counter serves all four lines of the bill, so it is declared outside both loops.
        LineCounter counter;
        for (double q : {600.0, 400.0}) {
            for (auto [codigo, monto] : {std::pair{"130505", q}, std::pair{"410505", -q}}) {
                AccountingLine& l = s.line(Staged::Tracon);
                l.codigo = codigo;
                l.monto = monto;
                llenaresto(l, bill, Date::fromYmd(2015, 3, 10), counter);
                // Only the bill's lines go to the balance file. The payment staged below makes no
                // such call, and its reversal must not touch the file either.
                s.actsaldodaa("03", codigo, monto);
            }
        }
        stagePayment(s, "IP000701");
        ASSERT_EQ(s.handOver("03", kPaymentEmpties, {"ok", desk::kTitle}).kind,
                  SuiteRun::Kind::Done);
    }
    // Debits of 130505 are 500 + 600 + 400 = 1500 and credits of 410505 are -200 - 600 - 400 =
    // -1200. The cash account of the payment has not moved.
    EXPECT_EQ(balances(),
              (std::vector<std::string>{"CODIGO=130505|DEBITOS=1500.0|CREDITOS=-200.0",
                                        "CODIGO=410505|DEBITOS=500.0|CREDITOS=-1200.0",
                                        "CODIGO=110505|DEBITOS=500.0|CREDITOS=-200.0"}));
    int status = 0;
    std::string melsak = (programDir / "MELSAK.EXE").string();
    // The first two letters are the voucher type, NC for the bill and IN for the payment.
    for (const char* voucher : {"NCIP000700", "INIP000701"}) {
        testing::capture(
            "'" + melsak + "' IPREVER '" + data().string() + "' 03 " + voucher + " 10/03/2015",
            &status);
        EXPECT_EQ(status, 0) << voucher;
    }
    EXPECT_EQ(balances(), before);
    EXPECT_EQ(visible("TRACON03.DBF"), 0u);
}

// -- two workstations -------------------------------------------------------------------------

pid_t spawn(const std::vector<std::string>& args) {
    // Starts posting_child as a real second process. If it cannot be executed, the copy leaves at
    // once with 127 and so never goes on running the tests; reap then reports that code.
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string exe = std::string(IP_TEST_BINARY_DIR) + "/posting_child";
        argv.push_back(exe.data());
        // execv wants pointers to non-constant text but does not write to it. The strings belong
        // to args, which lives through the call.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the process to end and returns its exit code, or -1 if a signal ended it. The tests
// use that -1 to recognise a killed workstation.
int reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Looks every 10 milliseconds for up to about 30 seconds, then gives the final answer, so a child
// that never starts fails the test and does not hang it.
bool waitForFile(const fs::path& p) {
    for (int i = 0; i < 3000 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(p);
}

TEST_F(Posting, TheHoldMakesAnotherPostingWaitButNotTheTransferProgram) {
    installStandIn();
    fs::path held = root / "held", released = root / "released";
    pid_t child =
        spawn({"hold", programDir.string(), "VIG15", held.string(), released.string(), "3000"});
    // The child writes this flag after its commit, so from here on its two lines are stored and
    // its hold is in force.
    ASSERT_TRUE(waitForFile(held));
    // The transfer program reads the staged tables while the other workstation holds them.
    int status = 0;
    testing::capture(
        "cd '" + programDir.string() + "' && ./MELSAK.EXE IPINTRACON '" + data().string() + "' 03",
        &status);
    EXPECT_EQ(status, 0);
    // The child has not finished its three seconds, which proves the transfer ran during the hold
    // and not after it.
    EXPECT_FALSE(fs::exists(released));
    EXPECT_EQ(visible("TRACON03.DBF"), 2u);
    {
        PostingSession mine(program);  // waits for the other workstation
        // The child writes the flag while it still has the hold, so it must exist by the time this
        // session could be created.
        EXPECT_TRUE(fs::exists(released));
        // The user was told about the wait.
        EXPECT_FALSE(ui.notices().empty());
    }
    EXPECT_EQ(reap(child), 0);
}

TEST_F(Posting, TwoWorkstationsPostingAtOnceBookEveryLineOnce) {
    installStandIn();
    // Each workstation makes 6 postings of 10 lines, so both together must book 2 x 60 = 120.
    pid_t a = spawn({"post", programDir.string(), "VIG15", "AAAAAAAA", "6", "10"});
    pid_t b = spawn({"post", programDir.string(), "VIG15", "BBBBBBBB", "6", "10"});
    // Both processes are waited for before the month is read; a transfer that failed would show
    // here as exit code 3.
    EXPECT_EQ(reap(a), 0);
    EXPECT_EQ(reap(b), 0);
    auto booked = testing::dbfRows(data() / "TRACON03.DBF", {"DETALLE"});
    ASSERT_EQ(booked.size(), 120u);
    // Each transfer booked one posting's ten lines together.
    for (size_t i = 0; i < booked.size(); i += 10)
        for (size_t j = i; j < i + 10; ++j) EXPECT_EQ(booked[j], booked[i]) << j;
    EXPECT_EQ(std::count(booked.begin(), booked.end(), "DETALLE=AAAAAAAA"), 60);
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
}

// A workstation dies at each moment of its hand-over (its transfer program killing it, or at the
// emptying); the next hand-over, by a workstation that stages nothing, books what the dead one
// did not and nothing twice.
TEST_F(Posting, EveryLineIsBookedOnceWhereverTheHandOverDies) {
    // One moment of death: what takes the place of the transfer program, how the child is started,
    // and how many lines are in the month's file when it dies.
    struct KillPoint {
        const char* what;
        const char* wrapper;  // the transfer program's stand-in in its place, or none
        const char* child;
        long bookedAtDeath;
    };
    const KillPoint points[] = {
        {"before the transfer", "kill -9 $PPID", "none", 0},
        {"after the transfer", "\"$(dirname \"$0\")/MELSAKREAL.EXE\" \"$@\"; kill -9 $PPID", "none",
         10},
        {"after the emptying", nullptr, "emptied", 10},
    };
    int n = 0;
    for (const KillPoint& k : points) {
        SCOPED_TRACE(k.what);
        // The month's file keeps the lines of earlier rounds, so every round has its own tag and
        // counts only its own.
        std::string tag = "KILLED0" + std::to_string(++n);
        if (k.wrapper) {
            installStandIn("MELSAKREAL.EXE");
            installScript("MELSAK.EXE", k.wrapper);
        } else {
            installStandIn();
        }
        pid_t child = spawn({"handover", programDir.string(), "VIG15", tag, "10", k.child});
        // A normal end would return 0 and mean that the kill did not happen where it should.
        EXPECT_EQ(reap(child), -1);  // killed
        auto booked = [&] {
            auto rows = testing::dbfRows(data() / "TRACON03.DBF", {"DETALLE"});
            return std::count(rows.begin(), rows.end(), "DETALLE=" + tag);
        };
        EXPECT_EQ(booked(), k.bookedAtDeath);

        // Replaces the wrapper, which would otherwise kill the test process itself in the
        // hand-over below.
        installStandIn();
        {
            PostingSession s(program);
            // This session stages nothing, so the lines it books can only be those the dead
            // workstation left behind.
            s.handOver("03", kBillingEmpties, {"Movimiento Integrado", desk::kTitle});
        }
        // Ten in each case: a missed recovery would leave 0 after the first kind of death, and a
        // repeated transfer would make 20 after the second.
        EXPECT_EQ(booked(), 10);
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        // No hand-over may remain on record once this one has ended, or a later session would take
        // it up again.
        EXPECT_FALSE(platform::findInFolder(data(), "IPENTREG.PEN").has_value());
    }
}

}  // namespace
}  // namespace posting
