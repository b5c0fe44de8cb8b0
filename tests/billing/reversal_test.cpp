// The reversal of vouchers without its window: the picker's lists, bills (paid in their own year
// or later), payment vouchers over two years, the voucher type kept apart, the certificate number
// freed, the month test and the suite told; and a round trip with billing by ranges.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "billing/reversal.h"
#include "posting/numbering.h"
#include "range_support.h"

namespace billing::testing {
namespace {

using ::posting::ipNumber;

using xbase::Date;

class ReversalFolder : public RangeFolder {
  protected:
    void SetUp() override {
        RangeFolder::SetUp();
        program.set("g_periodo", std::string("2014"));  // the suite is not told unless a test says
        addProperty("R0001", "0301");
        addProperty("R0002", "0302");
        addProperty("R0003", "0303");
        const Date march5 = Date::fromYmd(2015, 3, 5), march9 = Date::fromYmd(2015, 3, 9);
        // Bills of the month: A (two concepts, paid the next year), B (paid this year), C.
        addLedger("R0001", "FC", "IP000010", "IP000020", march5, 2015, "IMPRE", 100);
        addLedger("R0001", "FC", "IP000010", "IP000020", march5, 2015, "BOMBE", 10);
        addLedger("R0001", "CA", "IP000010", "IP000090", Date::fromYmd(2016, 2, 1), 2015, "IMPRE",
                  -100, "", "IN");
        addLedger("R0002", "FC", "IP000011", "IP000021", march5, 2015, "IMPRE", 100);
        addLedger("R0002", "CA", "IP000011", "IP000050", Date::fromYmd(2015, 3, 8), 2015, "IMPRE",
                  -100, "", "IN");
        addLedger("R0003", "FC", "IP000012", "IP000022", Date::fromYmd(2015, 3, 6), 2015, "IMPRE",
                  100);
        addLedger("R0001", "FC", "IP000005", "IP000006", Date::fromYmd(2015, 2, 1), 2015, "IMPRE",
                  100);
        // R0001's vouchers of the month: one income voucher over two years, an annulment under
        // the same number, a certificate's charge.
        addLedger("R0001", "CA", "IP000001", "IP000052", march9, 2014, "IMPRE", -50, "", "IN");
        addLedger("R0001", "CA", "IP000002", "IP000052", march9, 2013, "IMPRE", -40, "", "IN");
        addLedger("R0001", "CA", "IP000003", "IP000052", march9, 2012, "IMPRE", -30, "ANULACION",
                  "NC");
        addLedger("R0001", "CA", "PZ000003", "PZ000003", march9, 2015, "PAZSA", -9000, "", "IN");
        auto pool = xbase::Table::open(data() / "IPCONSEP.DBF");
        for (const char* n : {"PZ000001", "PZ000002", "PZ000003"})
            pool->append({xbase::Value(n), xbase::Value("I")});
    }
    static std::string listed(const std::vector<VoucherRow>& list) {
        std::string s;
        for (const auto& v : list)
            s += v.tipo_comp + v.comproba + "/" + std::to_string(v.prdopago) + "/" + v.numero +
                 "/" + v.apu_dir + " ";
        return s;
    }
    // The ledger's visible rows as "apu_dir numero comproba prdopago".
    std::vector<std::string> ledger() {
        std::vector<std::string> out;
        for (const auto& r : dbfRows(data() / "IPTRAIDC.DBF",
                                     {"APU_DIR", "NUMERO", "COMPROBA", "PRDOPAGO", "TIPO_COMP"}))
            out.push_back(r);
        return out;
    }
    int count(const std::string& needle) {
        int n = 0;
        for (const auto& r : ledger()) n += r.find(needle) != std::string::npos;
        return n;
    }
};

TEST_F(ReversalFolder, PickerLists) {
    EXPECT_EQ(listed(voucherList(program, ReversalKind::Bills, "")),
              "NCIP000020/2015/IP000010/R0001 NCIP000021/2015/IP000011/R0002 "
              "NCIP000022/2015/IP000012/R0003 ");
    EXPECT_EQ(listed(voucherList(program, ReversalKind::Bills, "0302")),
              "NCIP000021/2015/IP000011/R0002 ");
    // A code no property has: every account, as with an empty box.
    EXPECT_EQ(voucherList(program, ReversalKind::Bills, "9999").size(), 3u);
    EXPECT_EQ(voucherList(program, ReversalKind::Bills, "").at(0).nombre_est, "LOTE R0001");
    EXPECT_TRUE(voucherList(program, ReversalKind::Payments, "").empty());
    EXPECT_EQ(listed(voucherList(program, ReversalKind::Payments, "0301")),
              "INIP000052/2013/IP000002/R0001 INIP000052/2014/IP000001/R0001 "
              "INPZ000003/2015/PZ000003/R0001 NCIP000052/2012/IP000003/R0001 ");
    // Another working month lists its own.
    program.set("g_fecha", Date::fromYmd(2015, 2, 20));
    EXPECT_EQ(listed(voucherList(program, ReversalKind::Bills, "")),
              "NCIP000006/2015/IP000005/R0001 ");
}

TEST(VoucherBound, TypeThenNumber) {
    auto b = VoucherBound::parse("NCIP000123");
    EXPECT_EQ(b.tipo, "NC");
    EXPECT_EQ(b.numero, "IP000123");
    EXPECT_EQ(VoucherBound::parse("").tipo, "");
    EXPECT_EQ(VoucherBound::parse("IN").numero, "");
}

// Bills: one paid in a later year is reversed; one paid in its own year asks, and No leaves it.
TEST_F(ReversalFolder, BillsPaidInTheirYearAsk) {
    auto list = voucherList(program, ReversalKind::Bills, "");
    ui.answer(shell::Answer::No);
    Reversal r(program);
    ASSERT_EQ(r.run(ReversalKind::Bills, list, "NCIP000020", "NCIP000022"),
              Reversal::Outcome::Done);
    auto m = ui.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, "Existen abonos a el establecimiento R0002. Debe reversarlos primero \n");
    EXPECT_EQ(m[0].icon, shell::Icon::Information);
    EXPECT_EQ(m[0].buttons, shell::Buttons::YesNo);
    EXPECT_EQ(m[1].text, "Movimientos reversados");
    EXPECT_EQ(m[1].icon, shell::Icon::None);
    EXPECT_EQ(count("NUMERO=IP000010|COMPROBA=IP000020"), 0);  // both concept rows
    EXPECT_EQ(count("NUMERO=IP000010|COMPROBA=IP000090"), 1);  // the later payment stays
    EXPECT_EQ(count("COMPROBA=IP000021"), 1);
    EXPECT_EQ(count("COMPROBA=IP000022"), 0);
    EXPECT_EQ(count("COMPROBA=IP000006"), 1);  // another month
    EXPECT_EQ(r.deletedRows(), 3);
}

TEST_F(ReversalFolder, YesToThePaymentsQuestionEndsTheRun) {
    auto list = voucherList(program, ReversalKind::Bills, "");
    ui.answer(shell::Answer::Yes);
    Reversal r(program);
    EXPECT_EQ(r.run(ReversalKind::Bills, list, "NCIP000020", "NCIP000022"),
              Reversal::Outcome::Stopped);
    EXPECT_EQ(ui.messages().size(), 1u);  // no closing message
    EXPECT_EQ(count("COMPROBA=IP000020"), 0);
    EXPECT_EQ(count("COMPROBA=IP000022"), 1);
}

// A payment voucher over two years goes in the first pass; the note of the same number stays.
TEST_F(ReversalFolder, PaymentVoucherOfItsTypeOnly) {
    auto list = voucherList(program, ReversalKind::Payments, "0301");
    Reversal r(program);
    ASSERT_EQ(r.run(ReversalKind::Payments, list, "INIP000052", "INIP000052"),
              Reversal::Outcome::Done);
    EXPECT_EQ(r.deletedRows(), 2);
    EXPECT_EQ(count("COMPROBA=IP000052|PRDOPAGO=2014"), 0);
    EXPECT_EQ(count("COMPROBA=IP000052|PRDOPAGO=2013"), 0);
    EXPECT_EQ(count("COMPROBA=IP000052|PRDOPAGO=2012|TIPO_COMP=NC"), 1);
    // No number of the pool is touched by a payment voucher.
    auto pool = dbfRows(data() / "IPCONSEP.DBF", {"NUMEROCON", "ESTADO"});
    EXPECT_EQ(pool[2], "NUMEROCON=PZ000003|ESTADO=I");
}

TEST_F(ReversalFolder, CertificateNumberIsFreed) {
    auto list = voucherList(program, ReversalKind::Payments, "0301");
    Reversal r(program);
    ASSERT_EQ(r.run(ReversalKind::Payments, list, "INPZ000003", "INPZ000003"),
              Reversal::Outcome::Done);
    EXPECT_EQ(count("COMPROBA=PZ000003"), 0);
    auto pool = dbfRows(data() / "IPCONSEP.DBF", {"NUMEROCON", "ESTADO"});
    ASSERT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool[1], "NUMEROCON=PZ000002|ESTADO=I");
    EXPECT_EQ(pool[2], "NUMEROCON=PZ000003|ESTADO=E");
}

