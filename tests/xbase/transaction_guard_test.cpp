// Recovery trusts a journal only as far as the engine's own files in the data folders: a journal
// planted on the shared drive cannot make it overwrite anything else.

#include <gtest/gtest.h>

#include "transaction_support.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/transaction.h"

using namespace xbase;
using namespace txntest;

namespace {

void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A complete journal that restores `image` at offset 0 of each named file, sized to the image.
std::string journalNaming(const std::vector<std::string>& names, const std::string& image) {
    std::string j = "IPTXJRN1";
    putLe(j, names.size(), 4);
    for (const auto& n : names) {
        putLe(j, n.size(), 4);
        j += n;
        putLe(j, image.size(), 8);  // original size
        putLe(j, 1, 8);             // one before-image
        putLe(j, 0, 8);
        putLe(j, image.size(), 8);
        j += image;
    }
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : j) h = (h ^ c) * 1099511628211ull;
    putLe(j, h, 8);
    return j + "COMPLETE";
}

}  // namespace

TEST(TransactionGuard, RecoveryUndoesOnlyTheEnginesFilesInsideTheDataTree) {
    struct Case {
        const char* name;
        std::vector<std::string> targets;  // relative to the data folder
        bool undone;
    } cases[] = {
        {"a table of the folder", {"IPMAE.DBF"}, true},
        {"a month file of a sibling folder",
         {"../VIG16/TRACON01.DBF", "../VIG16/KVTRACON.01"},
         true},
        {"outside the program folder", {"IPMAE.DBF", "../../fuera/IPMAE.DBF"}, false},
        {"a program beside the data folders", {"IPMAE.DBF", "../KVCONSE.EXE"}, false},
        {"a settings file", {"IPAMPAUX.MEM"}, false},
        {"an absolute path", {"/tmp/IPMAE.DBF"}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::path data = dir.path / "prog" / "VIG15";
        for (const auto& t : c.targets) {
            fs::path p = t.front() == '/' ? dir.path / "abs" / "IPMAE.DBF" : data / t;
            spit(p, "now");
        }
        std::vector<std::string> targets = c.targets;
        if (targets.back().front() == '/')
            targets.back() = (dir.path / "abs" / "IPMAE.DBF").string();
        spit(data / "~IPTX1-prueba.JRN", journalNaming(targets, "OLD!"));
        recoverJournals(data);
        for (const auto& t : c.targets) {
            fs::path p = t.front() == '/' ? dir.path / "abs" / "IPMAE.DBF" : data / t;
            EXPECT_EQ(slurp(p), c.undone ? "OLD!" : "now") << c.name << ": " << t;
        }
        EXPECT_EQ(journals(data).empty(), c.undone) << c.name;
    }
}

TEST(TransactionGuard, ACommitRecoveryCouldNotUndoIsRefused) {
    TempDir dir;
    for (const char* name : {"KVCONSE.EXE", "IPAMPAUX.MEM"}) {
        fs::path p = dir.path / "VIG15" / name;
        spit(p, "before");
        auto f = File::open(p, File::Mode::ReadWrite);
        Transaction txn;
        txn.add(*f);
        f->write(0, "after!", 6);
        EXPECT_THROW(txn.commit(), Error) << name;
        f.reset();
        EXPECT_EQ(slurp(p), "before") << name;
        EXPECT_TRUE(journals(dir.path / "VIG15").empty()) << name;
    }
}
