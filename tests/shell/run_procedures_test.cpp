// The run's prefix and working tables.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <set>

#include "shell/funciones.h"
#include "shell_support.h"
#include "xbase/table.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testing::FolderFixture;

class RunProcedures : public FolderFixture {};

TEST_F(RunProcedures, PrefixesStartAtAaOnANewFolderAndComeRoundAfterZz) {
    EXPECT_EQ(SIGPREFIJO(program), "AA");
    EXPECT_TRUE(fs::exists(data() / "KVTMPREF.DBF"));
    EXPECT_EQ(SIGPREFIJO(program), "AB");
    {
        auto t = xbase::Table::open(data() / "KVTMPREF.DBF");
        EXPECT_EQ(t->recordCount(), 1u);
        t->put(1, 0, xbase::Value(675));
    }
    EXPECT_EQ(SIGPREFIJO(program), "ZZ");
    EXPECT_EQ(SIGPREFIJO(program), "AA");
    EXPECT_EQ(prefixAt(27), "BA");
}

TEST_F(RunProcedures, AMissingPrefixTemplateIsNamed) {
    fs::remove(programDir / "KVTMPREF.ORG");
    try {
        SIGPREFIJO(program);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((programDir / "KVTMPREF.ORG").string()),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(data() / "KVTMPREF.DBF"));
}

TEST_F(RunProcedures, WorkingTableNamesCountFromThePrefix) {
    program.set("g_prefusua", std::string("AB"));
    program.set("g_mattempo", std::string());
    std::vector<std::string> names;
    for (int i = 0; i < 1001; ++i) names.push_back(Arctemp(program));
    EXPECT_EQ(names[0], "AB000001");
    EXPECT_EQ(names[1], "AB000002");
    EXPECT_EQ(names[2], "AB000003");
    EXPECT_EQ(names[9], "AB0000010");
    EXPECT_EQ(names[1000], "AB000001001");
    EXPECT_EQ(program.text("g_mattempo"), "AB000001001");
    EXPECT_EQ(Arctemp(program, "TXT"), "AB000001002.TXT");
    EXPECT_EQ(program.yz.back(), "AB000001002");
}

TEST_F(RunProcedures, BorratempoDeletesTheRunsTablesOnly) {
    program.set("g_prefusua", std::string("AB"));
    program.set("g_mattempo", std::string());
    BORRATEMPO(program);  // nothing handed out: nothing to do
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(Arctemp(program));
    for (const auto& n : names)
        for (const char* ext : {".DBF", ".BAK", ".CDX"}) std::ofstream(data() / (n + ext)) << "x";
    std::ofstream(data() / "AB000004.DBF") << "x";  // another run's, under a like name
    std::ofstream(data() / "IPMAE.DBF") << "x";
    BORRATEMPO(program);
    for (const auto& n : names)
        for (const char* ext : {".DBF", ".BAK", ".CDX"})
            EXPECT_FALSE(fs::exists(data() / (n + ext))) << n << ext;
    EXPECT_TRUE(fs::exists(data() / "AB000004.DBF"));
    EXPECT_TRUE(fs::exists(data() / "IPMAE.DBF"));
}

TEST_F(RunProcedures, TwoProcessesTakingPrefixesAtOnceGetDifferentOnes) {
    SIGPREFIJO(program);  // the table exists before the race
    auto run = [&] {
        std::string cmd =
            std::string(IP_TEST_BINARY_DIR) + "/prefix_child " + programDir.string() + " VIG15 300";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[64];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        if (p) pclose(p);
        return out;
    };
    auto a = std::async(std::launch::async, run);
    auto b = std::async(std::launch::async, run);
    std::string all = a.get() + b.get();
    std::set<std::string> seen;
    size_t count = 0;
    for (size_t pos = 0; pos < all.size(); pos += 3, ++count) seen.insert(all.substr(pos, 2));
    EXPECT_EQ(count, 600u);
    EXPECT_EQ(seen.size(), 600u);
    EXPECT_EQ(SIGPREFIJO(program), prefixAt(602));
}

}  // namespace
}  // namespace shell

#include "xbase/context.h"

namespace shell {
namespace {

TEST_F(RunProcedures, DbcierraClosesOneTableAndReturnsToTheCurrentOne) {
    for (const char* t : {"A", "B", "C"})
        xbase::Table::create(data() / (std::string(t) + ".DBF"), {xbase::makeField("x", 'C', 1)});
    struct Case {
        xbase::Value arg;
        std::vector<std::string> open;
        std::string current;
    } cases[] = {
        {xbase::Value("B"), {"A", "C"}, "C"},  // another table: C stays current
        {xbase::Value("C"), {"A", "B"}, ""},   // the current one: nothing is selected
        {xbase::Value(1), {"B", "C"}, "C"},    // by work area
        {xbase::Value("Z"), {"A", "B", "C"}, "C"},
    };
    for (const auto& c : cases) {
        xbase::TableContext ctx(data());
        ctx.use("A");
        ctx.use("B");
        ctx.use("C");
        EXPECT_TRUE(DBCIERRA(ctx, c.arg));
        EXPECT_EQ(ctx.aliases(), c.open);
        EXPECT_EQ(ctx.currentAlias(), c.current);
    }
}

}  // namespace
}  // namespace shell
