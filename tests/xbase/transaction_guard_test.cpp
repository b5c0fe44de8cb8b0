// Recovery trusts a journal only as far as the engine's own files in the data folders: a journal
// planted on the shared drive cannot make it overwrite anything else.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>

#include "transaction_support.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using namespace txntest;

namespace {

// A complete journal that restores `image` at offset 0 of each named file, sized to the image.
std::string journalNaming(const std::vector<std::string>& names, const std::string& image) {
    // Layout the edits in `rehashed` count on: magic in bytes 0-7, file count in 8-11, first
    // name's length in 12-15, then the name. The image is the last thing in each entry, so with
    // one file the body ends with the 8-byte image length followed by the image itself.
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
    // The closing adds 16 bytes after the body, the same 16 that `rehashed` cuts off again.
    return closedFirstVersion(j);
}

}  // namespace

// Each target starts as "now" and the journal's image is "OLD!", one byte longer, so an undo shows
// in both content and size. In the mixed cases the permitted IPMAE.DBF comes first and must still
// read "now": one refused name refuses the whole journal, including entries listed before it.
TEST(TransactionGuard, RecoveryUndoesOnlyTheEnginesFilesInsideTheDataTree) {
    struct Case {
        const char* name;
        std::vector<std::string> targets;  // relative to the data folder
        bool undone;
    } cases[] = {
        {"a table of the folder", {"IPMAE.DBF"}, true},
        {"a month file of a sibling folder whose marker points back",
         {"../VIG16/TRACON01.DBF", "../VIG16/KVTRACON.01"},
         true},
        {"a sibling folder without a marker", {"IPMAE.DBF", "../VIG17/IPMAE.DBF"}, false},
        {"outside the program folder", {"IPMAE.DBF", "../../fuera/IPMAE.DBF"}, false},
        {"a program beside the data folders", {"IPMAE.DBF", "../KVCONSE.EXE"}, false},
        {"a settings file", {"IPAMPAUX.MEM"}, false},
        {"an absolute path", {"/tmp/IPMAE.DBF"}, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::path data = dir.path / "prog" / "VIG15";
        for (const auto& t : c.targets) {
            // The absolute target is redirected into the test's own folder, so the real
            // /tmp/IPMAE.DBF is never written or read.
            fs::path p = t.front() == '/' ? dir.path / "abs" / "IPMAE.DBF" : data / t;
            spit(p, "now");
        }
        std::vector<std::string> targets = c.targets;
        // Only the last target is looked at, which is enough because the absolute case has a
        // single one. The journal must carry the real absolute path of the file created above, or
        // nothing would be there to overwrite.
        if (targets.back().front() == '/')
            targets.back() = (dir.path / "abs" / "IPMAE.DBF").string();
        spit(data / "~IPTX1-prueba.JRN", journalNaming(targets, "OLD!"));
        // VIG16 exists here only if a target was written into it. Its marker holds the journal's
        // path relative to VIG16, which is the consent the VIG17 case lacks.
        if (c.undone && fs::exists(dir.path / "prog" / "VIG16"))
            spit(dir.path / "prog" / "VIG16" / "~IPTX1-prueba.REF", "../VIG15/~IPTX1-prueba.JRN");
        recoverJournals(data);
        for (const auto& t : c.targets) {
            fs::path p = t.front() == '/' ? dir.path / "abs" / "IPMAE.DBF" : data / t;
            EXPECT_EQ(slurp(p), c.undone ? "OLD!" : "now") << c.name << ": " << t;
        }
        // One that is not undone is set aside, for no later open to meet again.
        EXPECT_FALSE(fs::exists(data / "~IPTX1-prueba.JRN")) << c.name;
        // Checked in both directions: an undone journal leaves no renamed copy, and a refused one
        // must leave exactly that name.
        EXPECT_EQ(fs::exists(data / "~IPTX1-prueba.JRN.UNUSABLE"), !c.undone) << c.name;
    }
}

// The commit side of the same rule: a file recovery would refuse to restore must not be committed,
// since a crash halfway could not be undone. "after!" is as long as "before", so only comparing
// the bytes can reveal a write that got through.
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

namespace {

// The same journal with its hash made again after `edit` changed its body.
std::string rehashed(std::string j, const std::function<void(std::string&)>& edit) {
    // Drops the old closing so that `edit` sees the body alone; positions counted from its end
    // then start at the last image byte. Closing it again makes the checksum match, so the journal
    // has to be refused for what it says and not as torn.
    j.resize(j.size() - 16);
    edit(j);
    return closedFirstVersion(j);
}

}  // namespace

// Files planted in a data folder under the names recovery looks at: every open still works, no
// file outside the folder, in the folder beside it or in the folder itself is changed, and what
// was planted is set aside (renamed) with a notice naming it.
TEST(TransactionGuard, PlantedFilesChangeNothingAndAreSetAside) {
    struct Case {
        const char* name;
        const char* planted;  // the file name recovery meets
        std::function<void(const fs::path& data, const fs::path& outside)> plant;
    };
    const std::vector<Case> cases = {
        {"a link by a journal's name", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path& out) {
             fs::create_symlink(out / "X.DBF", data / "~IPTX9-a.JRN");
         }},
        {"a link by a marker's name", "~IPTX9-a.REF",
         [](const fs::path& data, const fs::path& out) {
             fs::create_symlink(out / "X.DBF", data / "~IPTX9-a.REF");
         }},
        {"a second name of a file outside", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path& out) {
             // Unlike a symbolic link, a hard link looks like a regular file to a type check; what
             // sets it apart is a link count above one.
             fs::create_hard_link(out / "X.DBF", data / "~IPTX9-a.JRN");
         }},
        {"a journal through a linked folder", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path& out) {
             // The name stays inside the data folder as spelled, but resolves to X.DBF outside it.
             fs::create_directory_symlink(out, data / "ARCHIVO");
             spit(data / "~IPTX9-a.JRN", journalNaming({"ARCHIVO/X.DBF"}, "OLD!"));
         }},
        {"a journal naming a linked table", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path& out) {
             // Here the last part of the path is the link, where the case above has it in a folder
             // on the way.
             fs::create_symlink(out / "X.DBF", data / "LINK.DBF");
             spit(data / "~IPTX9-a.JRN", journalNaming({"LINK.DBF"}, "OLD!"));
         }},
        {"a journal naming the table beside", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path&) {
             // An empty image gives an original size of 0, so applying this journal would cut the
             // neighbour's table to nothing. No marker is planted in VIG16.
             spit(data / "~IPTX9-a.JRN", journalNaming({"../VIG16/IPMAE.DBF"}, ""));
         }},
        {"a complete journal with a short entry", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path&) {
             std::string j = rehashed(journalNaming({"IPMAE.DBF"}, "OLD!"), [](std::string& b) {
                 // The body ends with 8 length bytes and the 4 of "OLD!", so size - 12 is the
                 // length's lowest byte, changed from 4 to 100.
                 b[b.size() - 12] = 100;  // the image claims 100 bytes where 4 follow
             });
             spit(data / "~IPTX9-a.JRN", j);
         }},
        {"a journal whose path is 4 GB long", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path&) {
             std::string j = rehashed(journalNaming({"IPMAE.DBF"}, "OLD!"), [](std::string& b) {
                 // The name's length becomes 4294967295, far past the end of the journal; it has
                 // to be checked against the bytes left before anything is allocated or read.
                 b[12] = b[13] = b[14] = b[15] = static_cast<char>(0xFF);
             });
             spit(data / "~IPTX9-a.JRN", j);
         }},
        {"a sparse file of 8 GB by a journal's name", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path&) {
             fs::path j = data / "~IPTX9-a.JRN";
             spit(j, "IPTXJRN1");
             fs::resize_file(j, uint64_t(8) << 30);
             std::fstream io(j, std::ios::binary | std::ios::in | std::ios::out);
             // Only the first and last 8 bytes are written, so the file takes almost no disk space
             // while its size is 8589934592. Reading it whole into memory is what the open must
             // avoid.
             io.seekp((int64_t(8) << 30) - 8);
             io << "COMPLETE";
         }},
        {"a FIFO by a journal's name", "~IPTX9-a.JRN",
         [](const fs::path& data, const fs::path&) {
             // A plain blocking open of a FIFO for reading waits until a writer comes, and none
             // ever does here, so recovery must find out the file's type without hanging.
             ASSERT_EQ(::mkfifo((data / "~IPTX9-a.JRN").c_str(), 0666), 0);
         }},
        {"a rebuilt table nobody recorded", "IPMAE.DBF.ready",
         [](const fs::path& data, const fs::path& out) {
             // A valid table byte for byte, so its content gives no reason to refuse it; only the
             // absence of a rename record does. Had it replaced IPMAE.DBF, the row read below
             // would be "fuera " and not "VIG15 ".
             fs::copy_file(out / "X.DBF", data / "IPMAE.DBF.ready");
         }},
        {"a link by a rebuilt table's name", "IPMAE.DBF.ready",
         [](const fs::path& data, const fs::path& out) {
             fs::create_symlink(out / "X.DBF", data / "IPMAE.DBF.ready");
         }},
        {"a rename record naming a planted copy", "~IPTX9-a.RBD",
         [](const fs::path& data, const fs::path& out) {
             fs::copy_file(out / "X.DBF", data / "IPMAE.DBF.rebuild");
             std::string r = "IPTXRBD1";
             putLe(r, 1, 4);
             for (std::string n : {"IPMAE.DBF.rebuild", "IPMAE.DBF"}) {
                 putLe(r, n.size(), 4);
                 r += n;
             }
             putLe(r, 12345, 8);  // not the size of the file there
             spit(data / "~IPTX9-a.RBD", closedFirstVersion(r));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path data = dir.path / "prog" / "VIG15", beside = dir.path / "prog" / "VIG16";
        fs::path outside = dir.path / "fuera";
        for (const fs::path& folder : {data, beside, outside}) {
            fs::create_directories(folder);
            auto t = Table::create(folder / (folder == outside ? "X.DBF" : "IPMAE.DBF"),
                                   {makeField("CODPRE", 'C', 6)});
            // Each table's only row holds its own folder's name, so a table put in another's place
            // is recognised by its content.
            t->append({Value(folder.filename().string())});
        }
        std::map<fs::path, std::string> before;
        for (const fs::path& p : {data / "IPMAE.DBF", beside / "IPMAE.DBF", outside / "X.DBF"})
            before[p] = slurp(p);
        c.plant(data, outside);

        std::vector<std::string> notices;
        setRecoveryNotice([&](const std::string& text) { notices.push_back(text); });
        std::unique_ptr<Table> t;
        EXPECT_NO_THROW(t = Table::open(data / "IPMAE.DBF"));
        // The callback refers to the local `notices`, so it must be removed before that goes out
        // of scope.
        setRecoveryNotice({});
        if (t) {
            EXPECT_EQ(t->get(1, 0), Value("VIG15 "));
        }
        t.reset();
        for (const auto& [p, bytes] : before) EXPECT_EQ(slurp(p), bytes) << p;
        std::error_code ec;
        // symlink_status looks at the name itself; following a planted link would report on X.DBF
        // instead.
        EXPECT_EQ(fs::symlink_status(data / c.planted, ec).type(), fs::file_type::not_found);
        bool told = false;
        for (const auto& n : notices) told = told || n.find(c.planted) != std::string::npos;
        EXPECT_TRUE(told) << (notices.empty() ? "no notice" : notices.front());
        EXPECT_NO_THROW(Table::open(data / "IPMAE.DBF"));  // and stays out of the way
    }
}

