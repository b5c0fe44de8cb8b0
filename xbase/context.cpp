#include "xbase/context.h"

#include <algorithm>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/file.h"

namespace xbase {
namespace {

// What a walk in record order reads at once.
constexpr size_t kReadAhead = 128 * 1024;

}  // namespace

// ---------------------------------------------------------------------------------------------
// WorkArea

WorkArea::WorkArea(TableContext& context, int number, std::string alias,
                   std::unique_ptr<Table> table)
    : context_(context), number_(number), alias_(std::move(alias)), table_(std::move(table)) {
    applySettings();
}

void WorkArea::applySettings() {
    table_->setLockPolicy(context_.settings().lockPolicy);
}

int64_t WorkArea::recno() const {
    if (eof_) return static_cast<int64_t>(table_->recordCount()) + 1;
    return pos_;
}

// A forward walk in a tag's order takes the rows that follow from the order in batches, one
// look at the index for many rows; a write or lock of this process, or the pointer placed anew,
// starts a new batch.
uint32_t WorkArea::nextInOrder(uint32_t r) {
    constexpr size_t kBatch = 64;
    uint64_t stamp = table_->changeStamp();
    bool follows = keysAt_ == 0 ? keysAfter_ == r : keys_[keysAt_ - 1] == r;
    if (stamp == keysStamp_ && keysAt_ < keys_.size() && follows) return keys_[keysAt_++];
    keys_.resize(kBatch);
    keys_.resize(order_->nextRows(r, keys_.data(), kBatch));
    keysAfter_ = r;
    keysAt_ = 0;
    keysStamp_ = stamp;
    return keys_.empty() ? 0 : keys_[keysAt_++];
}

uint32_t WorkArea::count() {
    return count_;
}

uint32_t WorkArea::recount() {
    count_ = table_->recordCount();
    return count_;
}

const char* WorkArea::row(uint32_t r, int ahead) {
    const size_t rl = static_cast<size_t>(table_->recordLength());
    uint64_t stamp = table_->changeStamp();
    if (stamp == rowsStamp_ && r >= rowsFirst_ && r - rowsFirst_ < rowsCount_)
        return rows_.data() + size_t(r - rowsFirst_) * rl;
    uint32_t first = r, n = 1;
    if (ahead != 0) {
        auto per = static_cast<uint32_t>(std::max<size_t>(1, kReadAhead / rl));
        if (ahead > 0) {
            n = per;
        } else {
            first = r > per ? r - per + 1 : 1;
            n = r - first + 1;
        }
    }
    rows_.resize(size_t(n) * rl);
    rowsStamp_ = stamp;
    uint32_t got = table_->readRecords(first, n, rows_.data());
    if (r - first >= got) {
        // Past the rows this handle has seen counted: read as the table reads, which looks at
        // the count again and says when the row does not exist.
        std::string raw = table_->rawRecord(r);
        rows_.assign(raw.begin(), raw.end());
        first = r;
        got = 1;
    }
    rowsFirst_ = first;
    rowsCount_ = got;
    return rows_.data() + size_t(r - first) * rl;
}

const char* WorkArea::rowBytes() {
    if (eof_ || pos_ <= 0) return nullptr;
    return row(static_cast<uint32_t>(pos_));
}

void WorkArea::setFilter(std::function<bool(const RecordRef&)> filter) {
    filter_ = std::move(filter);
}

bool WorkArea::visible(int64_t recno) {
    bool hidden = context_.settings().deletedHidden;
    if (recno < 0) return !hidden || !buffer_->deleted(recno);
    if (buffer_) {
        if (hidden && buffer_->deleted(recno)) return false;
    } else if (hidden && row(static_cast<uint32_t>(recno), order_ ? 0 : ahead_)[0] == '*') {
        return false;
    }
    if (!filter_) return true;
    auto r = static_cast<uint32_t>(recno);
    return filter_(RecordRef(*table_, r, row(r, order_ ? 0 : ahead_)));
}

// The walk: the rows of the file in the current order, then the rows appended to the buffer.
int64_t WorkArea::firstRow() {
    int64_t r = 0;
    if (order_)
        r = order_->first();
    else if (recount() > 0)
        r = 1;
    if (r == 0 && buffer_) {
        auto added = buffer_->newRows();
        if (!added.empty()) r = added.front();
    }
    return r;
}

int64_t WorkArea::lastRow() {
    if (buffer_) {
        auto added = buffer_->newRows();
        if (!added.empty()) return added.back();
    }
    if (order_) return order_->last();
    return recount();
}

int64_t WorkArea::nextRow(int64_t r) {
    if (r > 0) {
        int64_t n = 0;
        // The count is read again only at its end: others' appends are seen there.
        if (order_)
            n = ahead_ > 0 ? nextInOrder(static_cast<uint32_t>(r))
                           : order_->next(static_cast<uint32_t>(r));
        else if (r < static_cast<int64_t>(count()) || r < static_cast<int64_t>(recount()))
            n = r + 1;
        if (n != 0) return n;
        if (buffer_) {
            auto added = buffer_->newRows();
            if (!added.empty()) return added.front();
        }
        return 0;
    }
    if (r < 0 && buffer_) {
        auto added = buffer_->newRows();
        for (size_t i = 0; i + 1 < added.size(); ++i)
            if (added[i] == r) return added[i + 1];
    }
    return 0;
}

int64_t WorkArea::prevRow(int64_t r) {
    if (r > 0) return order_ ? order_->prev(static_cast<uint32_t>(r)) : r - 1;
    if (r < 0 && buffer_) {
        auto added = buffer_->newRows();
        for (size_t i = 1; i < added.size(); ++i)
            if (added[i] == r) return added[i - 1];
        return order_ ? order_->last() : table_->recordCount();
    }
    return 0;
}

int64_t WorkArea::nextVisible(int64_t r) {
    do r = nextRow(r);
    while (r != 0 && !visible(r));
    return r;
}

int64_t WorkArea::prevVisible(int64_t r) {
    do r = prevRow(r);
    while (r != 0 && !visible(r));
    return r;
}

void WorkArea::moveTo(int64_t r) {
    if (buffering_ == Buffering::Row && pos_ != r && !eof_ && buffer_->isPending(pos_)) {
        CommitResult c = buffer_->commit(pos_);
        if (!c.ok()) {
            ErrorCode code = c.status == CommitResult::Status::Conflict ? ErrorCode::Conflict
                             : c.status == CommitResult::Status::Locked ? ErrorCode::Locked
                                                                        : ErrorCode::Io;
            throw Error(code, c.message.empty() ? "Update conflict" : c.message);
        }
    }
    if (buffer_ && pos_ != r) buffer_->forgetReads(r);
    pos_ = r;
    eof_ = false;
    bof_ = false;
}

void WorkArea::standAtEnd() {
    moveTo(0);
    eof_ = true;
}

// An empty walk stands past the end with BOF() and EOF() both true.
void WorkArea::standOn(int64_t r) {
    if (r != 0) {
        moveTo(r);
        return;
    }
    standAtEnd();
    bof_ = true;
}

void WorkArea::goTop() {
    forgetRows();
    int64_t r = firstRow();
    standOn(r != 0 && !visible(r) ? nextVisible(r) : r);
}

void WorkArea::goBottom() {
    forgetRows();
    int64_t r = lastRow();
    standOn(r != 0 && !visible(r) ? prevVisible(r) : r);
}

void WorkArea::go(int64_t r) {
    forgetRows();
    bool inFile =
        r > 0 && (r <= static_cast<int64_t>(count()) || r <= static_cast<int64_t>(recount()));
    bool inBuffer = r < 0 && buffer_ && buffer_->isPending(r);
    if (!inFile && !inBuffer) throw Error(ErrorCode::Invalid, "Record is out of range");
    moveTo(r);
}

bool WorkArea::skip(int64_t n) {
    if (n == 0) return true;
    // A walk in record order reads the rows ahead in blocks.
    struct Ahead {
        int& dir;
        ~Ahead() { dir = 0; }
    } ahead{ahead_};
    ahead_ = n > 0 ? 1 : -1;
    int64_t r = pos_;
    bool atEnd = eof_;
    if (n > 0) {
        if (atEnd) return false;
        for (; n > 0; --n) {
            r = nextVisible(r);
            if (r == 0) {
                standAtEnd();
                return false;
            }
        }
        moveTo(r);
        return true;
    }
    for (; n < 0; ++n) {
        int64_t p = atEnd ? lastRow() : prevVisible(r);
        if (atEnd && p != 0 && !visible(p)) p = prevVisible(p);
        atEnd = false;
        if (p == 0) {
            // Before the start: the pointer stays on the first row, as in the family.
            if (eof_ && r == 0) {
                bof_ = true;
                return false;
            }
            moveTo(r);
            bof_ = true;
            return false;
        }
        r = p;
    }
    moveTo(r);
    return true;
}

void WorkArea::setOrder(std::string_view tag) {
    if (tag.empty()) {
        setOrder(static_cast<Order*>(nullptr));
        return;
    }
    IndexSet* set = table_->indexes();
    Order* o = set ? set->tag(std::string(tag)) : nullptr;
    if (!o) throw Error(ErrorCode::NotFound, "Index tag not found: " + std::string(tag));
    setOrder(o);
}

void WorkArea::setOrder(Order* order) {
    forgetRows();
    order_ = order;
    orderKey_.reset();
    if (!order_) return;
    try {
        orderKey_ = index::compileKey(table_.get(), table_->fields(), order_->keyExpression());
    } catch (const Error&) {
        // A key this layer cannot compute; seeks then trust the order's own answer.
    }
}

std::string WorkArea::orderName() const {
    return order_ ? order_->tagName() : std::string();
}

bool WorkArea::keyMatches(uint32_t r, const Value& key, bool prefix) {
    if (!orderKey_) return true;
    auto want = index::seekKey(key, orderKey_->type, orderKey_->length, prefix);
    if (!want) return false;
    std::string k(static_cast<size_t>(orderKey_->length), '\0');
    orderKey_->eval(row(r), k.data());
    return k.compare(0, want->size(), *want) == 0;
}

bool WorkArea::seek(const Value& key, bool soft) {
    if (!order_) throw Error(ErrorCode::Invalid, "No index order is set");
    bool prefix = key.isCharacter() && !context_.settings().exact;
    forgetRows();
    uint32_t nearest = 0;
    int64_t hit = order_->seek(key, prefix, &nearest);
    int64_t r = hit != 0 ? hit : nearest;
    // The order holds deleted rows; the first visible row at or after the hit decides, and
    // its key is looked at only when it is not the order's own hit.
    bool moved = false;
    if (r != 0 && !visible(r)) {
        r = nextVisible(r);
        moved = true;
    }
    found_ = hit != 0 && r > 0 && (!moved || keyMatches(static_cast<uint32_t>(r), key, prefix));
    if (found_ || (soft && r > 0)) {
        moveTo(r);
    } else {
        standAtEnd();
    }
    return found_;
}

int WorkArea::fieldIndex(std::string_view name) const {
    return table_->fieldIndex(name);
}

int WorkArea::field(std::string_view name) const {
    int f = table_->fieldIndex(name);
    if (f < 0)
        throw Error(ErrorCode::NotFound, "Variable '" + std::string(name) + "' is not found");
    return f;
}

void WorkArea::needRow() const {
    if (eof_) throw Error(ErrorCode::Invalid, "No current record: past the end of " + alias_);
}

Value WorkArea::get(std::string_view name) {
    return get(field(name));
}

Value WorkArea::get(int f) {
    if (f < 0 || f >= table_->fieldCount())
        throw Error(ErrorCode::Invalid, "Field position out of range");
    if (eof_) return blankValue(table_->fields()[f]);
    if (buffer_) return buffer_->value(pos_, f);
    return table_->decode(f, row(static_cast<uint32_t>(pos_)));
}

void WorkArea::replace(std::string_view name, const Value& v) {
    replace(field(name), v);
}

void WorkArea::replace(int f, const Value& v) {
    needRow();
    if (buffer_)
        buffer_->put(pos_, f, v);
    else
        table_->put(static_cast<uint32_t>(pos_), f, v);
}

bool WorkArea::deleted() {
    if (eof_) return false;
    if (buffer_) return buffer_->deleted(pos_);
    return row(static_cast<uint32_t>(pos_))[0] == '*';
}

void WorkArea::mark(bool deleted) {
    needRow();
    if (buffer_)
        buffer_->setDeleted(pos_, deleted);
    else
        table_->setDeleted(static_cast<uint32_t>(pos_), deleted);
}

void WorkArea::deleteRecord() {
    mark(true);
}
void WorkArea::recall() {
    mark(false);
}

int64_t WorkArea::appendBlank() {
    // Row buffering stores the row being left before the new one exists.
    if (buffering_ == Buffering::Row) standAtEnd();
    int64_t r = buffer_ ? buffer_->appendBlank() : static_cast<int64_t>(table_->appendBlank());
    if (r > 0) count_ = std::max(count_, static_cast<uint32_t>(r));
    moveTo(r);
    return r;
}

uint32_t WorkArea::recordCount() {
    return recount();
}

uint32_t WorkArea::visibleCount() {
    bool hidden = context_.settings().deletedHidden;
    uint32_t n = 0;
    if (!hidden && !filter_) {
        n = table_->recordCount();
    } else {
        table_->scan([&](const RecordRef& r) {
            if ((!hidden || !r.deleted()) && (!filter_ || filter_(r))) ++n;
            return true;
        });
    }
    if (!buffer_) return n;
    for (int64_t id : buffer_->pendingRows()) {
        if (id < 0) {
            if (!hidden || !buffer_->deleted(id)) ++n;
        } else if (hidden) {
            bool was = table_->isDeleted(static_cast<uint32_t>(id));
            bool now = buffer_->deleted(id);
            if (was && !now) ++n;
            if (!was && now) --n;
        }
    }
    return n;
}

void WorkArea::setBuffering(Buffering mode) {
    if (mode == Buffering::None) {
        if (buffer_ && !buffer_->empty())
            throw Error(ErrorCode::Invalid, "Table buffer has uncommitted changes");
        buffer_.reset();
    } else if (!buffer_) {
        buffer_ = std::make_unique<RowBuffer>(*table_);
    }
    buffering_ = mode;
}

void WorkArea::followCommit(const CommitResult& r) {
    for (const auto& [id, n] : r.appended)
        if (!eof_ && pos_ == id) pos_ = n;
}

CommitResult WorkArea::commit(bool force) {
    if (!buffer_ || eof_) return {};
    CommitResult r = buffer_->commit(pos_, force);
    followCommit(r);
    return r;
}

CommitResult WorkArea::commitAll(bool force) {
    if (!buffer_) return {};
    CommitResult r = buffer_->commitAll(force);
    followCommit(r);
    return r;
}

void WorkArea::revertAll() {
    if (!buffer_) return;
    buffer_->revertAll();
    if (!eof_ && pos_ < 0) standAtEnd();
}

// ---------------------------------------------------------------------------------------------
// TableContext

TableContext::TableContext(std::filesystem::path folder) : folder_(std::move(folder)) {}

TableContext::~TableContext() {
    closeAll();
}

void TableContext::setSettings(const ContextSettings& s) {
    settings_ = s;
    for (auto& [n, a] : areas_) a->applySettings();
}

void TableContext::setDeletedHidden(bool hidden) {
    settings_.deletedHidden = hidden;
}

void TableContext::setLockRetries(int retries) {
    settings_.lockPolicy.retries = retries;
    for (auto& [n, a] : areas_) a->applySettings();
}

void TableContext::setExact(bool exact) {
    settings_.exact = exact;
}

int TableContext::freeArea() const {
    int n = 1;
    for (const auto& [number, a] : areas_) {
        if (number != n) break;
        ++n;
    }
    return n;
}

std::filesystem::path TableContext::resolve(const std::filesystem::path& table) const {
    std::filesystem::path p = table;
    if (!p.has_extension()) p += ".DBF";
    if (p.is_relative() && !folder_.empty()) p = folder_ / p;
    return resolvePath(p);
}

WorkArea& TableContext::use(const std::filesystem::path& table, std::string_view alias,
                            OpenMode mode, int area) {
    std::string name = alias.empty() ? upperText(table.stem().string()) : upperText(alias);
    if (WorkArea* other = find(name); other && other->number() != area)
        throw Error(ErrorCode::Exists, "Alias name is already in use: " + name);
    if (area > 0) areas_.erase(area);  // USE closes what the area held first
    auto t = Table::open(resolve(table), mode, settings_.lockPolicy);
    return adopt(std::move(t), name, area);
}

WorkArea& TableContext::adopt(std::unique_ptr<Table> table, std::string_view alias, int area) {
    std::string name = alias.empty() ? table->name() : upperText(alias);
    if (WorkArea* other = find(name); other && other->number() != area)
        throw Error(ErrorCode::Exists, "Alias name is already in use: " + name);
    if (area <= 0) area = freeArea();
    areas_.erase(area);
    auto a = std::make_unique<WorkArea>(*this, area, name, std::move(table));
    WorkArea& ref = *a;
    areas_.emplace(area, std::move(a));
    current_ = area;
    ref.goTop();
    return ref;
}

WorkArea* TableContext::find(std::string_view alias) {
    for (auto& [n, a] : areas_)
        if (sameName(a->alias(), alias)) return a.get();
    return nullptr;
}

WorkArea* TableContext::find(int number) {
    auto it = areas_.find(number);
    return it == areas_.end() ? nullptr : it->second.get();
}

WorkArea& TableContext::area(std::string_view alias) {
    WorkArea* a = find(alias);
    if (!a) throw Error(ErrorCode::NotFound, "Alias '" + std::string(alias) + "' is not found");
    return *a;
}

std::vector<std::string> TableContext::aliases() const {
    std::vector<std::string> out;
    for (const auto& [n, a] : areas_) out.push_back(a->alias());
    return out;
}

WorkArea& TableContext::select(std::string_view alias) {
    WorkArea& a = area(alias);
    current_ = a.number();
    return a;
}

void TableContext::select(int number) {
    if (number < 0) throw Error(ErrorCode::Invalid, "Invalid work area number");
    current_ = number == 0 ? freeArea() : number;
}

WorkArea* TableContext::current() {
    return find(current_);
}

std::string TableContext::currentAlias() {
    WorkArea* a = current();
    return a ? a->alias() : std::string();
}

void TableContext::close(std::string_view alias) {
    if (WorkArea* a = find(alias)) areas_.erase(a->number());
}

void TableContext::close(int number) {
    areas_.erase(number);
}

void TableContext::closeAll() {
    areas_.clear();
    current_ = 1;
}

Value TableContext::fieldValue(std::string_view alias, std::string_view field) {
    return area(alias).get(field);
}

Value TableContext::fieldValue(std::string_view field) {
    WorkArea* a = current();
    if (!a) throw Error(ErrorCode::NotFound, "No table is open in the current work area");
    return a->get(field);
}

}  // namespace xbase
