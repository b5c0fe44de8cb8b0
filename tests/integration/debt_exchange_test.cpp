// The debt-to-cancellation exchange with the console and transfer stand-ins as real second
// processes: its vouchers, what each set of returned files does, its refusals, a returned file
// that does not read or balance, a failing transfer and a console program that never ends.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "billing/movement_console.h"
#include "debt_exchange_support.h"
#include "posting/numbering.h"
#include "shell/console_bridge.h"
#include "shell/funciones.h"
#include "suite/delimited.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using testing::DebtExchangeFolder;
using Outcome = DebtExchange::Outcome;
using xbase::Date;
using xbase::Table;
using xbase::Value;

TEST(ExchangeTexts, TheFifthOfMarchKeepsTheDayWithoutAZeroAndTheMonthWithIt) {
    const ExchangeVouchers v = exchangeVouchers(123);
    EXPECT_EQ(v.cancellations, "IP000124");
    EXPECT_EQ(v.debts, "IP000125");
    const Date fifth = Date::fromYmd(2015, 3, 5);
    EXPECT_EQ(exchangeArguments(v, fifth), " NC IP000124 NC IP000125 03/5/2015");
    EXPECT_EQ(exchangeDoneText(v, fifth),
              "Proceso Finalizado. Notas NCIP000124, NCIP000125  Fecha:5-03-2015");
    EXPECT_EQ(exchangeArguments(exchangeVouchers(9), Date::fromYmd(2015, 12, 31)),
              " NC IP000010 NC IP000011 12/31/2015");
    EXPECT_THROW(exchangeVouchers(999998), shell::NumberingExhausted);
}

class Exchange : public DebtExchangeFolder {
  protected:
    void SetUp() override {
        DebtExchangeFolder::SetUp();
        // A run of an earlier exchange that never was appended: rows, lines and the flag.
        auto ledger = Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::ReadOnly);
        posting::LedgerRow old = testing::bill("IP000999", 5);
        auto scratch = root / "scratch.DBF";
        Table::copyFiles(programDir / "IPTRAIDC.ORG", scratch);
        {
            auto t = Table::open(scratch);
            posting::LedgerWriter(*t).append(old);
        }
        suite::writeDelimited(programDir / kDeudas, ledger->fields(), rowsOf(scratch));
        std::ofstream(programDir / kExchangeFlag) << "ok\n";
    }
    Outcome run() {
        DebtExchange exchange(program);
        Outcome o = exchange.IMP37();
        vouchers = exchange.vouchers;
        return o;
    }
    std::string consoleLog() { return fileText(programDir / "KVCONSE.LOG"); }
    bool staleAppended() {
        for (const auto& row : rowsOf(data() / "IPTRAIDC.DBF"))
            for (const Value& v : row)
                if (v.isCharacter() && v.str().rfind("IP000999", 0) == 0) return true;
        return false;
    }
    ExchangeVouchers vouchers;
};

// The vouchers come after the counter and after every voucher of the ledger's series, whatever
// its year or type; the console program is given them with the date, as a list, from the program
// folder without its trailing separator.
TEST_F(Exchange, TheVouchersFollowTheCounterAndTheLedgersHighestVoucher) {
    struct Case {
        std::string numnc, ledgerVoucher;
        int ledgerYear;
        std::string first, second;
    } cases[] = {
        {"IP000123", "", 0, "IP000124", "IP000125"},
        {"IP000123", "IP000130", 2015, "IP000131", "IP000132"},  // a bill's voucher
        {"IP000123", "IP000140", 2013, "IP000141", "IP000142"},  // of another year
        {"IP000150", "IP000130", 2015, "IP000151", "IP000152"},  // the counter above it
        {"", "", 0, "IP000001", "IP000002"},
    };
    const fs::path pristine = root / "pristine";
    fs::copy(data(), pristine, fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numnc + " " + c.ledgerVoucher);
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
        setNumnc(c.numnc);
        if (!c.ledgerVoucher.empty()) {
            posting::LedgerRow r = testing::bill(c.ledgerVoucher, 100);
            r.emision = Date::fromYmd(c.ledgerYear, 3, 1);
            r.tipo_comp = "FC";
            addLedger({r});
        }
        const uint32_t before = visible("IPTRAIDC.DBF");
        fs::remove(programDir / "KVCONSE.LOG");
        ui.clear();
        EXPECT_EQ(run(), Outcome::NothingBack);
        EXPECT_EQ(vouchers.cancellations, c.first);
        EXPECT_EQ(vouchers.debts, c.second);
        EXPECT_EQ(consoleLog(), "KVCONSE.EXE cambiodeudacancelacion ejecutar " +
                                    programDir.string() + " VIG15 NC " + c.first + " NC " +
                                    c.second + " 03/5/2015\n");
        // Nothing came back: nothing appended, nothing said, the counter as it was.
        EXPECT_TRUE(ui.messages().empty());
        EXPECT_EQ(visible("IPTRAIDC.DBF"), before);
        EXPECT_EQ(numnc(), c.numnc);
        EXPECT_FALSE(staleAppended());
    }
    EXPECT_EQ(billing::formatoPyCommandLine(
                  program, "cambiodeudacancelacion",
                  exchangeArguments(exchangeVouchers(123), Date::fromYmd(2015, 3, 5))),
              "cambiodeudacancelacion ejecutar " + programDir.string() +
                  " VIG15  NC IP000124 NC IP000125 03/5/2015");
}