// Another workstation deletes its finished journal (or record, or marker) just after this one
// found and opened it: a finished commit, so nothing is set aside and nobody is told.
TEST(TransactionGuard, AJournalThatVanishesWhileRecoveryOpensItIsAFinishedCommit) {
    for (const char* name : {"~IPTX999999-1.JRN", "~IPTX999999-1.RBD", "~IPTX999999-1.REF"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        {
            auto t = Table::create(dir.path / "IPMAE.DBF", {makeField("CODPRE", 'C', 6)});
            t->append({Value("VIG15")});
        }
        std::string before = slurp(dir.path / "IPMAE.DBF");
        fs::path planted = dir.path / name;
        // The journal is complete and names the real table, so applying it would leave 40 bytes of
        // 'x' there.
        spit(planted, journalNaming({"IPMAE.DBF"}, std::string(40, 'x')));
        int unlinked = 0;
        // Deletes the file between its opening and its use. On POSIX the open handle can still
        // read the deleted file, so readable content alone does not prove that the journal still
        // counts. The exists() test keeps later openings from counting again.
        Transaction::setStepHook([&](Transaction::Step step, size_t) {
            if (step == Transaction::Step::RegularFileOpened && fs::exists(planted)) {
                fs::remove(planted);
                ++unlinked;
            }
        });
        std::vector<std::string> notices;
        setRecoveryNotice([&](const std::string& text) { notices.push_back(text); });
        EXPECT_NO_THROW(recoverJournals(dir.path));
        setRecoveryNotice({});
        Transaction::setStepHook({});
        // Without this the test could pass with the hook never having met the planted file.
        EXPECT_EQ(unlinked, 1);
        EXPECT_TRUE(notices.empty()) << notices.front();
        for (const auto& e : fs::directory_iterator(dir.path))
            EXPECT_EQ(e.path().filename().string().find("UNUSABLE"), std::string::npos);
        EXPECT_EQ(slurp(dir.path / "IPMAE.DBF"), before);
    }
}