// In the calendar year: the month test first. The suite is told of a voucher whose lines reached
// the accounting, once, for the month they are in, and waited for.
TEST_F(ReversalFolder, SuiteToldInTheCalendarYear) {
    program.set("g_periodo", std::string("2015"));
    auto list = voucherList(program, ReversalKind::Payments, "0301");
    program.set("g_fecha", Date::fromYmd(2015, 4, 2));
    Reversal r(program);
    EXPECT_EQ(r.run(ReversalKind::Payments, list, "INIP000052", "INIP000052"),
              Reversal::Outcome::MonthClosed);
    EXPECT_EQ(ui.lastMessage().text, "Mes 04 inexistente o no está en línea.");
    EXPECT_EQ(count("COMPROBA=IP000052"), 3);

    // The voucher's lines in the accounting of March (a receipt and its receivable).
    {
        auto month = suite::openMonthFile(data(), suite::MonthFile::AccountingLines, "03",
                                          suite::Flavour::Win);
        for (double monto : {90.0, -90.0}) {
            uint32_t n = month->appendBlank();
            month->put(n, month->fieldIndex("CODIGO"), xbase::Value("11050501"));
            month->put(n, month->fieldIndex("MONTO"), xbase::Value(monto));
            month->put(n, month->fieldIndex("TIPO_COMP"), xbase::Value("IN"));
            month->put(n, month->fieldIndex("COMPROBA"), xbase::Value("IP000052"));
            month->put(n, month->fieldIndex("FECHA_COM"), xbase::Value(Date::fromYmd(2015, 3, 9)));
            month->settleAppend();
        }
    }
    program.set("g_fecha", Date::fromYmd(2015, 3, 10));
    ASSERT_EQ(r.run(ReversalKind::Payments, list, "INIP000052", "INIP000052"),
              Reversal::Outcome::Done);
    EXPECT_EQ(visible("TRACON03.DBF"), 0u);
    std::ifstream in(programDir / "MELSAK.LOG");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string log = ss.str();
    size_t first = log.find("IPREVER " + data().string() + " 03 INIP000052 09/03/2015 -> 0");
    ASSERT_NE(first, std::string::npos) << log;
    // Listed twice, both years' rows went in the first pass: told once.
    EXPECT_EQ(log.find("IPREVER", first + 1), std::string::npos) << log;

    // Outside the calendar year a closed month does not stop it.
    program.set("g_periodo", std::string("2014"));
    program.set("g_fecha", Date::fromYmd(2015, 4, 2));
    EXPECT_EQ(r.run(ReversalKind::Payments, list, "INPZ000003", "INPZ000003"),
              Reversal::Outcome::Done);
    EXPECT_EQ(count("COMPROBA=PZ000003"), 0);
}

