// Billing by ranges without its window: the selection, the recoding of earlier years, the
// instalments, the numbers, the staged lines and balances, the stops, a run stopped half-way,
// one run at a time, and the transfer.

#include <gtest/gtest.h>

#include "billing/range_billing.h"
#include "billing_support.h"
#include "posting/range_lock.h"
#include "range_support.h"

namespace billing::testing {
namespace {

using ::posting::RunLock;

using xbase::Date;

TEST(RangeProgress, RightAlignedPositionAndCount) {
    EXPECT_EQ(progressText(3, 120), "Liquidando      3 /        120");
    EXPECT_EQ(progressText(100000, 100000), "Liquidando 100000 /     100000");
}

// Which properties a run bills.
TEST_F(RangeFolder, SelectionExcludes) {
    struct P {
        const char *account, *code, *estrato;
        bool activo;
        int clase;
        std::vector<double> avaluos;  // for 2015, in stored order
    };
    const P props[] = {
        {"B0001", "0001", "01", true, 2, {1000}},        // billed, after the class-1 ones
        {"B0002", "0002", "01", true, 1, {1000}},        // billed first
        {"B0003", "0003", "01", true, 1, {1000}},        // a bill of 2015 already
        {"B0004", "0004", "01", true, 1, {1000}},        // a payment of 2015
        {"B0005", "0005", "NOCOB", true, 1, {1000}},     // not charged
        {"B0006", "0006", "01", true, 1, {0}},           // zero value
        {"B0007", "0007", "01", false, 1, {1000}},       // inactive
        {"B0008", "0008", "01", true, 1, {}},            // no value for the year
        {"B0009", "0009", "01", true, 1, {2000, 3000}},  // two values: the first, once
        {"B0010", "0010", "01", true, 1, {0, 5000}},     // the first is zero: not billed
    };
    for (const auto& p : props) {
        addProperty(p.account, p.code, p.estrato, "", 1, p.activo);
        setField("IPMAE.DBF", "cuentapre", p.account, "clase_pre", double(p.clase));
        for (double v : p.avaluos) addAvaluo(p.account, 2015, v);
        addAvaluo(p.account, 2014, 1000);
    }
    addLedger("B0003", "FC", "IP000001", "IP000001", Date::fromYmd(2015, 1, 5), 2015);
    addLedger("B0004", "CA", "IP000001", "IP000002", Date::fromYmd(2015, 1, 5), 2015);
    addLedger("B0001", "FC", "IP000001", "IP000003", Date::fromYmd(2014, 1, 5), 2014);

    auto select = [&](int year, std::optional<AccountRange> range) {
        auto ipmae = xbase::Table::open(data() / "IPMAE.DBF");
        auto ipavaluo = xbase::Table::open(data() / "IPAVALUO.DBF");
        auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
        std::string got;
        for (const auto& s : selectProperties(*ipmae, *ipavaluo, *ledger, year, range))
            got += s.account + "=" + std::to_string(static_cast<int>(s.avaluo)) + " ";
        return got;
    };
    EXPECT_EQ(select(2015, std::nullopt), "B0002=1000 B0009=2000 B0001=1000 ");
    EXPECT_EQ(select(2015, AccountRange{"B0002", "B0009"}), "B0002=1000 B0009=2000 ");
    EXPECT_EQ(select(2015, AccountRange{"b0009", "B0009"}), "B0009=2000 ");
    EXPECT_EQ(select(2015, AccountRange{"B0002", ""}), "");
    EXPECT_EQ(select(2015, AccountRange{"", "B0009"}), "");
    EXPECT_EQ(select(0, std::nullopt), "");
    // 2014: only B0001 has a row of that year.
    EXPECT_EQ(select(2014, std::nullopt).find("B0001"), std::string::npos);
}

TEST_F(RangeFolder, DueDatesAreTheDatedRowsInOrder) {
    auto due = readDueDates(data());
    ASSERT_EQ(due.size(), 12u);
    EXPECT_EQ(due[0], Date::fromYmd(2015, 4, 30));
    EXPECT_EQ(due[11], Date::fromYmd(2016, 3, 30));
    setDueDate(5, Date());
    EXPECT_EQ(readDueDates(data()).size(), 11u);
}

// The bill of each property: numbers, rows, instalments, staged lines, directory, balances.
TEST_F(RangeFolder, BillsEveryPropertyOfTheYear) {
    setRounding(0, -3);
    addProperty("C0001", "0101", "01", "", 1);   // one instalment
    addProperty("C0002", "0102", "01", "", 3);   // three instalments of a third
    addProperty("C0003", "0103", "01", "", 13);  // more instalments than due dates
    addProperty("C0004", "0104", "02", "", 1);   // every concept comes to 0
    for (const char* a : {"C0001", "C0002", "C0003", "C0004"}) addAvaluo(a, 2015, 5000000);
    addLedger("Z0001", "FC", "IP000041", "IP000107", Date::fromYmd(2015, 1, 5), 2015);
    addBalanceRows("03", {"13050501", "41050501", "13050601", "41050601"});

    RangeBilling b(program);
    ASSERT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
    EXPECT_EQ(b.stats().selected, 4);
    EXPECT_EQ(b.stats().firstBill, "IP000042");
    EXPECT_EQ(b.stats().firstVoucher, "IP000108");

    auto rows = dbfRows(
        data() / "IPTRAIDC.DBF",
        {"APU_DIR", "NUMERO", "COMPROBA", "RFEREN", "CODCON", "MONTO", "VENCE", "CODIGO",
         "CONTA_CONT", "EMISION", "PRDOPAGO", "DETALLE", "COD_PRC", "AN_PRC", "TIPO", "TIPO_COMP"});
    ASSERT_EQ(rows.size(), 1u + 2u + 3u + 3u);
    EXPECT_EQ(rows[1],
              "APU_DIR=C0001|NUMERO=IP000042|COMPROBA=IP000108|RFEREN=IP000108|CODCON=IMPRE|"
              "MONTO=100000.0|VENCE=2015-04-30|CODIGO=13050501|CONTA_CONT=41050501|"
              "EMISION=2015-03-10|PRDOPAGO=2015|DETALLE=Impuesto Predial|COD_PRC=PRC-IMPRE|"
              "AN_PRC=|TIPO=FC|TIPO_COMP=NC");
    EXPECT_NE(rows[2].find("APU_DIR=C0001|NUMERO=IP000042|COMPROBA=IP000108|RFEREN=IP000108|"
                           "CODCON=BOMBE|MONTO=7500.0"),
              std::string::npos);
    // In three at -3, each instalment rounded and the remainder on the first, so that they add
    // up to the concept: 100,000 gives 34,000, 33,000 and 33,000; 7,500 gives 1,500, 3,000 and
    // 3,000.
    const char* split[] = {"CODCON=IMPRE|MONTO=34000.0", "CODCON=IMPRE|MONTO=33000.0",
                           "CODCON=IMPRE|MONTO=33000.0", "CODCON=BOMBE|MONTO=1500.0",
                           "CODCON=BOMBE|MONTO=3000.0",  "CODCON=BOMBE|MONTO=3000.0"};
    for (int i = 0; i < 6; ++i) {
        const std::string& r = rows[static_cast<size_t>(3 + i)];
        EXPECT_NE(r.find("APU_DIR=C0002|NUMERO=IP000043|COMPROBA=IP000109"), std::string::npos);
        EXPECT_NE(r.find(split[i]), std::string::npos) << r;
    }
    EXPECT_NE(rows[4].find("VENCE=2015-05-30"), std::string::npos);
    EXPECT_NE(rows[5].find("VENCE=2015-06-30"), std::string::npos);
    // C0003 (13 instalments, 12 due dates) and C0004 (every concept 0) got no rows, yet used up
    // IP000044 / IP000110 and IP000045 / IP000111.

    // The next run continues from the ledger: the numbers used up without rows come again.
    addProperty("C0005", "0105", "01", "", 1);
    addAvaluo("C0005", 2015, 5000000);
    ASSERT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
    EXPECT_EQ(b.stats().selected, 3);  // C0003, C0004 again (no row of 2015) and C0005
    EXPECT_EQ(b.stats().firstBill, "IP000044");
}

// Where the rounding leaves no room for as many instalments above zero, the concept is billed in
// as many as it can, the later due dates dropped, and the run's summary says which.
TEST_F(RangeFolder, AConceptTooSmallForItsInstalmentsIsBilledInFewer) {
    setRounding(0, -3);
    addProperty("C0001", "0101", "01", "", 12);
    addAvaluo("C0001", 2015, 5000000);
    RangeBilling b(program);
    ASSERT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
    // 100,000 in twelve: 12,000 and eleven of 8,000; 7,500 in twelve would be a first of
    // -3,500: in eight, 500 and seven of 1,000.
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"CODCON", "MONTO", "VENCE"});
    ASSERT_EQ(rows.size(), 12u + 8u);
    EXPECT_EQ(rows[0], "CODCON=IMPRE|MONTO=12000.0|VENCE=2015-04-30");
    EXPECT_EQ(rows[11], "CODCON=IMPRE|MONTO=8000.0|VENCE=2016-03-30");
    EXPECT_EQ(rows[12], "CODCON=BOMBE|MONTO=500.0|VENCE=2015-04-30");
    EXPECT_EQ(rows[19], "CODCON=BOMBE|MONTO=1000.0|VENCE=2015-11-30");
    ASSERT_EQ(b.stats().fewer.size(), 1u);
    auto m = ui.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].icon, shell::Icon::Information);
    EXPECT_NE(m[0].text.find("\nPredio C0001, concepto BOMBE: 8 de 12 cuotas"), std::string::npos)
        << m[0].text;
    EXPECT_EQ(m[1].text, "Movimiento Integrado");
}

