/*
 * Runs browsing, editing, adding and deleting over one buffered table, and previews a table's
 * report. The moves and mode changes set the flags and the pointer, then end in navRefresh, which
 * settles both and calls the host to redraw. Edits stay in the table's row buffer until updateRows
 * or borrar commits them, or deshacer drops them. The constructor changes the context's settings
 * and the destructor puts them back, so the context must outlive the bar. printTable stands apart
 * and shares no state with the bar.
 */
#include "classlib/record_bar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "desk/ui.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

namespace classlib {

namespace {

// Only `text` is put in capitals, so `word` must already be given in capitals.
bool contains(std::string_view text, std::string_view word) {
    std::string up(text);
    for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
    return up.find(word) != std::string::npos;
}

// The width is a minimum: 7 with width 10 gives nine spaces and the digit, and a longer number is
// not cut to fit.
std::string rightAligned(long n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", width, n);
    return buf;
}

// The bar's error handler: the failing step, the error number, its message, the operation.
std::string errorText(std::string_view step, const std::exception& e, std::string_view method) {
    // Stays 0 for an exception that is not an xbase::Error; for one that is, the number shown is
    // its code plus one.
    long number = 0;
    if (auto* x = dynamic_cast<const xbase::Error*>(&e)) number = long(x->code()) + 1;
    return std::string(step) + "\nError: " + rightAligned(number, 10) + "\n" + e.what() +
           "\nMethod: " + std::string(method) + "\nLine: " + rightAligned(0, 10);
}

}  // namespace

RecordBar::RecordBar(xbase::TableContext& context, std::string alias, desk::Ui& ui,
                     RecordBarHost& host)
    : context_(context), alias_(std::move(alias)), ui_(ui), host_(host) {
    // Kept before anything is changed, since the destructor hands exactly this copy back to the
    // context.
    oldSettings_ = context_.settings();
    xbase::ContextSettings s = oldSettings_;
    s.deletedHidden = true;
    // Without retries, a row locked elsewhere comes back as Locked at once, and the user is told
    // instead of being kept waiting.
    s.lockPolicy.retries = 0;
    context_.setSettings(s);
    xbase::WorkArea& a = area();
    context_.select(alias_);
    readOnly_ = a.table().mode() == xbase::OpenMode::ReadOnly;
    if (readOnly_)
        ui_.message({std::string(bar_text::ReadOnly), std::nullopt, desk::Icon::None,
                     desk::Buttons::Ok, desk::Answer::Ok, 2000});
    // Buffering is switched on only for a writable table that had none. `setBuffering_` records
    // this, so the destructor leaves alone a mode that was already there.
    oldBuffering_ = a.buffering();
    if (oldBuffering_ == xbase::Buffering::None && !readOnly_) {
        setBuffering_ = true;
        a.setBuffering(xbase::Buffering::Table);
    }
    // The pointer must stand on a row before navRefresh probes around it. navRefresh also calls
    // the host, so the host has to be ready for its callbacks before this constructor returns.
    a.goTop();
    buttonRefresh();
    navRefresh();
}

// Looks the table up with find because it may have been closed already; the settings are restored
// either way. Pending edits are reverted before the buffering mode changes, so none are left in
// the buffer at the switch.
RecordBar::~RecordBar() {
    try {
        if (xbase::WorkArea* a = context_.find(alias_)) {
            a->revertAll();
            if (setBuffering_) a->setBuffering(oldBuffering_);
        }
        context_.setSettings(oldSettings_);
    } catch (...) {
        // The window is closing: nothing is left to tell about a table that went away.
    }
}

xbase::WorkArea& RecordBar::area() {
    return context_.area(alias_);
}

void RecordBar::buttonRefresh() {
    context_.select(alias_);
    if (editMode_) canDelete_ = false;
}

// Finds out whether the current row is the first or the last by stepping one row and coming back.
// On row 3 of 3, skip(1) reaches eof, so `endFile_` becomes true and skip(-1) returns to row 3. A
// flag that is already true is kept and moves the pointer to that end, so callers clear stale
// flags first.
void RecordBar::navRefresh() {
    xbase::WorkArea& a = area();
    context_.select(alias_);
    // In edit mode the pointer is not moved, so it stays on the row being edited and both end
    // flags keep their values.
    if (!editMode_) {
        endFile_ = a.eof() || endFile_;
        if (endFile_) {
            a.goBottom();
        } else {
            a.skip(1);
            if (a.eof()) endFile_ = true;
            a.skip(-1);
        }
        topFile_ = a.bof() || a.eof() || topFile_;
        if (!topFile_) {
            // Stepping back from the first row sets bof without leaving that row, so the step
            // forward is made only when bof is false.
            a.skip(-1);
            if (a.bof())
                topFile_ = true;
            else
                a.skip(1);
        }
        if (topFile_) a.goTop();
        // Still at eof after these moves means there is no visible row: both flags become true,
        // which disables all four moves, and the branches below disable edit and delete too.
        if (a.eof()) endFile_ = topFile_ = true;
    }
    if (readOnly_) {
        canEdit_ = canDelete_ = false;
    } else if (editMode_) {
        canEdit_ = true;
        canDelete_ = false;
    } else if (a.eof()) {
        canEdit_ = canDelete_ = false;
    } else {
        canEdit_ = canDelete_ = true;
    }
    // A row being added has no dependents yet, so the grids are emptied instead of rebuilt.
    if (addMode_) {
        host_.refreshControls();
        host_.limpiargrid();
    } else {
        host_.actualizagrid();
        host_.refreshControls();
    }
    // The host's callbacks may have selected another table, so the bar's own is made current
    // again.
    context_.select(alias_);
}

// The words are tried in the order TOP, END, NEXT, PREV and the first one found wins. A direction
// with none of them moves nothing but still refreshes and returns true; false means that the table
// is not open.
bool RecordBar::navigate(std::string_view direction) {
    if (!context_.find(alias_)) return false;
    xbase::WorkArea& a = area();
    if (contains(direction, "TOP")) {
        a.goTop();
        topFile_ = true;
        endFile_ = a.eof();
    } else if (contains(direction, "END")) {
        a.goBottom();
        topFile_ = false;
        endFile_ = true;
    } else if (contains(direction, "NEXT")) {
        // Stepping past the last row leaves the pointer at eof with `endFile_` true, and
        // navRefresh then brings it back with goBottom.
        if (!a.eof()) a.skip(1);
        topFile_ = a.bof();
        endFile_ = a.eof();
    } else if (contains(direction, "PREV")) {
        if (!a.bof()) a.skip(-1);
        topFile_ = a.bof();
        endFile_ = a.eof();
    }
    navRefresh();
    return true;
}

// Both flags must be cleared here. If `endFile_` were still true from an earlier END, navRefresh
// would go to the bottom and lose the row just found.
void RecordBar::afterFind() {
    topFile_ = endFile_ = false;
    navRefresh();
}

bool RecordBar::nuevo() {
    if (readOnly_ || !context_.find(alias_)) return false;
    xbase::WorkArea& a = area();
    context_.select(alias_);
    // At eof there is no row to return to, so a number beyond the last record is kept: with 10
    // records it is 11, which fails the range test below and leads to goTop.
    oldRec_ = a.eof() ? int64_t(a.recordCount()) + 1 : a.recno();
    try {
        a.appendBlank();
    } catch (const std::exception& e) {
        ui_.message({errorText("APPEND BLANK", e, "addrec"), std::nullopt, desk::Icon::None});
        if (oldRec_ > 0 && oldRec_ <= int64_t(a.recordCount()))
            a.go(oldRec_);
        else
            a.goTop();
        return false;
    }
    host_.showFirstPage();
    // Set before the refreshes, because navRefresh chooses by these flags: it must leave the
    // pointer on the new row and have the grids emptied.
    editMode_ = addMode_ = true;
    topFile_ = false;
    buttonRefresh();
    navRefresh();
    return true;
}

// The store has to come first: updateRows judges the row under the pointer, and endEdit leads to
// navRefresh, which moves the pointer in browse mode.
bool RecordBar::grabar(xbase::Transaction* outer) {
    bool ok = updateRows(outer);
    endEdit();
    return ok;
}

void RecordBar::endEdit() {
    editMode_ = addMode_ = false;
    // Cleared so that navRefresh works it out again from the pointer; left true, it would jump to
    // the first row.
    topFile_ = false;
    buttonRefresh();
    navRefresh();
}

void RecordBar::editar() {
    if (readOnly_ || !context_.find(alias_)) return;
    // Remembered so that deshacer can come back to this row.
    oldRec_ = area().recno();
    editMode_ = true;
    addMode_ = false;
    buttonRefresh();
    navRefresh();
}

// The buffer is reverted before the record count is read, so the range test on `oldRec_` runs
// against the table without the dropped edits. The mode flags are cleared before navRefresh, which
// probes for the ends only in browse mode.
void RecordBar::deshacer() {
    xbase::WorkArea& a = area();
    a.revertAll();
    if (oldRec_ <= 0 || oldRec_ > int64_t(a.recordCount()))
        a.goTop();
    else
        a.go(oldRec_);
    editMode_ = addMode_ = false;
    buttonRefresh();
    navRefresh();
}

bool RecordBar::borrar(const std::function<void(xbase::Transaction&)>& dependents) {
    if (!context_.find(alias_)) return false;
    xbase::WorkArea& a = area();
    if (a.eof()) return false;
    if (!ui_.ask(std::string(bar_text::DeleteQuestion), desk::kTitle)) {
        host_.actualizagrid();
        return false;
    }
    bool stored = false;
    try {
        a.deleteRecord();
        xbase::Transaction txn;
        // The table joins the transaction before the commit, so the row's deletion and whatever
        // `dependents` writes through `txn` are settled by one commit.
        txn.add(a.table());
        a.buffer()->setOuterTransaction(&txn);
        xbase::CommitResult r = a.commit(true);
        a.buffer()->setOuterTransaction(nullptr);
        if (r.ok()) {
            // Runs after the row's own deletion has been accepted and before the commit. If it
            // throws, the commit is skipped, `stored` stays false and the handler below shows the
            // message.
            if (dependents) dependents(txn);
            txn.commit();
            stored = true;
        } else {
            txn.rollback();
            a.revertAll();
            if (r.status == xbase::CommitResult::Status::Locked)
                fail(bar_text::InUse);
            else if (!r.message.empty())
                fail("Error: " + r.message);
        }
        a.table().unlockAll();
    } catch (const std::exception& e) {
        // `txn` lived inside the try block and is already destroyed here, so the buffer must let
        // go of its address before it is used again.
        a.buffer()->setOuterTransaction(nullptr);
        a.revertAll();
        a.table().unlockAll();
        ui_.message({errorText("DELETE", e, "cmdDelete.Click"), std::nullopt, desk::Icon::None});
    }
    // The deleted row is hidden now, so the bar goes on to the next visible row, or to the new
    // last row when the deleted one was at the end.
    if (stored) {
        a.skip(1);
        if (a.eof()) a.goBottom();
    }
    topFile_ = endFile_ = false;
    buttonRefresh();
    navRefresh();
    return stored;
}

void RecordBar::fail(std::string_view reason) {
    ui_.message(
        {std::string(bar_text::Failed) + std::string(reason), std::nullopt, desk::Icon::None});
}

// With no table, no buffer or no pending change there is nothing to store, and that counts as
// success.
bool RecordBar::updateRows(xbase::Transaction* outer) {
    xbase::WorkArea* wa = context_.find(alias_);
    if (!wa || !wa->buffer()) return true;
    xbase::WorkArea& a = *wa;
    xbase::RowBuffer& buffer = *a.buffer();
    if (buffer.empty()) return true;
    // 0 stands for no current row. If the current row has no change, pending changes in other rows
    // are discarded and the result is false, with no message shown.
    const int64_t current = a.eof() ? 0 : a.recno();
    const bool currentChanged = current != 0 && buffer.rowChanged(current);
    if (!currentChanged) {
        a.revertAll();
        return false;
    }
    buffer.setOuterTransaction(outer);
    xbase::CommitResult r;
    try {
        // A row marked deleted is committed by force with no question. Other edits are first tried
        // without force, so that a change by another user shows up as Conflict, and only a Yes
        // repeats the commit with force.
        if (a.deleted()) {
            r = a.commit(true);
        } else {
            r = a.commitAll(false);
            if (r.status == xbase::CommitResult::Status::Conflict) {
                desk::Message m{std::string(bar_text::Overwrite), std::nullopt,
                                desk::Icon::Exclamation, desk::Buttons::YesNo, desk::Answer::Yes};
                if (ui_.message(m) != desk::Answer::Yes) {
                    buffer.setOuterTransaction(nullptr);
                    a.revertAll();
                    if (!outer) a.table().unlockAll();
                    return false;
                }
                r = a.commitAll(true);
            }
        }
    } catch (const std::exception& e) {
        // Turns an exception into a failed result, so it passes through the same clean-up and
        // message below as an ordinary failure.
        r.status = xbase::CommitResult::Status::Failed;
        r.message = e.what();
    }
    // The buffer outlives this call and the caller's transaction may not, so its address is
    // removed before success or failure is dealt with.
    buffer.setOuterTransaction(nullptr);
    if (r.ok()) return true;
    a.revertAll();
    if (!outer) a.table().unlockAll();
    if (r.status == xbase::CommitResult::Status::Locked)
        fail(bar_text::InUse);
    else if (!r.message.empty())
        fail("Error: " + r.message);
    return false;
}

}  // namespace classlib

