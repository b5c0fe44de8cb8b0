#pragma once
// A transaction over several tables' files: writes are held until commit; commit is
// all-or-nothing even when the process dies in the middle; rollback leaves every file as it was.
//
// While a transaction is active, every write, truncation and size change of its files is held in
// memory (per file: coalesced byte ranges plus the pending size). Reads through those files see
// the pending writes; other processes, and other File objects not in the transaction, see none of
// them until commit. Several File objects of one file in the transaction share one overlay.
// A transaction holding more than its limit (16 MB) spills: the pending bytes past the end each
// file of one folder had are written into the file there, beyond every reader's end (a table's
// count, an index's root, a memo's next free block), once a journal naming those sizes and no
// before-image is in place under the commit's journal name; so a transaction of many appends
// holds little more than the rewrites of what its files already had. A crash cuts the files back
// to those sizes; a rollback cuts them itself.
//
// Commit, in order:
//   1. in every other folder holding a file of the commit, writes a marker "~IPTX<pid>-<nonce>.REF"
//      naming the journal, so that recovery from any of the folders finds it;
//   2. writes a rollback journal "~IPTX<pid>-<nonce>.JRN" in the folder of the first written
//      file (of the spilled files, replacing the spill's journal): for every file its path
//      (relative to that folder, so that workstations mounting the share elsewhere find it), its
//      size and the bytes of every existing range about to be overwritten or cut off; a checksum
//      and an end marker close it;
//   3. applies the held writes and truncations, every file's writeback started before the next
//      is written, then syncs every file;
//   4. empties the journal (the commit point), deletes it and the markers and syncs the folders.
// Journal and markers are written under a temporary name (".TMP") and renamed once complete and
// synced, all while this process holds an open-file-description lock on them: a lock that dies
// with the process tells recovery which commits are still running.
// A process that dies before step 2 ends leaves the files untouched (but for spilled bytes past
// their ends, which the spill's journal cuts off) and at most temporaries and markers, which
// recovery deletes. One that dies after it has the commit undone by
// recoverJournals(): the before-images are written back and the sizes restored.
//
// Locks: a transaction takes no row or table lock of its own. A caller holds the lock of every row
// it writes, and the header lock when it appends, from the write until commit() or rollback()
// returns; a row another workstation changes meanwhile would be overwritten by the commit, and
// another workstation appending meanwhile would append over the pending rows.
//
// Lifetime: a table or file may be closed before the transaction ends (a table declared after
// its transaction is destroyed first); it then leaves the transaction. When it held pending
// writes, commit() fails and rolls back, since the commit could no longer be whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xbase/table.h"

namespace xbase {

class File;

// Rolls back every journal of `folder`, or named by a marker there, that a commit whose process
// died in the middle left, and deletes journals that never became complete. A journal whose
// committing process is alive (it holds the journal's lock) is left alone. Safe to run again after
// a crash in the middle of it. Called by Table::open before it reads a table of that folder.
// A journal, marker or temporary recovery cannot use (damaged, not a plain file, naming files it
// may not write) is set aside: renamed with ".UNUSABLE" added, so that it stops no later open,
// and told here with its name and why (by default on the standard error).
void recoverJournals(const std::filesystem::path& folder);
using RecoveryNotice = std::function<void(const std::string& text)>;
void setRecoveryNotice(RecoveryNotice notice);

// Renames files written beside their targets ("<target>.rebuild", each locked by its writer at
// byte 0x7FFFFFFF) over them, all or none even when the process dies in the middle: a record
// "~IPTX<pid>-<nonce>.RBD" naming the renames is written and synced first, the commit point
// (`committed` is set then); recoverJournals() finishes the renames of a record whose process
// died, and removes rebuild files no live process holds. Every file is in one folder.
void renameTogether(const std::vector<std::pair<File*, std::filesystem::path>>& renames,
                    bool& committed);

class Transaction {
  public:
    Transaction();   // begins
    ~Transaction();  // rolls back when neither commit() nor rollback() was called
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Puts a table's data, memo and index files in the transaction (Table::joinTransaction); it
    // leaves again when the transaction ends. Defined here so that code using files alone links
    // without the table layer.
    void add(Table& table) {
        addJoin([&table](Transaction* txn) { table.joinTransaction(txn); },
                [&table] { table.prepareCommit(); });
    }
    // Puts one file in the transaction.
    void add(File& file);

    // Applies every held write, all or nothing; throws when it cannot, with every file as before.
    void commit();
    // Discards every held write. The files are left untouched.
    void rollback();
    bool active() const;

    // Hooks called by File while it belongs to this transaction.
    size_t fileRead(File& f, uint64_t off, void* buf, size_t n);
    void fileWrite(File& f, uint64_t off, const void* buf, size_t n);
    uint64_t fileSize(File& f);
    void fileTruncate(File& f, uint64_t size);
    void fileClosed(File& f);

    // Test seam: the points of a commit (and of recovery) where crash tests stop a process.
    enum class Step {
        JournalPartlyWritten,  // the first file's entry written, journal not complete
        JournalWritten,        // the journal complete, synced and in place; no file changed
        FileApplied,           // index: how many files have been written (synced before Applied)
        Applied,               // every file written and synced; the journal still there
        JournalRemoved,        // the commit is over
        RecoveryFileRestored,  // index: how many files recovery has written back
        RebuildWritten,        // a rebuild's new files complete beside the old; none renamed
        RebuildRenamed,        // index: how many of a rebuild's files took their names
        AppendRowWritten,      // a shared append's row written past the count, no key yet
        AppendKeysWritten,     // its keys too; the count not yet
        RegularFileOpened,     // recovery opened a file it found, before it looks at it
        Spilled,               // pending bytes past the files' ends written into them
    };
    using StepHook = std::function<void(Step step, size_t index)>;
    static void setStepHook(StepHook hook);
    // How many bytes of pending writes a transaction holds in memory before it spills (16 MB
    // unless set): a test seam.
    static void setHeldLimit(size_t bytes);
    static void reachRebuild(Step step, size_t index);  // for the rebuild paths

    struct Impl;

  private:
    // `beforeCommit` puts what the member still holds back into its files before they commit.
    void addJoin(std::function<void(Transaction*)> join, std::function<void()> beforeCommit = {});
    void finish(bool committed);
    std::unique_ptr<Impl> d_;
};

}  // namespace xbase
