#include "posting/month_balances.h"

#include <cctype>

#include "platform/folders.h"
#include "templates/table_access.h"
#include "xbase/number.h"

namespace posting {

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

std::optional<BalanceApp> balanceApp(std::string_view g_apl) {
    std::string s = templates::trimmed(g_apl);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s == "CON") return BalanceApp::Con;
    if (s == "PRE") return BalanceApp::Pre;
    if (s == "BAN") return BalanceApp::Ban;
    return std::nullopt;
}

struct MonthBalances::File {
    std::unique_ptr<Table> table;  // null: the month has no such balance file
    std::map<std::string, uint32_t, std::less<>> rows;
    int debitos = -1, creditos = -1;
    // What the moves add to each row's field: whole numbers, so their sum added once is what
    // adding them one by one would store.
    std::map<std::pair<uint32_t, int>, double> pending;
};

MonthBalances::MonthBalances(fs::path dataFolder, suite::Flavour flavour, xbase::LockPolicy wait)
    : data_(std::move(dataFolder)), flavour_(flavour), wait_(std::move(wait)) {}

MonthBalances::~MonthBalances() = default;

MonthBalances::File* MonthBalances::file(BalanceApp app, std::string_view mm) {
    auto key = std::make_pair(static_cast<int>(app), std::string(mm));
    auto it = files_.find(key);
    if (it != files_.end()) return it->second->table ? it->second.get() : nullptr;
    const suite::MonthFile kind = app == BalanceApp::Con   ? suite::MonthFile::AccountingBalances
                                  : app == BalanceApp::Pre ? suite::MonthFile::BudgetBalances
                                                           : suite::MonthFile::BankBalances;
    auto f = std::make_unique<File>();
    if (auto path = platform::findInFolder(data_, suite::monthFileName(kind, mm, flavour_))) {
        f->table = Table::open(*path, xbase::OpenMode::Shared, wait_);
        int codigo = f->table->fieldIndex("CODIGO");
        f->debitos = f->table->fieldIndex("DEBITOS");
        f->creditos = f->table->fieldIndex("CREDITOS");
        if (codigo < 0 || f->debitos < 0 || f->creditos < 0) {
            f->table.reset();
        } else {
            f->table->scan([&](const xbase::RecordRef& r) {
                if (!r.deleted())
                    f->rows.emplace(templates::trimmedRight(r.text(codigo)), r.recno());
                return true;
            });
        }
    }
    File* out = f->table ? f.get() : nullptr;
    files_.emplace(std::move(key), std::move(f));
    if (out && onOpen) onOpen(*out->table);
    return out;
}

void MonthBalances::add(BalanceApp app, std::string_view mm, std::string_view account,
                        double amount, double sign) {
    File* f = file(app, mm);
    if (!f) return;
    const size_t end = account.find_last_not_of(' ');
    auto it = f->rows.find(account.substr(0, end == std::string_view::npos ? 0 : end + 1));
    if (it == f->rows.end()) return;
    const double whole = xbase::roundHalfAway(amount, 0);
    const int field = whole > 0 ? f->debitos : f->creditos;
    f->pending[{it->second, field}] += sign * whole;
}

void MonthBalances::actsaldodaa(std::string_view g_apl, std::string_view mm,
                                std::string_view account, double amount) {
    if (auto app = balanceApp(g_apl)) move(*app, mm, account, amount);
}

void MonthBalances::move(BalanceApp app, std::string_view mm, std::string_view account,
                         double amount) {
    add(app, mm, account, amount, 1);
}

void MonthBalances::takeOut(BalanceApp app, std::string_view mm, std::string_view account,
                            double amount) {
    add(app, mm, account, amount, -1);
}

void MonthBalances::write() {
    for (auto& [key, f] : files_) {
        if (!f->table) continue;
        for (const auto& [at, whole] : f->pending) {
            Value now = f->table->get(at.first, at.second);
            const double before = now.isNumeric() ? now.num() : 0.0;
            f->table->put(at.first, at.second, Value(before + whole));
        }
        f->pending.clear();
    }
}

void MonthBalances::drop() {
    for (auto& [key, f] : files_) f->pending.clear();
}

bool MonthBalances::pending() const {
    for (const auto& [key, f] : files_)
        if (!f->pending.empty()) return true;
    return false;
}

void MonthBalances::forEachTable(const std::function<void(Table&)>& fn) {
    for (auto& [key, f] : files_)
        if (f->table) fn(*f->table);
}

}  // namespace posting
