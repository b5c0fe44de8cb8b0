// The rebuild of the ledger's twelve interest and previous-year budget-code columns: afterwards
// they stand last in their order, empty on every row, whatever the ledger had of them, and
// nothing else changed; refused while the ledger is open elsewhere; killed at any moment it
// leaves the ledger whole with its old columns or its new ones.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "integration/budget_update.h"
#include "integration_support.h"
#include "templates/table_access.h"
#include "xbase/codepage.h"
#include "xbase/index/structural.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using xbase::FieldList;
using xbase::Table;
using xbase::Value;

bool twelve(const std::string& name) {
    return std::find(kBudgetColumns.begin(), kBudgetColumns.end(), name) != kBudgetColumns.end();
}

class BudgetColumns : public testing::IntegrationFolder {
  protected:
    fs::path ledgerPath() const { return data() / "IPTRAIDC.DBF"; }

    // `rows` rows with their own code, amount and concept, every budget code "old"; the
    // ledger first without the columns of `lacking`; every seventh row deleted.
    void fill(uint32_t rows, const std::vector<std::string>& lacking = {}) {
        auto t = Table::open(ledgerPath(), xbase::OpenMode::Exclusive);
        if (!lacking.empty()) t->dropFields(lacking);
        std::vector<int> codes;
        for (int i = 0; i < t->fieldCount(); ++i) {
            const std::string n = xbase::lowerText(t->fields()[size_t(i)].name);
            if (n.starts_with("cod_pr") || twelve(n)) codes.push_back(i);
        }
        const int codigo = t->fieldIndex("codigo"), monto = t->fieldIndex("monto"),
                  codcon = t->fieldIndex("codcon"), prdopago = t->fieldIndex("prdopago");
        for (uint32_t i = 1; i <= rows; ++i) {
            const uint32_t r = t->appendBlank();
            t->put(r, codigo, Value("1305" + std::to_string(i)));
            t->put(r, monto, Value(i * 10.25));
            t->put(r, codcon, Value(i % 2 ? "IMPRE" : "SOBRE"));
            t->put(r, prdopago, Value(double(2010 + i % 7)));
            for (int c : codes) t->put(r, c, Value("old"));
            if (i % 7 == 0) t->setDeleted(r, true);
        }
    }

    // What the rebuild must keep: the other columns with their places among themselves, and
    // each row's deleted mark with the bytes of those columns.
    struct Kept {
        FieldList others;
        std::vector<std::string> rows;
        friend bool operator==(const Kept&, const Kept&) = default;
    };
    Kept kept(Table& t) {
        Kept k;
        std::vector<int> at;
        for (int i = 0; i < t.fieldCount(); ++i)
            if (!twelve(xbase::lowerText(t.fields()[size_t(i)].name))) {
                k.others.push_back(t.fields()[size_t(i)]);
                at.push_back(i);
            }
        t.scan([&](const xbase::RecordRef& r) {
            std::string row(1, r.deleted() ? '*' : ' ');
            for (int i : at) row += r.raw(i);
            k.rows.push_back(std::move(row));
            return true;
        });
        return k;
    }
    // The twelve columns as they stand: their names in order, and whether every row holds
    // `value` in each.
    std::vector<std::string> columns(Table& t) {
        std::vector<std::string> out;
        for (const auto& f : t.fields())
            if (twelve(xbase::lowerText(f.name)))
                out.push_back(xbase::lowerText(f.name) + " " + f.type + std::to_string(f.width));
        return out;
    }
    bool everyRowHolds(Table& t, const std::string& value) {
        std::vector<int> at;
        for (int i = 0; i < t.fieldCount(); ++i)
            if (twelve(xbase::lowerText(t.fields()[size_t(i)].name))) at.push_back(i);
        bool all = true;
        t.scan([&](const xbase::RecordRef& r) {
            for (int i : at) all = all && templates::trimmed(r.text(i)) == value;
            return all;
        });
        return all;
    }
    static std::vector<std::string> rebuilt() {
        std::vector<std::string> out;
        for (const auto& n : kBudgetColumns) out.push_back(n + " C40");
        return out;
    }
};

TEST_F(BudgetColumns, TheTwelveStandLastInTheirOrderEmptyAndNothingElseChanges) {
    const std::vector<std::string> none, some = {"in_prcoc", "an_prdo", "an_prcoc"};
    for (const auto* lacking : {&none, &some, &kBudgetColumns}) {
        SCOPED_TRACE(std::to_string(lacking->size()) + " lacking");
        Table::removeFiles(ledgerPath());
        Table::copyFiles(programDir / "IPTRAIDC.ORG", ledgerPath());
        fill(30, *lacking);
        Kept before;
        {
            auto t = Table::open(ledgerPath(), xbase::OpenMode::ReadOnly);
            before = kept(*t);
            EXPECT_EQ(columns(*t).size(), 12 - lacking->size());
        }
        ui.clear();
        ASSERT_TRUE(COMPACTAR(program));

        const desk::Message expected[] = {
            {"La Estructura de la Base de Datos ha Cambiado \nEl Programa procederá a Crear los "
             "nuevos Campos\nEste Proceso durará algunos segundos ...Espere Porfavor",
             std::nullopt, desk::Icon::Exclamation},
            {"Revisar los Códigos Presupuestales de Vigencia Actual, Anterior e Intereses\n"
             "                En Devodu--->Edición de Tablas--->TABCO\n"
             "           Para una Correcta Integración con Presupuesto",
             desk::kTitle, desk::Icon::Exclamation}};
        const auto said = ui.messages();
        ASSERT_EQ(said.size(), std::size(expected));
        for (size_t i = 0; i < said.size(); ++i) {
            EXPECT_EQ(said[i].text, expected[i].text);
            EXPECT_EQ(said[i].title, expected[i].title);
            EXPECT_EQ(said[i].icon, expected[i].icon);
        }

        // The ledger is closed: exclusive use is free again.
        auto t = Table::open(ledgerPath(), xbase::OpenMode::Exclusive);
        EXPECT_EQ(kept(*t), before);
        EXPECT_EQ(columns(*t), rebuilt());
        const std::string last = xbase::lowerText(t->fields().back().name);
        EXPECT_EQ(last, "an_prcoc");
        EXPECT_TRUE(everyRowHolds(*t, ""));
        EXPECT_EQ(xbase::checkIndexes(*t), std::vector<std::string>{});
    }
}