// Which ledger files come back decides the counter; the rows are appended as they came, the
// lines staged and handed to KL.EXE alone, and the message names both vouchers.
TEST_F(Exchange, TheFilesThatComeBackAreAppendedAndHandedOverOnce) {
    const std::string done = "Proceso Finalizado. Notas NCIP000124, NCIP000125  Fecha:5-03-2015";
    struct Case {
        const char* name;
        bool cancelaciones, deudas;
        std::string numnc;
    } cases[] = {
        {"both", true, true, "IP000125"},
        {"only the debts", false, true, "IP000125"},
        {"only the cancellations", true, false, "IP000124"},
        {"neither", false, false, "IP000123"},
    };
    const fs::path pristine = root / "pristine";
    fs::copy(data(), pristine, fs::copy_options::recursive);
    const auto ledgerBefore = rowsOf(data() / "IPTRAIDC.DBF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
        fs::remove_all(fixture());
        fs::remove(programDir / "KL.LOG");
        // The accounting lines come back in every case, even without a ledger file.
        placeLines("IP_Cancelaciones_Tracon", "IP000124", 2, 1000);
        placeLines("IP_Deudas_Tracon", "IP000125", 1, 2000);
        if (c.cancelaciones) placeRows("IP_Cancelaciones", "IP000124", 2, 1000);
        if (c.deudas) placeRows("IP_Deudas", "IP000125", 1, 2000);
        ui.clear();
        const Outcome o = run();
        EXPECT_EQ(numnc(), c.numnc);
        EXPECT_FALSE(staleAppended());
        auto expected = ledgerBefore;
        for (const char* f : {"IP_Cancelaciones", "IP_Deudas"})
            if ((c.cancelaciones && f == std::string("IP_Cancelaciones")) ||
                (c.deudas && f == std::string("IP_Deudas")))
                for (auto& r : rowsOf(fixture() / (std::string(f) + ".DBF"))) expected.push_back(r);
        EXPECT_EQ(rowsOf(data() / "IPTRAIDC.DBF"), expected);  // unchanged, in their order
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        if (!c.cancelaciones && !c.deudas) {
            EXPECT_EQ(o, Outcome::NothingBack);
            EXPECT_TRUE(ui.messages().empty());
            EXPECT_EQ(visible("TRACON03.DBF"), 0u);
            EXPECT_FALSE(fs::exists(programDir / "KL.LOG"));
            continue;
        }
        EXPECT_EQ(o, Outcome::Exchanged);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text, done);
        EXPECT_FALSE(ui.messages()[0].title.has_value());
        EXPECT_EQ(ui.messages()[0].icon, desk::Icon::None);
        // Both line files, booked once, by KL.EXE with the data folder and the month.
        EXPECT_EQ(visible("TRACON03.DBF"), 6u);
        const std::string kl = fileText(programDir / "KL.LOG");
        EXPECT_NE(kl.find("KL.EXE IPINTRACON " + data().string() + " 03 -> 0"), std::string::npos)
            << kl;
        EXPECT_FALSE(fs::exists(programDir / "MELSAK.LOG"));  // there, and never started
    }
}

TEST_F(Exchange, RefusalsComeBeforeAnythingIsRead) {
    auto nothingRead = [&] {
        EXPECT_FALSE(fs::exists(programDir / "KVCONSE.LOG"));
        EXPECT_TRUE(fs::exists(programDir / kDeudas));  // not even the old files removed
        EXPECT_EQ(numnc(), "IP000123");
        EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    };
    // The working month has no accounting-lines file: no icon, no title of its own.
    program.set("g_fecha", Date::fromYmd(2015, 5, 5));
    EXPECT_EQ(run(), Outcome::MonthClosed);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Periodo no abierto 05");
    EXPECT_FALSE(ui.messages()[0].title.has_value());
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::None);
    nothingRead();
    program.set("g_fecha", Date::fromYmd(2015, 3, 5));

    // No working-year counter: no vouchers to give.
    ui.clear();
    setNumnc("IP000123", "2014");
    EXPECT_EQ(run(), Outcome::NoNumbering);
    EXPECT_EQ(texts(), std::vector<std::string>{"No se han definido los numeros iniciales de los "
                                                "consecutivos para el año 2015"});
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
    setNumnc("IP000123");

    // Another workstation's exchange holds the lock file.
    ui.clear();
    {
        auto other = openLockFile();
        ASSERT_TRUE(other->tryLock(0, 1, true));
        EXPECT_EQ(run(), Outcome::Busy);
    }
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
    EXPECT_NE(ui.messages()[0].text.find("Otra estación"), std::string::npos);
    nothingRead();

    // Without KL.EXE the lines could only be emptied unbooked: refused, naming it.
    ui.clear();
    fs::remove(programDir / "KL.EXE");
    EXPECT_EQ(run(), Outcome::NoTransfer);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("KL.EXE"), std::string::npos);
    nothingRead();

    // Without the console program the exchange ends without a word.
    ui.clear();
    fs::remove(programDir / "KVCONSE.EXE");
    EXPECT_EQ(run(), Outcome::NoConsole);
    EXPECT_TRUE(ui.messages().empty());
    nothingRead();
}