#include "platform/report.h"
#include "shell/program.h"

namespace classlib {

namespace {

// Takes the column names first and then each row's values in the same order, so position i means
// the same field in both. Rows marked deleted are left out.
platform::ReportRows readRows(const std::filesystem::path& folder, const std::string& name) {
    platform::ReportRows rows;
    auto t = xbase::Table::open(folder / name, xbase::OpenMode::Shared);
    for (const auto& f : t->fields()) rows.names.push_back(f.name);
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::vector<xbase::Value> row;
        row.reserve(rows.names.size());
        for (int i = 0; i < int(rows.names.size()); ++i) row.push_back(r.value(i));
        rows.rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// A stored layout of `folder` named `table` (ignoring case): a file ending in .frx or .informe.
std::optional<std::filesystem::path> layoutIn(const std::filesystem::path& folder,
                                              std::string_view table) {
    // With an error code, a folder that cannot be opened yields an empty loop instead of an
    // exception, and the caller can go on to its next choice.
    std::error_code ec;
    auto upper = [](std::string s) {
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = upper(std::string(table));
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        // "ipmae.frx" answers to "IPMAE". If the folder holds both a .frx and a .informe of that
        // name, the first one the directory listing gives is taken.
        const std::string ext = upper(e.path().extension().string());
        if ((ext == ".FRX" || ext == ".INFORME") && upper(e.path().stem().string()) == want &&
            e.is_regular_file(ec))
            return e.path();
    }
    return std::nullopt;
}

}  // namespace

bool printTable(desk::Ui& ui, shell::Program& program, std::string_view table) {
    const std::filesystem::path data = program.dataFolder();
    std::optional<std::filesystem::path> file = layoutIn(data, table);
    if (!file) file = layoutIn(program.programFolder() / "informes", table);
    if (!file) {
        desk::FileRequest r;
        r.title = std::string(bar_text::PickReport);
        r.filter = "Informes (*.frx *.informe)";
        r.openText = "Abrir";
        r.newText = "Nuevo";
        r.cancelText = "Cancelar";
        r.folder = data;
        desk::FileChoice c = ui.openFile(r);
        if (c.button != desk::FileButton::Open || c.path.empty()) return false;
        file = c.path;
    }
    try {
        platform::ReportInput in;
        // Both callbacks hold references to this function's data. The report is built and
        // previewed before the function returns, so those references stay valid while it is in
        // use.
        in.programValues = [&program](std::string_view name) -> std::optional<xbase::Value> {
            if (const xbase::Value* v = program.get(name)) return *v;
            return std::nullopt;
        };
        in.openTable = [&](const std::string& name) {
            try {
                // Only an xbase::Error is replaced by the fixed text; any other exception keeps
                // its own message.
                return readRows(data, name);
            } catch (const xbase::Error&) {
                throw std::runtime_error(std::string(bar_text::OpenError));
            }
        };
        auto doc = platform::makeReport(platform::loadLayout(*file), std::move(in));
        ui.preview(*doc);
        return true;
    } catch (const std::exception& e) {
        std::string text = e.what();
        ui.message({text, std::nullopt, desk::Icon::None});
        return false;
    }
}

}  // namespace classlib