TEST_F(RangeFolder, InstalmentsStagedLinesAndBalances) {
    setRounding(0, -3);
    addProperty("C0001", "0101", "01", "", 1);
    addProperty("C0002", "0102", "01", "", 3);
    addProperty("C0003", "0103", "01", "", 13);
    for (const char* a : {"C0001", "C0002", "C0003"}) addAvaluo(a, 2015, 5000000);
    addBalanceRows("03", {"13050501", "41050501", "13050601", "41050601"});
    // A working year before the calendar one keeps the lines staged, to be read here.
    program.set("g_periodo", std::string("2014"));
    setConsec("2014", "IP000001", "IP000001");

    RangeBilling b(program);
    RangeRequest r = request("2015");
    r.proceso = Date::fromYmd(2015, 3, 12);
    ASSERT_EQ(b.run(r), RangeBilling::Outcome::Billed);

    // Rows: C0001 two concepts × 1, C0002 two concepts × 3, C0003 none.
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR", "CODCON", "MONTO"});
    std::map<std::string, double> byKey;
    for (const auto& row : rows) byKey[row.substr(0, row.find("|MONTO"))] += 1;
    EXPECT_EQ(rows.size(), 8u);
    EXPECT_EQ(byKey["APU_DIR=C0002|CODCON=BOMBE"], 3);

    // Staged: a pair per row, the instalments' too, so every voucher balances.
    auto staged = dbfRows(data() / "IPTRACON.DBF", {"CODIGO", "MONTO", "NUMERO", "COMPROBA",
                                                    "FECHA_COM", "CTA_DIR", "HORA2", "TIPO"});
    ASSERT_EQ(staged.size(), 4u + 12u);
    EXPECT_EQ(staged[0],
              "CODIGO=13050501|MONTO=100000|NUMERO=IP000001|COMPROBA=IP000001|"
              "FECHA_COM=2015-03-12|CTA_DIR=C0001|HORA2=00000002|TIPO=FC");
    EXPECT_EQ(staged[1].substr(0, 30), "CODIGO=41050501|MONTO=-100000|");
    EXPECT_NE(staged[4].find("CODIGO=13050501|MONTO=34000|NUMERO=IP000002"), std::string::npos);
    EXPECT_NE(staged[5].find("CODIGO=41050501|MONTO=-34000|NUMERO=IP000002"), std::string::npos);
    // The counter runs across the properties.
    EXPECT_NE(staged[15].find("HORA2=00000017"), std::string::npos);

    // Balances: every staged line on its account by the suite's rule.
    auto bal = dbfRows(data() / "DAACON03.DBF", {"CODIGO", "DEBITOS", "CREDITOS"});
    std::map<std::string, std::string> b3;
    for (const auto& row : bal) b3[row.substr(7, 8)] = row;
    EXPECT_EQ(b3["13050501"], "CODIGO=13050501|DEBITOS=200000.0|CREDITOS=0.0");
    EXPECT_EQ(b3["41050501"], "CODIGO=41050501|DEBITOS=0.0|CREDITOS=-200000.0");
    EXPECT_EQ(b3["13050601"], "CODIGO=13050601|DEBITOS=15000.0|CREDITOS=0.0");
    EXPECT_EQ(b3["41050601"], "CODIGO=41050601|DEBITOS=0.0|CREDITOS=-15000.0");

    // Every property went to the directory, rows or not, once.
    auto dir = dbfRows(data() / "KVDIR.DBF", {"CLAVE"});
    EXPECT_EQ(dir.size(), 3u);
    EXPECT_EQ(b.stats().directoryAdds, 3);
}