// A returned voucher that does not sum to zero, or a file that does not read, leaves the ledger,
// the counter and the staged lines as they were; the user is told once every lock is let go.
TEST_F(Exchange, AFileThatDoesNotBalanceOrReadLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> place;
        Outcome outcome;
        std::vector<std::string> said;
    } cases[] = {
        {"unbalanced",
         [&] {
             placeExchange(2);
             placeLines("IP_Cancelaciones_Tracon", "IP000124", 2, 1000, 10);
         },
         Outcome::Unbalanced,
         {"NC IP000124: diferencia -10.00", "No se registró nada"}},
        {"a ledger file in another layout",
         [&] {
             placeExchange(2);
             placeLines("IP_Deudas", "IP000125", 2, 2000);
         },
         Outcome::Unreadable,
         {(programDir / kDeudas).string() + " en la línea 1", "No se registró nada"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fixture());
        c.place();
        ui.clear();
        EXPECT_EQ(run(), c.outcome);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
        for (const auto& part : c.said)
            EXPECT_NE(ui.messages()[0].text.find(part), std::string::npos) << ui.messages()[0].text;
        EXPECT_EQ(numnc(), "IP000123");
        EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        EXPECT_EQ(visible("TRACON03.DBF"), 0u);
    }
}

// KL.EXE failing: the rows stay appended and the lines staged for the next transfer; the user is
// told so, and the final message is not shown.
TEST_F(Exchange, AFailingTransferLeavesTheLinesForTheNextOne) {
    placeExchange(2);
    installScript("KL.EXE", "exit 3");
    EXPECT_EQ(run(), Outcome::Exchanged);
    EXPECT_EQ(numnc(), "IP000125");
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 4u);
    EXPECT_EQ(visible("IPTRACON.DBF"), 8u);
    EXPECT_EQ(visible("TRACON03.DBF"), 0u);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text.find("Proceso Finalizado"), std::string::npos);
    EXPECT_NE(ui.messages()[0].text.find("KL.EXE"), std::string::npos) << ui.messages()[0].text;

    // The next transfer books them once.
    installStandIn("KL.EXE");
    {
        posting::PostingSession next(program);
        next.deferMessages();
        next.handOver("03", static_cast<posting::StagedSet>(posting::Staged::Tracon),
                      {"Movimiento Integrado", std::nullopt}, posting::ProgramChoice::KlOnly);
    }
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
    EXPECT_EQ(visible("TRACON03.DBF"), 8u);
}

// A console program that does not end in time: every lock is let go before the time-out is told,
// nothing is appended, and what it writes later is removed by the next run, never appended.
TEST_F(Exchange, AConsoleProgramThatHangsTimesOutWithEveryLockLetGo) {
    placeExchange(1);
    pauseStandIn(2500);
    DebtExchange exchange(program);
    exchange.flagWait = std::chrono::milliseconds(300);
    EXPECT_EQ(exchange.IMP37(), Outcome::TimedOut);
    EXPECT_EQ(texts(),
              std::vector<std::string>{shell::flagTimeoutText(
                  programDir / kExchangeFlag, exchange.flagWait, "la devolución de deuda")});
    EXPECT_EQ(numnc(), "IP000123");
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    {
        // The hold, the numbering lock and the exchange's lock are free.
        posting::SessionOptions atOnce;
        atOnce.wait = {0, std::chrono::milliseconds(1), {}};
        posting::PostingSession hold(program, atOnce);
        posting::NumberingLock numbering(data(), {0, std::chrono::milliseconds(1), {}});
        EXPECT_TRUE(numbering.held());
        auto lockFile = openLockFile();
        EXPECT_TRUE(lockFile->tryLock(0, 1, true));
    }
    // The late files arrive; the next run removes them before its console program starts.
    for (int i = 0; i < 1000 && !fs::exists(programDir / kExchangeFlag); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(programDir / kCancelaciones));
    fs::remove_all(fixture());
    ui.clear();
    EXPECT_EQ(DebtExchange(program).IMP37(), Outcome::NothingBack);
    EXPECT_FALSE(fs::exists(programDir / kCancelaciones));
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    EXPECT_EQ(numnc(), "IP000123");
    EXPECT_TRUE(ui.messages().empty());
}

}  // namespace
}  // namespace integration
