#include "xbase/buffer.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace xbase {

Value blankValue(const FieldDef& field) {
    switch (field.type) {
        case 'C':
            return Value(std::string(static_cast<size_t>(field.width), ' '));
        case 'M':
            return Value(std::string());
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B':
            return Value(0.0);
        case 'D':
            return Value(Date{});
        case 'T':
            return Value(DateTime{});
        case 'L':
            return Value(false);
        default:
            return Value();
    }
}

bool RowBuffer::Pending::anyChange() const {
    return isNew || deletedChanged || std::find(changed.begin(), changed.end(), 1) != changed.end();
}

std::vector<int64_t> RowBuffer::pendingRows() const {
    std::vector<int64_t> out;
    for (auto it = rows_.lower_bound(1); it != rows_.end(); ++it) out.push_back(it->first);
    std::vector<int64_t> added = newRows();
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

std::vector<int64_t> RowBuffer::newRows() const {
    std::vector<int64_t> out;
    for (auto it = rows_.begin(); it != rows_.end() && it->first < 0; ++it)
        out.push_back(it->first);
    std::reverse(out.begin(), out.end());  // -1 first
    return out;
}

namespace {
// Rows read and not changed are few at a time (the current row of a work area, the rows a walk
// looks at on its way); a bound keeps a caller that reads without moving from growing it.
constexpr size_t kMaxSeen = 4096;
}  // namespace

const std::string& RowBuffer::seen(uint32_t recno) {
    auto it = seen_.find(recno);
    if (it != seen_.end()) return it->second;
    if (seen_.size() >= kMaxSeen) seen_.clear();
    return seen_.emplace(recno, table_.rawRecord(recno)).first->second;
}

void RowBuffer::forgetReads(int64_t keep) {
    if (seen_.empty()) return;
    auto it = keep > 0 ? seen_.find(static_cast<uint32_t>(keep)) : seen_.end();
    if (it == seen_.end()) {
        seen_.clear();
        return;
    }
    std::string row = std::move(it->second);
    seen_.clear();
    seen_.emplace(static_cast<uint32_t>(keep), std::move(row));
}

void RowBuffer::hold(uint32_t recno) {
    if (rows_.count(recno)) return;
    if (recno == 0 || recno > table_.recordCount())
        throw Error(ErrorCode::Invalid, "Record is out of range");
    Pending r;
    std::string raw = seen(recno);
    seen_.erase(recno);
    for (int f = 0; f < table_.fieldCount(); ++f) r.old.push_back(table_.decode(f, raw.data()));
    r.oldDeleted = raw[0] == '*';
    r.cur = r.old;
    r.deleted = r.oldDeleted;
    r.changed.assign(r.old.size(), 0);
    rows_.emplace(recno, std::move(r));
}

RowBuffer::Pending& RowBuffer::row(int64_t recno) {
    auto it = rows_.find(recno);
    if (it != rows_.end()) return it->second;
    if (recno < 0) throw Error(ErrorCode::Invalid, "No such buffered row");
    hold(static_cast<uint32_t>(recno));
    return rows_.at(recno);
}

Value RowBuffer::value(int64_t recno, int field) {
    auto it = rows_.find(recno);
    if (it != rows_.end()) return it->second.cur.at(field);
    if (recno <= 0) throw Error(ErrorCode::Invalid, "No such buffered row");
    if (field < 0 || field >= table_.fieldCount())
        throw Error(ErrorCode::Invalid, "no field " + std::to_string(field));
    return table_.decode(field, seen(static_cast<uint32_t>(recno)).data());
}

bool RowBuffer::deleted(int64_t recno) {
    auto it = rows_.find(recno);
    if (it != rows_.end()) return it->second.deleted;
    if (recno <= 0) throw Error(ErrorCode::Invalid, "No such buffered row");
    return seen(static_cast<uint32_t>(recno))[0] == '*';
}

Value RowBuffer::oldValue(int64_t recno, int field) {
    auto it = rows_.find(recno);
    if (it != rows_.end() && it->second.isNew) return blankValue(table_.fields().at(field));
    if (it != rows_.end()) return it->second.old.at(field);
    return diskValue(recno, field);
}

Value RowBuffer::diskValue(int64_t recno, int field) {
    if (recno < 0) return blankValue(table_.fields().at(field));
    return table_.get(static_cast<uint32_t>(recno), field);
}

bool RowBuffer::fieldChanged(int64_t recno, int field) const {
    auto it = rows_.find(recno);
    return it != rows_.end() && (it->second.isNew || it->second.changed.at(field));
}

bool RowBuffer::rowChanged(int64_t recno) const {
    auto it = rows_.find(recno);
    return it != rows_.end() && it->second.anyChange();
}

Value RowBuffer::fitted(int field, const Value& v) {
    const FieldDef& def = table_.fields().at(field);
    if (def.type == 'M') {
        if (!v.isCharacter() && !v.isNull())
            throw Error(ErrorCode::TypeMismatch, "Data type mismatch: " + def.name);
        return v;
    }
    // Encoding into a scratch record refuses what the table would refuse at commit, now. The
    // field's bytes start blank, as in a fresh record; the scratch is kept for the next put.
    scratch_.resize(static_cast<size_t>(table_.recordLength()));
    std::memset(scratch_.data() + def.offset, ' ', static_cast<size_t>(def.width));
    table_.encode(field, v, scratch_.data());
    if (def.type == 'C' && v.isCharacter()) {
        size_t n = utf8Length(v.str());
        if (n < static_cast<size_t>(def.width)) {
            std::string padded;
            padded.reserve(v.str().size() + static_cast<size_t>(def.width) - n);
            padded.append(v.str()).append(static_cast<size_t>(def.width) - n, ' ');
            return Value(std::move(padded));
        }
    }
    return v;
}

void RowBuffer::put(int64_t recno, int field, const Value& v) {
    if (field < 0 || field >= table_.fieldCount())
        throw Error(ErrorCode::Invalid, "Field position out of range");
    Value f = fitted(field, v);
    Pending& r = row(recno);
    r.cur[field] = std::move(f);
    r.changed[field] = r.isNew || !(r.cur[field] == r.old[field]) ? 1 : r.changed[field];
}

void RowBuffer::setDeleted(int64_t recno, bool deleted) {
    Pending& r = row(recno);
    r.deleted = deleted;
    r.deletedChanged = r.deleted != r.oldDeleted;
}

int64_t RowBuffer::appendBlank() {
    Pending r;
    r.isNew = true;  // its old values are the blanks (oldValue), not kept
    r.cur.reserve(table_.fields().size());
    for (const FieldDef& def : table_.fields()) r.cur.push_back(blankValue(def));
    r.changed.assign(r.cur.size(), 0);
    int64_t id = --lastNew_;
    rows_.emplace(id, std::move(r));
    return id;
}

void RowBuffer::revert(int64_t recno) {
    rows_.erase(recno);
    if (recno > 0) seen_.erase(static_cast<uint32_t>(recno));
}

void RowBuffer::revertAll() {
    rows_.clear();
    seen_.clear();
}

void RowBuffer::restore(const std::vector<int64_t>& written, const std::vector<uint32_t>& appended,
                        const std::map<int64_t, Before>& before) {
    try {
        for (int64_t id : written) {
            const Before& b = before.at(id);
            const Pending& r = rows_.at(id);
            auto n = static_cast<uint32_t>(id);
            for (size_t f = 0; f < r.cur.size(); ++f)
                if (r.changed[f]) table_.put(n, static_cast<int>(f), b.values[f]);
            table_.setDeleted(n, b.deleted);
        }
        for (uint32_t n : appended) table_.setDeleted(n, true);
    } catch (const std::exception&) {
        // The disk refused the restore too; the first error is the one to report.
    }
}

CommitResult RowBuffer::commit(int64_t recno, bool force) {
    if (!rows_.count(recno)) return {};
    return commitRows({recno}, force);
}

CommitResult RowBuffer::commitAll(bool force) {
    return commitRows(pendingRows(), force);
}

CommitResult RowBuffer::commitRows(const std::vector<int64_t>& recnos, bool force) {
    // A table already in a transaction commits into it, never into one of its own.
    Transaction* const outer = outer_ ? outer_ : table_.transaction();
    CommitResult result;
    std::vector<int64_t> existing, added, unchanged;
    for (int64_t id : recnos) {
        const Pending& r = rows_.at(id);
        if (!r.anyChange())
            unchanged.push_back(id);
        else
            (id > 0 ? existing : added).push_back(id);
    }
    for (int64_t id : unchanged) rows_.erase(id);

    // Lock every changed row first, in record order so that two commits never wait on each
    // other crosswise; rows the caller had locked stay locked afterwards.
    std::vector<uint32_t> taken;
    auto release = [&] {
        for (uint32_t n : taken) table_.unlockRecord(n);
    };
    for (int64_t id : existing) {
        auto n = static_cast<uint32_t>(id);
        if (table_.isRecordLocked(n)) continue;
        if (!table_.lockRecord(n)) {
            release();
            result.status = CommitResult::Status::Locked;
            result.recno = id;
            result.message = "Record in use by another user";
            return result;
        }
        taken.push_back(n);
    }

    // With the rows locked, what is on disk can no longer change under us: compare it with what
    // was first read, and keep it as the before-image should a write fail.
    std::map<int64_t, Before> before;
    try {
        for (int64_t id : existing) {
            const Pending& r = rows_.at(id);
            auto n = static_cast<uint32_t>(id);
            Before b{table_.getRow(n), table_.isDeleted(n)};
            if (!force && !r.deleted) {
                for (size_t f = 0; f < b.values.size(); ++f) {
                    if (table_.fields()[f].type == 'G') continue;  // embedded objects
                    if (!(b.values[f] == r.old[f])) {
                        result.status = CommitResult::Status::Conflict;
                        result.recno = id;
                        result.field = static_cast<int>(f);
                        result.fieldName = table_.fields()[f].name;
                        break;
                    }
                }
                if (result.ok() && b.deleted != r.oldDeleted) {
                    result.status = CommitResult::Status::Conflict;
                    result.recno = id;
                }
                if (!result.ok()) {
                    release();
                    return result;
                }
            }
            before.emplace(id, std::move(b));
        }
    } catch (const Error& e) {
        release();
        result.status = CommitResult::Status::Failed;
        result.recno = 0;
        result.message = e.what();
        return result;
    }

    // The writes run in a transaction of their own, so that a crash in the middle of them
    // leaves none. Inside the caller's transaction they are that transaction's, and a failure
    // puts the before-images back instead; a row appended there cannot leave the file, so it is
    // marked deleted and stays out of every read.
    std::optional<Transaction> own;
    std::vector<int64_t> written;
    std::vector<uint32_t> appendedNow;
    int64_t current = 0;
    try {
        if (!outer) {
            own.emplace();
            own->add(table_);
        }
        for (int64_t id : existing) {
            current = id;
            const Pending& r = rows_.at(id);
            auto n = static_cast<uint32_t>(id);
            written.push_back(id);
            for (size_t f = 0; f < r.cur.size(); ++f)
                if (r.changed[f]) table_.put(n, static_cast<int>(f), r.cur[f]);
            if (r.deletedChanged) table_.setDeleted(n, r.deleted);
        }
        for (int64_t id : added) {
            current = id;
            const Pending& r = rows_.at(id);
            uint32_t n = table_.append(r.cur);
            appendedNow.push_back(n);
            if (r.deleted) table_.setDeleted(n, true);
            result.appended.emplace_back(id, n);
        }
        current = 0;
        if (own) own->commit();
    } catch (const std::exception& e) {
        if (own) {
            if (own->active()) own->rollback();
        } else {
            restore(written, appendedNow, before);
        }
        release();
        result = {};
        result.status = CommitResult::Status::Failed;
        result.recno = current;
        result.message = e.what();
        return result;
    }
    // In the caller's transaction the rows stay locked until that transaction ends, or another
    // workstation could change them before its commit writes over them.
    if (!outer) release();
    for (int64_t id : existing) rows_.erase(id);
    for (int64_t id : added) rows_.erase(id);
    seen_.clear();  // what others committed meanwhile is read afresh
    return result;
}

}  // namespace xbase
