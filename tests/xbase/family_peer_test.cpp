// This engine beside another program of the family on one folder: a peer process of its own
// (family_peer_child: process-owned fcntl locks and flock(), in the family's order) holds what
// such a program holds while this process appends, writes memos and opens tables.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using tabletest::Child;
using tabletest::TempDir;
namespace fs = std::filesystem;

namespace {

struct Scheme {
    const char* name;
    bool tags;
    uint64_t tableFrom, tableLength;  // the family's table lock
};
const Scheme kSchemes[] = {{"tags", true, 0x77FFFFFF, 0x07FFFFFF},
                           {"notags", false, 0x40000001, 0x3FFFFFFD}};

fs::path makeTable(const TempDir& dir, bool tags, bool memo = false) {
    fs::path p = dir / "IPTRAIDC.DBF";
    FieldList fields{makeField("CODIGO", 'C', 10), makeField("NUM", 'N', 6)};
    if (memo) fields.push_back(makeField("NOTA", 'M', 4));
    auto t = Table::create(p, fields);
    for (int i = 1; i <= 5; ++i) t->append({Value("r" + std::to_string(i)), Value(i)});
    if (tags) createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
    return p;
}

std::string range(uint64_t from, uint64_t length) {
    return " " + std::to_string(from) + " " + std::to_string(length);
}

struct AppendWay {
    const char* name;
    std::function<uint32_t(Table&)> append;
};

const AppendWay kWays[] = {
    {"append",
     [](Table& t) {
         return t.append({Value("MINE"), Value(7)});
     }},
    {"blank",
     [](Table& t) {
         uint32_t r = t.appendBlank();
         t.put(r, 0, Value("MINE"));
         return r;
     }},
    {"transaction",
     [](Table& t) {
         Transaction txn;
         txn.add(t);
         uint32_t r = t.append({Value("MINE"), Value(7)});
         txn.commit();
         return r;
     }},
    {"blankintransaction",
     [](Table& t) {
         Transaction txn;
         txn.add(t);
         uint32_t r = t.appendBlank();
         t.put(r, 0, Value("MINE"));
         txn.commit();
         return r;
     }},
};

class FamilyAppend : public ::testing::TestWithParam<std::tuple<Scheme, AppendWay>> {};

// The peer holds its table lock, so this append waits; the peer then appends, taking the header
// byte first as the family does. Both finish, the peer's row first.
TEST_P(FamilyAppend, WaitsForAPeersTableLockWithoutHoldingWhatThePeerNeeds) {
    const auto& [scheme, way] = GetParam();
    TempDir dir;
    fs::path p = makeTable(dir, scheme.tags);
    auto t = Table::open(p);
    Child peer("family_peer_child", {});
    peer.say("lock " + p.string() + range(scheme.tableFrom, scheme.tableLength));
    ASSERT_EQ(peer.line(), "taken");

    uint32_t mine = 0;
    std::thread appender([&] { mine = way.append(*t); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer.say("append " + p.string() + " PEER");
    std::string answer = peer.line();
    peer.say("unlock " + p.string() + range(scheme.tableFrom, scheme.tableLength));
    EXPECT_EQ(peer.line(), "taken");
    appender.join();

    EXPECT_EQ(answer, "appended 6");
    EXPECT_EQ(mine, 7u);
    EXPECT_EQ(t->recordCount(), 7u);
    EXPECT_EQ(t->get(6, 0).str(), "PEER      ");
    EXPECT_EQ(t->get(7, 0).str(), "MINE      ");
}

// An append that gives up (a retry count) leaves the header byte to the peer and writes nothing.
TEST(FamilyAppend, GivingUpUnderAPeersTableLockWritesNothing) {
    for (bool txn : {false, true}) {
        SCOPED_TRACE(txn ? "in a transaction" : "alone");
        TempDir dir;
        fs::path p = makeTable(dir, true);
        auto t = Table::open(p, OpenMode::Shared, LockPolicy{.retries = 3});
        Child peer("family_peer_child", {});
        peer.say("lock " + p.string() + range(0x77FFFFFF, 0x07FFFFFF));
        ASSERT_EQ(peer.line(), "taken");
        {
            Transaction tx;
            if (txn) tx.add(*t);
            try {
                t->append({Value("MINE"), Value(7)});
                ADD_FAILURE() << "appended under the peer's table lock";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Locked) << e.what();
            }
            peer.say("append " + p.string() + " PEER");  // the header byte is free
            EXPECT_EQ(peer.line(), "appended 6");
        }
        EXPECT_EQ(t->recordCount(), 6u);
    }
}

std::string schemeWayName(const ::testing::TestParamInfo<std::tuple<Scheme, AppendWay>>& i) {
    return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
}

INSTANTIATE_TEST_SUITE_P(Ways, FamilyAppend,
                         ::testing::Combine(::testing::ValuesIn(kSchemes),
                                            ::testing::ValuesIn(kWays)),
                         schemeWayName);

// New memo blocks are handed out under byte 0 of the memo file, the family's lock: this engine
// waits for a peer that holds it and holds it against the peer, and both append memos at once
// without either getting the other's block.
TEST(FamilyMemo, NewBlocksAreTakenUnderTheFamilysMemoLock) {
    TempDir dir;
    fs::path p = makeTable(dir, false, true);
    fs::path fpt = dir / "IPTRAIDC.FPT";
    Child peer("family_peer_child", {});
    {
        auto t = Table::open(p, OpenMode::Shared, LockPolicy{.retries = 2});
        peer.say("lock " + fpt.string() + range(0, 1));
        ASSERT_EQ(peer.line(), "taken");
        EXPECT_THROW(t->put(1, 2, Value("nota")), Error);
        peer.say("unlock " + fpt.string() + range(0, 1));
        ASSERT_EQ(peer.line(), "taken");
        EXPECT_EQ(t->get(1, 2).str(), "");

        Transaction txn;  // holds the memo lock from the write to the end
        txn.add(*t);
        t->put(1, 2, Value("nota"));
        peer.say("lock " + fpt.string() + range(0, 1));
        EXPECT_EQ(peer.line(), "busy");
        txn.commit();
    }
    peer.say("lock " + fpt.string() + range(0, 1));
    EXPECT_EQ(peer.line(), "taken");
    peer.say("unlock " + fpt.string() + range(0, 1));
    EXPECT_EQ(peer.line(), "taken");

    constexpr int kEach = 300;
    auto t = Table::open(p);
    std::thread theirs([&] {
        for (int i = 0; i < kEach; ++i) {
            peer.say("memoappend " + p.string() + " P" + std::to_string(i));
            if (peer.line().rfind("appended", 0) != 0) ADD_FAILURE() << "peer append " << i;
        }
    });
    for (int i = 0; i < kEach; ++i) {
        std::string text = "E" + std::to_string(i);
        t->append({Value(text), Value(i), Value(text)});
    }
    theirs.join();
    ASSERT_EQ(t->recordCount(), 5u + 2 * kEach);
    int wrong = 0;
    for (uint32_t r = 6; r <= t->recordCount(); ++r)
        if (t->get(r, 2).str() + std::string(10 - t->get(r, 2).str().size(), ' ') !=
            t->get(r, 0).str())
            ++wrong;
    EXPECT_EQ(wrong, 0);
}

// The family marks its opens with flock(); this engine takes that mark beside its own, so an
// exclusive open on either side fails while the other side has the table open.
TEST(FamilyOpenMarks, ExclusiveUseExcludesAndIsExcludedByThePeer) {
    TempDir dir;
    fs::path p = makeTable(dir, true);
    fs::path cdx = dir / "IPTRAIDC.CDX";
    Child peer("family_peer_child", {});
    struct Theirs {
        const char* what;
        fs::path file;
        const char* how;
        OpenMode refused;
    };
    for (const Theirs& c : {Theirs{"peer shares the table", p, "sh", OpenMode::Exclusive},
                            Theirs{"peer shares the index", cdx, "sh", OpenMode::Exclusive},
                            Theirs{"peer has the table alone", p, "ex", OpenMode::Shared},
                            Theirs{"peer has the index alone", cdx, "ex", OpenMode::Shared}}) {
        SCOPED_TRACE(c.what);
        peer.say("flock " + c.file.string() + " " + c.how);
        ASSERT_EQ(peer.line(), "taken");
        try {
            Table::open(p, c.refused);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::InUse) << e.what();
            EXPECT_NE(std::string(e.what()).find("IPTRAIDC.DBF"), std::string::npos);
        }
        if (c.refused == OpenMode::Exclusive) {
            EXPECT_NO_THROW(Table::open(p, OpenMode::Shared));
        }
        peer.say("unflock " + c.file.string());
        ASSERT_EQ(peer.line(), "taken");
    }

    struct Mine {
        const char* what;
        OpenMode mode;
        std::function<void(Table&)> then;
        const char* peerSh;  // what the peer's shared mark gets
        const char* peerEx;
    };
    for (const Mine& c : {Mine{"shared", OpenMode::Shared, {}, "taken", "busy"},
                          Mine{"exclusive", OpenMode::Exclusive, {}, "busy", "busy"},
                          Mine{"exclusive, packed", OpenMode::Exclusive,
                               [](Table& t) {
                                   t.setDeleted(2, true);
                                   t.pack();
                               },
                               "busy", "busy"},
                          Mine{"exclusive, reindexed", OpenMode::Exclusive,
                               [](Table& t) { t.indexes()->reindex(); }, "busy", "busy"}}) {
        SCOPED_TRACE(c.what);
        {
            auto t = Table::open(p, c.mode);
            if (c.then) c.then(*t);
            for (const fs::path& f : {p, cdx}) {
                peer.say("flock " + f.string() + " sh");
                EXPECT_EQ(peer.line(), c.peerSh) << f;
                peer.say("unflock " + f.string());
                peer.line();
                peer.say("flock " + f.string() + " ex");
                EXPECT_EQ(peer.line(), c.peerEx) << f;
                peer.say("unflock " + f.string());
                peer.line();
            }
        }
        for (const fs::path& f : {p, cdx}) {  // closed: nothing left behind
            peer.say("flock " + f.string() + " ex");
            EXPECT_EQ(peer.line(), "taken") << f;
            peer.say("unflock " + f.string());
            peer.line();
        }
    }
}

}  // namespace