// A range that selects nothing deletes nothing and says it is done.
TEST_F(ReversalFolder, EmptyRange) {
    auto list = voucherList(program, ReversalKind::Bills, "");
    size_t before = ledger().size();
    Reversal r(program);
    EXPECT_EQ(r.run(ReversalKind::Bills, list, "NCIP000030", "NCIP000040"),
              Reversal::Outcome::Done);
    EXPECT_EQ(ledger().size(), before);
    EXPECT_EQ(ui.lastMessage().text, "Movimientos reversados");
}

// A reversed bill leaves the accounting as it was before the bill: the lines go from the month
// they were posted in, or from the staging when they were never handed over, and the balance
// file gives back what the bill put in; when the suite cannot reverse them, the bill stays whole
// and the user is told.
TEST_F(RangeFolder, AReversedBillLeavesTheAccountingAsBeforeIt) {
    struct Case {
        const char* what;
        const char* periodo;  // the working year
        const char* month;    // of "Fecha de Proceso": where the lines are posted
        bool suiteRefuses;    // the transfer program fails the reversal
    } cases[] = {
        {"posted in another month than the working date's", "2015", "02", false},
        {"a working year other than the calendar year: still staged", "2014", "03", false},
        {"posted in the working month", "2015", "03", false},
        {"the suite cannot reverse it", "2015", "03", true},
    };
    setRounding(0, -3);
    addProperty("C0001", "0101", "01", "", 1);
    addProperty("C0002", "0102", "01", "", 2);
    for (const char* a : {"C0001", "C0002"}) addAvaluo(a, 2015, 5000000);
    suite::openMonth(programDir, data(), "02", suite::Flavour::Win);
    const std::vector<std::string> accounts{"13050501", "41050501", "13050601", "41050601"};
    addBalanceRows("02", accounts);
    addBalanceRows("03", accounts);
    setConsec("2014", "IP000001", "IP000001");
    auto balances = [&](const std::string& mm) {
        return dbfRows(data() / ("DAACON" + mm + ".DBF"), {"CODIGO", "DEBITOS", "CREDITOS"});
    };
    // The vouchers that reached the accounting or wait in the staging, and the ledger's bills.
    auto accounted = [&] {
        std::set<std::string> v;
        for (const char* f : {"TRACON02.DBF", "TRACON03.DBF", "IPTRACON.DBF"})
            for (const auto& r : dbfRows(data() / f, {"COMPROBA"})) v.insert(r);
        return v;
    };
    auto billed = [&] {
        std::set<std::string> v;
        for (const auto& r : dbfRows(data() / "IPTRAIDC.DBF", {"COMPROBA"})) v.insert(r);
        return v;
    };
    const fs::path melsak = programDir / "MELSAK.EXE", kept = programDir / "MELSAK.KEEP";
    fs::copy_file(melsak, kept);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program.set("g_periodo", std::string(c.periodo));
        const auto before02 = balances("02"), before03 = balances("03");
        RangeBilling b(program);
        RangeRequest req = request("2015");
        req.proceso = Date::fromYmd(2015, std::stoi(c.month), 20);
        ASSERT_EQ(b.run(req), RangeBilling::Outcome::Billed);
        ASSERT_EQ(b.stats().selected, 2);
        const auto after02 = balances("02"), after03 = balances("03");
        EXPECT_NE(std::string(c.month) == "02" ? after02 : after03,
                  std::string(c.month) == "02" ? before02 : before03);
        EXPECT_EQ(accounted(), billed());

        if (c.suiteRefuses) {
            fs::remove(melsak);
            fs::copy_file(kept, melsak);
            std::ofstream(melsak, std::ios::trunc)
                << "#!/bin/sh\necho 'sin conexión' >&2\nexit 2\n";
        }
        ui.clear();
        const std::string to = "NC" + posting::nextNumber(b.stats().firstVoucher);
        Reversal r(program);
        ASSERT_EQ(r.run(ReversalKind::Bills, voucherList(program, ReversalKind::Bills, ""),
                        "NC" + b.stats().firstVoucher, to),
                  Reversal::Outcome::Done);
        EXPECT_EQ(accounted(), billed());
        if (c.suiteRefuses) {
            EXPECT_EQ(r.refused(), 2);
            ASSERT_EQ(ui.messages().size(), 2u);
            EXPECT_EQ(ui.messages()[0].icon, shell::Icon::Stop);
            EXPECT_EQ(ui.messages()[0].text,
                      "El comprobante NC " + b.stats().firstVoucher +
                          " no se reversó en la contabilidad del mes 03: MELSAK.EXE terminó con "
                          "el código 2 (sin conexión).\nEl comprobante queda como estaba.");
            EXPECT_EQ(balances("03"), after03);
            EXPECT_EQ(billed().size(), 2u);
            fs::remove(melsak);
            fs::copy_file(kept, melsak);
            // Told again once the suite answers, the bills go.
            ui.clear();
            ASSERT_EQ(r.run(ReversalKind::Bills, voucherList(program, ReversalKind::Bills, ""),
                            "NC" + b.stats().firstVoucher, to),
                      Reversal::Outcome::Done);
        }
        EXPECT_EQ(r.refused(), 0);
        EXPECT_EQ(ui.lastMessage().text, "Movimientos reversados");
        EXPECT_TRUE(billed().empty());
        EXPECT_TRUE(accounted().empty());
        EXPECT_EQ(balances("02"), before02);
        EXPECT_EQ(balances("03"), before03);
    }
}

