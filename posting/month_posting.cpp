#include "posting/month_posting.h"

#include "posting/posting_session.h"
#include "shell/program.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

namespace posting {

using suite::MonthFile;
using xbase::Table;

namespace {

std::string fileText(shell::Program& program, MonthFile file, const std::string& mm) {
    return suite::monthFileName(file, mm, suite::flavourOf(program.text("g_versionnuv")));
}

}  // namespace

xbase::LockPolicy MonthPosting::boundedWait() {
    return {1500, std::chrono::milliseconds(20), {}};
}

MonthPosting::MonthPosting(shell::Program& program, std::string mm, xbase::LockPolicy wait)
    : program_(program), mm_(std::move(mm)), wait_(std::move(wait)) {}

MonthPosting::~MonthPosting() = default;

AccountingLine& MonthPosting::line(MonthFile file) {
    return pending_[file].emplace_back();
}

size_t MonthPosting::pendingLines() const {
    size_t n = 0;
    for (const auto& [file, lines] : pending_) n += lines.size();
    return n;
}

size_t MonthPosting::pendingLines(MonthFile file) const {
    auto it = pending_.find(file);
    return it == pending_.end() ? 0 : it->second.size();
}

void MonthPosting::move(BalanceApp app, std::string_view account, double amount) {
    moves_.push_back({app, std::string(account), amount});
}

std::vector<MonthPosting::Difference> MonthPosting::unbalanced() const {
    std::vector<Difference> out;
    for (MonthFile file : {MonthFile::AccountingLines, MonthFile::BudgetLines}) {
        auto it = pending_.find(file);
        if (it == pending_.end()) continue;
        VoucherSums sums;
        for (const AccountingLine& l : it->second) sums.add(l);
        for (VoucherDifference& d : sums.unbalanced()) out.push_back({std::move(d), file});
    }
    return out;
}

void MonthPosting::commit() {
    if (auto bad = unbalanced(); !bad.empty())
        throw UnbalancedVoucher(bad[0].voucher.tipo_comp, bad[0].voucher.comproba,
                                fileText(program_, bad[0].file, mm_), bad[0].voucher.difference);
    const suite::Flavour flavour = suite::flavourOf(program_.text("g_versionnuv"));
    const auto data = program_.dataFolder();

    // Declared before the transaction, so that they are closed after it ends.
    std::vector<std::unique_ptr<Table>> open;
    MonthBalances balances(data, flavour, wait_);
    xbase::Transaction txn;
    auto hold = [&](Table& t, const std::string& name) {
        t.setLockPolicy(wait_);
        if (!t.lockTable())
            throw xbase::Error(xbase::ErrorCode::Locked,
                               "otro usuario tiene el archivo del mes " + name);
        txn.add(t);
    };
    struct Target {
        Table* table;
        LineLayout layout;
        const std::deque<AccountingLine>* lines;
    };
    std::vector<Target> targets;
    // The line files in the suite's own order (accounting, budget, bank), then the headers.
    for (MonthFile file : {MonthFile::AccountingLines, MonthFile::BudgetLines, MonthFile::BankLines,
                           MonthFile::VoucherHeaders}) {
        auto it = pending_.find(file);
        if (it == pending_.end() || it->second.empty()) continue;
        open.push_back(
            suite::openMonthFile(data, file, mm_, flavour, xbase::OpenMode::Shared, wait_));
        hold(*open.back(), fileText(program_, file, mm_));
        targets.push_back({open.back().get(), LineLayout(*open.back()), &it->second});
    }
    balances.onOpen = [&](Table& t) { hold(t, t.name()); };
    for (const Move& m : moves_) balances.move(m.app, mm_, m.account, m.amount);

    try {
        for (const Target& t : targets)
            for (const AccountingLine& l : *t.lines) t.table->append(t.layout.values(l));
        balances.write();
        txn.commit();
    } catch (...) {
        if (txn.active()) txn.rollback();
        for (auto& t : open) t->joinTransaction(nullptr), t->unlockAll();
        balances.forEachTable([](Table& t) { t.joinTransaction(nullptr), t.unlockAll(); });
        throw;
    }
    for (auto& t : open) t->joinTransaction(nullptr), t->unlockAll();
    balances.forEachTable([](Table& t) { t.joinTransaction(nullptr), t.unlockAll(); });
    pending_.clear();
    moves_.clear();
}

}  // namespace posting