// Earlier years' rows of the lines' concepts get the previous-years account, whatever the range.
TEST_F(RangeFolder, RecodesEarlierYears) {
    setLines({{1, "Impuesto Predial", "IMPRE", "13050501", "13050599", "41050501"},
              {2, "Mas Bomberil", "BOMBE", "13050601", "", "41050601"},
              {3, "Impuesto otra vez", "IMPRE", "13050501", "13050502", "41050501"}});
    auto d = Date::fromYmd(2014, 3, 1);
    addLedger("D0001", "FC", "IP000001", "IP000001", d, 2014, "IMPRE", 100);
    addLedger("D0001", "CA", "IP000001", "IP000002", d, 2013, "IMPRE", -100, "", "IN");
    addLedger("D0001", "FC", "IP000001", "IP000001", d, 2014, "BOMBE", 10);
    addLedger("D0001", "FC", "IP000005", "IP000005", d, 2015, "IMPRE", 100);
    addLedger("D0001", "FC", "IP000005", "IP000005", d, 2014, "OTRO", 100);
    setAll("IPTRAIDC.DBF", "codigo", "13050501");

    RangeBilling b(program);
    ASSERT_EQ(b.run(request("2015")), RangeBilling::Outcome::NothingSelected);
    EXPECT_EQ(b.stats().recoded, 2);
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"CODCON", "PRDOPAGO", "CODIGO"});
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "CODCON=IMPRE|PRDOPAGO=2014|CODIGO=13050502");  // the later line wins
    EXPECT_EQ(rows[1], "CODCON=IMPRE|PRDOPAGO=2013|CODIGO=13050502");  // a payment too
    EXPECT_EQ(rows[2], "CODCON=BOMBE|PRDOPAGO=2014|CODIGO=13050501");  // no account to take
    EXPECT_EQ(rows[3], "CODCON=IMPRE|PRDOPAGO=2015|CODIGO=13050501");  // this year
    EXPECT_EQ(rows[4], "CODCON=OTRO|PRDOPAGO=2014|CODIGO=13050501");   // no line names it
    EXPECT_EQ(ui.lastMessage().text, "El año a liquidar ya fue liquidado");
}