// Range-bill the demo register, reverse the last bill, bill it again: the same numbers.
TEST_F(BillingFolder, DemoRoundTrip) {
    fs::copy(fs::path(IP_PROGRAM_DIR) / "defs", programDir / "defs", fs::copy_options::recursive);
    fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / "MELSAK.EXE");
    int status = -1;
    capture(std::string(IP_MAKE_DEMO) + " '" + programDir.string() + "' DEMO15 2>&1", &status);
    ASSERT_EQ(status, 0);
    program.setFolders(programDir, "DEMO15");
    program.set("g_fecha", Date::fromYmd(2015, 3, 10));
    program.set("g_periodo", std::string("2015"));
    ASSERT_EQ(readDueDates(program.dataFolder()).size(), 12u);

    RangeBilling b(program);
    ui.answer(shell::Answer::Yes);  // the numbers start at IP000001
    RangeRequest req{"2015", Date::fromYmd(2015, 3, 10), "", ""};
    ASSERT_EQ(b.run(req), RangeBilling::Outcome::Billed);
    const int billed = b.stats().selected;
    ASSERT_GT(billed, 100);
    EXPECT_EQ(ui.lastMessage().text, "Movimiento Integrado");

    auto list = voucherList(program, ReversalKind::Bills, "");
    ASSERT_FALSE(list.empty());
    const VoucherRow last = list.back();
    EXPECT_EQ(last.comproba, ipNumber(billed));
    auto rowsOf = [&](const std::string& comproba) {
        int n = 0;
        for (const auto& r : dbfRows(program.dataFolder() / "IPTRAIDC.DBF", {"COMPROBA"}))
            n += r == "COMPROBA=" + comproba;
        return n;
    };
    const int rows = rowsOf(last.comproba);
    ASSERT_GT(rows, 0);
    Reversal r(program);
    ASSERT_EQ(r.run(ReversalKind::Bills, list, last.tipo_comp + last.comproba,
                    last.tipo_comp + last.comproba),
              Reversal::Outcome::Done);
    EXPECT_EQ(rowsOf(last.comproba), 0);

    ASSERT_EQ(b.run(req), RangeBilling::Outcome::Billed);
    EXPECT_EQ(b.stats().selected, 1);
    EXPECT_EQ(b.stats().firstBill, last.numero);
    EXPECT_EQ(b.stats().firstVoucher, last.comproba);
    EXPECT_EQ(rowsOf(last.comproba), rows);
    EXPECT_TRUE(ui.allAnswersUsed());
}

}  // namespace
}  // namespace billing::testing