TEST_F(BudgetColumns, RefusedWhileTheLedgerIsOpenElsewhere) {
    fill(10);
    const std::string dbf = bytes(ledgerPath()), cdx = bytes(data() / "IPTRAIDC.CDX");
    {
        auto held = Table::open(ledgerPath());
        EXPECT_FALSE(COMPACTAR(program));
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
        EXPECT_NE(ui.lastMessage().text.find("IPTRAIDC"), std::string::npos);
        for (const auto& m : ui.messages()) EXPECT_EQ(m.text.find("Revisar"), std::string::npos);
    }
    EXPECT_EQ(bytes(ledgerPath()), dbf);
    EXPECT_EQ(bytes(data() / "IPTRAIDC.CDX"), cdx);
    EXPECT_TRUE(COMPACTAR(program));
}

// The rebuild in a second process killed at random: half at a random moment of its run, half at
// a random step of its renames. Each time the next open finds every row with the old columns
// and their values or the new ones empty, its tags sound, nothing of the rebuild beside it; and
// a run after it completes the rebuild.
TEST_F(BudgetColumns, KilledAtRandomTheLedgerIsWholeWithTheOldColumnsOrTheNew) {
    // A ledger that lacks three of the columns: the old structure and the new one differ.
    const uint32_t rows = 10000;
    fill(rows, {"in_prdoc", "an_prd", "an_prcoc"});
    const fs::path pristine = root / "pristine";
    fs::copy(data(), pristine, fs::copy_options::recursive);
    Kept before;
    std::vector<std::string> oldColumns;
    {
        auto t = Table::open(ledgerPath(), xbase::OpenMode::ReadOnly);
        before = kept(*t);
        oldColumns = columns(*t);
    }
    ASSERT_EQ(oldColumns.size(), 9u);
    auto restore = [&] {
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
    };
    auto spawn = [&](const std::string& killStep) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (!killStep.empty()) ::setenv("IP_KILL_STEP", killStep.c_str(), 1);
            const std::string exe = std::string(IP_TEST_BINARY_DIR) + "/integration_child";
            const std::string folder = programDir.string();
            int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2);
            ::execl(exe.c_str(), exe.c_str(), "compactar", folder.c_str(), "VIG15",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    auto wait = [](pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    };
    // One whole run, timed, gives the span the kills fall in.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(wait(spawn("")), 0);
    const long span = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    const char* steps[] = {"RebuildWritten", "RebuildRenamed:0", "RebuildRenamed:1",
                           "RebuildRenamed:2"};
    std::mt19937 random(46);
    std::uniform_int_distribution<long> at(0, span);
    std::uniform_int_distribution<size_t> step(0, std::size(steps) - 1);
    int asBefore = 0, asAfter = 0;
    for (int trial = 0; trial < 20; ++trial) {
        restore();
        const bool byTime = trial % 2 == 0;
        const long us = byTime ? at(random) : 0;
        const std::string killStep = byTime ? "" : steps[step(random)];
        const pid_t pid = spawn(killStep);
        if (byTime) {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            ::kill(pid, SIGKILL);
        }
        wait(pid);
        SCOPED_TRACE(
            "trial " + std::to_string(trial) +
            (byTime ? ", killed after " + std::to_string(us) + " us of " + std::to_string(span)
                    : ", killed at " + killStep));
        {
            auto t = Table::open(ledgerPath());
            EXPECT_EQ(t->recordCount(), rows);
            EXPECT_EQ(kept(*t), before);
            const auto now = columns(*t);
            const bool renamed = now == rebuilt();
            EXPECT_TRUE(renamed || now == oldColumns);
            EXPECT_TRUE(everyRowHolds(*t, renamed ? "" : "old"));
            EXPECT_EQ(xbase::checkIndexes(*t), std::vector<std::string>{});
            (renamed ? asAfter : asBefore) += 1;
        }
        // A kill between creating the file beside the table and marking it leaves it empty; the
        // engine keeps such a young empty file (it may be another rebuild starting) and sweeps
        // it once it is old. Anything with content is a leftover.
        for (const auto& e : fs::directory_iterator(data())) {
            const std::string name = e.path().filename().string();
            const bool youngEmpty = name.ends_with(".rebuild") && fs::file_size(e.path()) == 0;
            EXPECT_FALSE((name.ends_with(".rebuild") && !youngEmpty) || name.starts_with("~IPTX"))
                << name;
        }
        EXPECT_EQ(wait(spawn("")), 0);
        auto t = Table::open(ledgerPath());
        EXPECT_EQ(kept(*t), before);
        EXPECT_EQ(columns(*t), rebuilt());
        EXPECT_TRUE(everyRowHolds(*t, ""));
    }
    std::printf("kills: %d left the old columns, %d the new\n", asBefore, asAfter);
    EXPECT_GT(asBefore, 0);
    EXPECT_GT(asAfter, 0);
}

}  // namespace
}  // namespace integration
