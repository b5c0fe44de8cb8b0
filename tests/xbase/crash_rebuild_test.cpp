// Processes killed at each step of a pack, a reindex and a shared append: the next open finds the
// table and its tags whole and in step, the old ones or the new ones, never a mix.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "context_fixture.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using xbase::testing::TempFolder;
namespace fs = std::filesystem;
using Step = Transaction::Step;

namespace {

// PREDIO.DBF: 10 rows with a memo, rows 2, 5 and 9 deleted, tags on CODIGO and NOMBRE.
void makePredio(const fs::path& dir) {
    auto t = Table::create(
        dir / "PREDIO.DBF",
        {makeField("CODIGO", 'C', 6), makeField("NOMBRE", 'C', 12), makeField("NOTA", 'M')});
    IndexSet& tags = createStructuralIndex(*t);
    tags.createTag("CODIGO", "CODIGO");
    tags.createTag("NOMBRE", "NOMBRE");
    for (int i = 1; i <= 10; ++i)
        t->append({Value("C" + std::to_string(100 + i)), Value("N" + std::to_string(200 - i)),
                   Value("nota " + std::to_string(i) + std::string(size_t(i) * 30, '.'))});
    for (uint32_t r : {2u, 5u, 9u}) t->setDeleted(r, true);
}

// Runs `work` in a child process that kills itself when it reaches `step` (`index` of it);
// true when it died there.
bool killedAt(Step step, size_t index, const std::function<void()>& work) {
    pid_t child = ::fork();
    if (child == 0) {
        Transaction::setStepHook([&](Step s, size_t i) {
            if (s == step && i == index) ::raise(SIGKILL);
        });
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The table as the next user finds it: every tag sound, walked in key order over every row,
// each row's memo its own, and nothing of a rebuild left beside it.
void expectWhole(const fs::path& dir, std::vector<uint32_t> counts) {
    auto t = Table::open(dir / "PREDIO.DBF");
    uint32_t n = t->recordCount();
    EXPECT_NE(std::find(counts.begin(), counts.end(), n), counts.end()) << n;
    EXPECT_EQ(checkIndexes(*t), std::vector<std::string>{});
    ASSERT_NE(t->indexes(), nullptr);
    ASSERT_EQ(t->indexes()->tagNames().size(), 2u);
    Order* byCode = t->indexes()->tag("CODIGO");
    uint32_t walked = 0;
    std::string last;
    for (uint32_t r = byCode->first(); r; r = byCode->next(r), ++walked) {
        std::string code = t->get(r, 0).str();
        EXPECT_LT(last, code);
        last = code;
        std::string nota = t->get(r, 2).str();
        EXPECT_EQ(nota.substr(0, nota.find('.')),
                  "nota " + std::to_string(std::stoi(code.substr(1)) - 100));
    }
    EXPECT_EQ(walked, n);
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        EXPECT_FALSE(name.ends_with(".rebuild") || name.ends_with(".RBD")) << name;
    }
}

}  // namespace

TEST(CrashRebuild, APackKilledAtEachStepLeavesTheOldTableOrTheNew) {
    struct Point {
        Step step;
        size_t index;
        uint32_t rows;  // what the next open finds
    } points[] = {{Step::RebuildWritten, 0, 10},
                  {Step::RebuildRenamed, 0, 7},
                  {Step::RebuildRenamed, 1, 7},
                  {Step::RebuildRenamed, 2, 7},
                  {Step::RebuildRenamed, 3, 7}};
    for (const Point& p : points) {
        SCOPED_TRACE(std::to_string(int(p.step)) + "/" + std::to_string(p.index));
        TempFolder dir;
        makePredio(dir.path());
        ASSERT_TRUE(killedAt(p.step, p.index, [&] {
            Table::open(dir.path() / "PREDIO.DBF", OpenMode::Exclusive)->pack();
        }));
        expectWhole(dir.path(), {p.rows});
        auto t = Table::open(dir.path() / "PREDIO.DBF", OpenMode::Exclusive);
        t->pack();  // and it packs again
        EXPECT_EQ(t->recordCount(), 7u);
        EXPECT_EQ(checkIndexes(*t), std::vector<std::string>{});
    }
}

// Columns dropped and added again in one rebuild, killed at each step: the next open finds the
// old columns with their values or the new ones blank, with every row and sound tags.
TEST(CrashRebuild, ARestructureKilledAtEachStepLeavesTheOldColumnsOrTheNew) {
    const FieldList before{makeField("CODIGO", 'C', 6), makeField("NOMBRE", 'C', 12),
                           makeField("NOTA", 'M', 4), makeField("VIEJO", 'C', 4)};
    const FieldList after{makeField("CODIGO", 'C', 6), makeField("NOMBRE", 'C', 12),
                          makeField("NOTA", 'M', 4), makeField("VIEJO", 'C', 40),
                          makeField("NUEVO", 'N', 3)};
    for (auto [step, index, renamed] : {std::tuple{Step::RebuildWritten, size_t(0), false},
                                        std::tuple{Step::RebuildRenamed, size_t(0), true},
                                        std::tuple{Step::RebuildRenamed, size_t(1), true},
                                        std::tuple{Step::RebuildRenamed, size_t(2), true}}) {
        SCOPED_TRACE(std::to_string(int(step)) + "/" + std::to_string(index));
        TempFolder dir;
        makePredio(dir.path());
        {
            auto t = Table::open(dir.path() / "PREDIO.DBF", OpenMode::Exclusive);
            t->addFields({makeField("VIEJO", 'C', 4)});
            for (uint32_t r = 1; r <= 10; ++r) t->put(r, 3, Value("v" + std::to_string(r)));
        }
        ASSERT_TRUE(killedAt(step, index, [&] {
            Table::open(dir.path() / "PREDIO.DBF", OpenMode::Exclusive)
                ->restructure({"VIEJO"}, {makeField("VIEJO", 'C', 40), makeField("NUEVO", 'N', 3)});
        }));
        expectWhole(dir.path(), {10});
        auto t = Table::open(dir.path() / "PREDIO.DBF");
        EXPECT_EQ(t->fields(), renamed ? after : before);
        for (uint32_t r = 1; r <= 10; ++r)
            EXPECT_EQ(t->get(r, 3).str(), renamed
                                              ? std::string(40, ' ')
                                              : "v" + std::to_string(r) + (r < 10 ? "  " : " "));
    }
}

TEST(CrashRebuild, AReindexKilledAtEachStepLeavesASoundIndex) {
    for (auto [step, index] :
         {std::pair{Step::RebuildWritten, size_t(0)}, std::pair{Step::RebuildRenamed, size_t(1)}}) {
        TempFolder dir;
        makePredio(dir.path());
        ASSERT_TRUE(killedAt(step, index, [&] {
            Table::open(dir.path() / "PREDIO.DBF", OpenMode::Exclusive)->indexes()->reindex();
        }));
        expectWhole(dir.path(), {10});
    }
}

TEST(CrashRebuild, ASharedAppendKilledAtEachStepCountsNoRowWithoutItsKeys) {
    for (Step step : {Step::AppendRowWritten, Step::AppendKeysWritten}) {
        SCOPED_TRACE(int(step));
        TempFolder dir;
        makePredio(dir.path());
        ASSERT_TRUE(killedAt(step, 11, [&] {
            Table::open(dir.path() / "PREDIO.DBF")
                ->append({Value("C111"), Value("N189"), Value("nota 11")});
        }));
        expectWhole(dir.path(), {10});
        {
            // The next writer appends over what the dead one left.
            auto t = Table::open(dir.path() / "PREDIO.DBF");
            EXPECT_EQ(t->append({Value("C112"), Value("N188"), Value("nota 12")}), 11u);
        }
        expectWhole(dir.path(), {11});
    }
}

// What a killed rebuild or commit left beside the tables goes at the next open of any user, in
// shared use too: rebuild files no process marks, and temporaries that stayed empty.
TEST(CrashRebuild, LeftoversGoAtTheNextSharedOpen) {
    TempFolder dir;
    makePredio(dir.path());
    fs::copy_file(dir.path() / "PREDIO.DBF", dir.path() / "PREDIO.DBF.rebuild");
    fs::copy_file(dir.path() / "PREDIO.CDX", dir.path() / "PREDIO.CDX.rebuild");
    fs::path temp = dir.path() / "~IPTX77-0123456789abcdef.TMP";
    { std::ofstream(temp.string()); }
    fs::last_write_time(temp, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    expectWhole(dir.path(), {10});
    EXPECT_FALSE(fs::exists(temp));
}

// A writer killed inside a tag's commit leaves its change counter odd: readers go on under the
// index lock, and the next writer leaves it even again.
TEST(CrashRebuild, ADeadWritersOddCounterIsMendedByTheNextWriter) {
    TempFolder dir;
    makePredio(dir.path());
    fs::path cdx = dir.path() / "PREDIO.CDX";
    auto counter = [&] {
        std::ifstream in(cdx, std::ios::binary);
        in.seekg(1536 + 8);  // the first tag's header, its counter big-endian
        unsigned char b[4];
        in.read(reinterpret_cast<char*>(b), 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    };
    {
        std::fstream io(cdx, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(1536 + 8);
        uint32_t odd = (counter() | 1) + 2;
        char b[4] = {char(odd >> 24), char(odd >> 16), char(odd >> 8), char(odd)};
        io.write(b, 4);
    }
    ASSERT_EQ(counter() & 1, 1u);
    auto t = Table::open(dir.path() / "PREDIO.DBF");
    expectWhole(dir.path(), {10});
    t->append({Value("C111"), Value("N189"), Value("nota 11")});
    EXPECT_EQ(counter() & 1, 0u);
    expectWhole(dir.path(), {11});
}