// A test or a question that stops the run leaves nothing billed (the recoding is done).
TEST_F(RangeFolder, StopsBeforeAnyBill) {
    addProperty("C0001", "0101");
    addAvaluo("C0001", 2015, 5000000);
    addLedger("D0001", "FC", "IP000001", "IP000001", Date::fromYmd(2014, 3, 1), 2014, "IMPRE");
    RangeBilling b(program);

    RangeRequest april = request("2015");
    april.proceso = Date::fromYmd(2015, 4, 2);
    EXPECT_EQ(b.run(april), RangeBilling::Outcome::MonthClosed);
    EXPECT_EQ(ui.lastMessage().text, "Mes 04 inexistente o no está en línea.");
    EXPECT_EQ(ui.lastMessage().icon, shell::Icon::Stop);
    EXPECT_EQ(b.stats().recoded, 1);

    setDueDate(12, Date());
    EXPECT_EQ(b.run(request("2015")), RangeBilling::Outcome::NoDueDates);
    EXPECT_EQ(ui.lastMessage().text,
              "No ha definido las fechas de vencimiento de liquidación\nVaya a parametrización y "
              "defínalas si desea continuar ");
    setDueDate(12, Date::fromYmd(2016, 3, 30));

    // No IPCONSEC row for the working year and no numbered row in the ledger: the start
    // question.
    clearConsec();
    xbase::Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive)->zap();
    ui.answer(shell::Answer::No);
    EXPECT_EQ(b.run(request("2015")), RangeBilling::Outcome::NumberingNo);
    EXPECT_NE(ui.lastMessage().text.find("IP000001"), std::string::npos);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
    EXPECT_EQ(visible("KVDIR.DBF"), 0u);
    EXPECT_EQ(visible("IPCONSEC.DBF"), 0u);

    // An empty year: the questions, then nothing selected.
    ui.answer(shell::Answer::Yes);
    EXPECT_EQ(b.run(request("")), RangeBilling::Outcome::NothingSelected);
    EXPECT_EQ(ui.lastMessage().text, "El año a liquidar ya fue liquidado");
    EXPECT_TRUE(ui.allAnswersUsed());
}

// A run that stops half-way leaves whole properties; a run again bills the rest.
TEST_F(RangeFolder, StoppedRunLeavesWholeProperties) {
    for (int i = 1; i <= 5; ++i) {
        std::string a = "E000" + std::to_string(i);
        addProperty(a, "020" + std::to_string(i), "01", "", i == 3 ? 2 : 1);
        addAvaluo(a, 2015, 5000000);
    }
    addBalanceRows("03", {"13050501", "41050501"});
    RangeBilling b(program);
    b.batch = 2;
    b.afterCommit = [](int done) {
        if (done == 4) throw std::runtime_error("se cayó la red");
    };
    EXPECT_THROW(b.run(request("2015")), std::runtime_error);
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR", "NUMERO"});
    EXPECT_EQ(rows.size(), 2u + 2u + 4u + 2u);  // E0001, E0002, E0003 (2 instalments), E0004
    auto dir = dbfRows(data() / "KVDIR.DBF", {"CLAVE"});
    EXPECT_EQ(dir.size(), 4u);

    b.afterCommit = [](int done) {
        if (done == 1) throw std::runtime_error("se cayó la red");
    };
    b.batch = 1;
    // The next run bills E0005 alone; throwing after its commit leaves it billed.
    EXPECT_THROW(b.run(request("2015")), std::runtime_error);
    rows = dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR", "NUMERO"});
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.back(), "APU_DIR=E0005|NUMERO=IP000005");
    b.afterCommit = nullptr;
    EXPECT_EQ(b.run(request("2015")), RangeBilling::Outcome::NothingSelected);
}

// A commit that fails part-way through a batch leaves none of that batch.
TEST_F(RangeFolder, FailedBatchLeavesNoneOfIt) {
    for (int i = 1; i <= 3; ++i) {
        std::string a = "E000" + std::to_string(i);
        addProperty(a, "020" + std::to_string(i));
        addAvaluo(a, 2015, 5000000);
    }
    RangeBilling b(program);
    b.batch = 2;
    int failAt = 0;
    b.liquidator().valorImpre = [&](std::string_view account, std::string_view, std::string_view,
                                    double v) -> double {
        if (account == "E0003" && failAt++ == 0) throw std::runtime_error("disco lleno");
        return v;
    };
    EXPECT_THROW(b.run(request("2015")), std::runtime_error);
    EXPECT_EQ(dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR"}).size(), 4u);
    EXPECT_EQ(visible("IPTRACON.DBF"), 8u);
    EXPECT_EQ(visible("KVDIR.DBF"), 2u);
    EXPECT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
    EXPECT_EQ(b.stats().selected, 1);
    EXPECT_EQ(b.stats().firstBill, "IP000003");
}

// One run at a time: a second is told who runs it; the lock goes with the run.
TEST_F(RangeFolder, OneRunAtATime) {
    addProperty("C0001", "0101");
    addAvaluo("C0001", 2015, 5000000);
    {
        RunLock other(data(), "IPFACGRAL.LCK", "el usuario TESORERA en la estación CAJA2");
        ASSERT_TRUE(other.held());
        RunLock again(data(), "IPFACGRAL.LCK", "yo");
        EXPECT_FALSE(again.held());
        EXPECT_EQ(again.holder(), "el usuario TESORERA en la estación CAJA2");

        RangeBilling b(program);
        EXPECT_EQ(b.run(request("2015")), RangeBilling::Outcome::Busy);
        EXPECT_NE(ui.lastMessage().text.find("TESORERA en la estación CAJA2"), std::string::npos);
        EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    }
    RangeBilling b(program);
    EXPECT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
}

// Working year 2014 in 2015: rows written and staged, no transfer, "Movimiento Integrado".
TEST_F(RangeFolder, NoTransferOutsideTheCalendarYear) {
    program.set("g_periodo", std::string("2014"));
    setConsec("2014", "IP000001", "IP000001");
    addProperty("C0001", "0101");
    addAvaluo("C0001", 2014, 5000000);
    RangeBilling b(program);
    ASSERT_EQ(b.run(request("2014")), RangeBilling::Outcome::Billed);
    EXPECT_EQ(visible("IPTRACON.DBF"), 4u);
    EXPECT_FALSE(fs::exists(programDir / "MELSAK.LOG"));
    EXPECT_EQ(ui.lastMessage().text, "Movimiento Integrado");
    EXPECT_EQ(ui.lastMessage().icon, shell::Icon::None);
    // A bill of 2014 written in 2015 carries the current account and codes.
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"CODIGO", "COD_PRC", "AN_PRC"});
    EXPECT_EQ(rows[0], "CODIGO=13050501|COD_PRC=PRC-IMPRE|AN_PRC=");
    // ...and the next run in 2015 recodes it.
    program.set("g_periodo", std::string("2015"));
    b.run(request("2015"));
    rows = dbfRows(data() / "IPTRAIDC.DBF", {"CODIGO", "PRDOPAGO"});
    EXPECT_EQ(rows[0], "CODIGO=13050502|PRDOPAGO=2014");
}

// In the calendar year the stand-in takes the lines and the staging tables are emptied.
TEST_F(RangeFolder, TransferredAndEmptied) {
    addProperty("C0001", "0101");
    addProperty("C0002", "0102", "01", "", 2);
    addAvaluo("C0001", 2015, 5000000);
    addAvaluo("C0002", 2015, 5000000);
    RangeBilling b(program);
    ASSERT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
    EXPECT_EQ(dbfRows(data() / "TRACON03.DBF", {"NUMERO"}).size(), 4u + 8u);
    EXPECT_EQ(ui.lastMessage().text, "Movimiento Integrado");
    bool progress = false;
    for (const auto& c : ui.calls())
        progress |= c.kind == desk::CallKind::ProgressStep &&
                    c.message.text == "Liquidando      2 /          2";
    EXPECT_TRUE(progress);
}

// No accounting program in the program folder: billed, emptied, and the user is warned.
TEST_F(RangeFolder, WarnsWhenNoAccountingProgramIsThere) {
    fs::remove(programDir / "MELSAK.EXE");
    addProperty("C0001", "0101");
    addAvaluo("C0001", 2015, 5000000);
    RangeBilling b(program);
    ASSERT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
    auto m = ui.messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2].text, "Movimiento Integrado");
    EXPECT_NE(m.back().text.find("No se encontró el programa de contabilidad"), std::string::npos);
    EXPECT_EQ(m.back().icon, shell::Icon::Exclamation);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 2u);
}

}  // namespace
}  // namespace billing::testing
