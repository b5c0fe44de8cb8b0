#include "suite/month_files.h"

#include <algorithm>
#include <cctype>

#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/index/structural.h"

namespace suite {

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

namespace {

struct KindNames {
    const char* win;    // TRACON + mm + .DBF
    const char* dos;    // KVTRACON. + mm
    const char* index;  // KVTRCOX + n + . + mm; null for balance files
    int indexCount;
};

KindNames namesOf(MonthFile kind) {
    switch (kind) {
        case MonthFile::AccountingLines:
            return {"TRACON", "KVTRACON", "KVTRCOX", 2};
        case MonthFile::BudgetLines:
            return {"TRAPRE", "KVTRAPRE", "KVTRPRX", 2};
        case MonthFile::BankLines:
            return {"TRABAN", "KVTRABAN", "KVTRBAX", 2};
        case MonthFile::VoucherHeaders:
            return {"TRACBZ", "KVTRACBZ", "KVTRCZX", 1};
        case MonthFile::AccountingBalances:
            return {"DAACON", "KVDAACON", nullptr, 0};
        case MonthFile::BudgetBalances:
            return {"DAAPRE", "KVDAAPRE", nullptr, 0};
        case MonthFile::BankBalances:
            return {"DAABAN", "KVDAABAN", nullptr, 0};
    }
    return {"", "", nullptr, 0};
}

// The voucher order first, then the account order.
const char* const kIndexKeys[] = {"TIPO_COMP+COMPROBA+DTOS(FECHA_COM)", "CODIGO+DTOS(FECHA_COM)"};

std::string trimmedUpper(std::string_view s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    std::string out = b == std::string_view::npos ? "" : std::string(s.substr(b, e - b + 1));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The accounts of a chart for a balance file: every account that is not a summary (a code
// ending in "."), restricted to bank accounts when `banks`.
std::vector<std::pair<std::string, std::string>> chartAccounts(const fs::path& dataFolder,
                                                               const char* chart, bool banks) {
    std::vector<std::pair<std::string, std::string>> out;
    fs::path path = xbase::resolvePath(dataFolder, std::string(chart) + ".DBF");
    if (!xbase::fileExists(path)) return out;
    auto t = Table::open(path, xbase::OpenMode::ReadOnly);
    int codigo = t->fieldIndex("codigo"), nombre = t->fieldIndex("nombre"),
        palabras = t->fieldIndex("palabras"), aplica = t->fieldIndex("aplica");
    if (codigo < 0) return out;
    int name = nombre >= 0 ? nombre : palabras;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string code = rtrim(r.text(codigo));
        if (code.empty() || code.back() == '.') return true;
        if (banks && (aplica < 0 || trimmedUpper(r.text(aplica)) != "B")) return true;
        out.emplace_back(code, name >= 0 ? rtrim(r.text(name)) : std::string());
        return true;
    });
    return out;
}

}  // namespace

Flavour flavourOf(std::string_view g_versionnuv) {
    return trimmedUpper(g_versionnuv) == "DOS" ? Flavour::Dos : Flavour::Win;
}

std::string monthFileName(MonthFile kind, std::string_view mm, Flavour flavour) {
    KindNames n = namesOf(kind);
    if (flavour == Flavour::Dos) return std::string(n.dos) + "." + std::string(mm);
    return std::string(n.win) + std::string(mm) + ".DBF";
}

std::string twoDigitMonth(int month) {
    if (month < 1 || month > 12) return {};
    return std::string(1, char('0' + month / 10)) + char('0' + month % 10);
}

std::vector<MonthIndex> monthIndexes(MonthFile kind, std::string_view mm) {
    KindNames n = namesOf(kind);
    std::vector<MonthIndex> out;
    for (int i = 0; i < n.indexCount; ++i)
        out.push_back(
            {std::string(n.index) + std::to_string(i + 1) + "." + std::string(mm), kIndexKeys[i]});
    return out;
}

const xbase::FieldList& balanceFields() {
    static const xbase::FieldList fields = {
        xbase::makeField("CODIGO", 'C', 40), xbase::makeField("NOMBRE", 'C', 60),
        xbase::makeField("SALDOANT", 'N', 20, 2), xbase::makeField("DEBITOS", 'N', 20, 2),
        xbase::makeField("CREDITOS", 'N', 20, 2)};
    return fields;
}

std::unique_ptr<Table> openMonthFile(const fs::path& dataFolder, MonthFile kind,
                                     std::string_view mm, Flavour flavour, xbase::OpenMode mode,
                                     xbase::LockPolicy policy) {
    fs::path path = xbase::resolvePath(dataFolder, monthFileName(kind, mm, flavour));
    if (!xbase::fileExists(path))
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           "no existe " + (dataFolder / monthFileName(kind, mm, flavour)).string());
    auto t = Table::open(path, mode, std::move(policy));
    if (mode == xbase::OpenMode::ReadOnly) return t;
    for (const auto& idx : monthIndexes(kind, mm)) {
        fs::path file = xbase::resolvePath(dataFolder, idx.fileName);
        if (xbase::fileExists(file))
            xbase::attachIndexFile(*t, file);
        else
            xbase::createIndexFile(*t, file, idx.key);
    }
    return t;
}

void openMonth(const fs::path& programFolder, const fs::path& dataFolder, std::string_view mm,
               Flavour flavour) {
    struct Lines {
        MonthFile kind;
        const char* model;
    };
    const Lines lines[] = {{MonthFile::AccountingLines, "IPTRACON.ORG"},
                           {MonthFile::BudgetLines, "IPTRAPRE.ORG"},
                           {MonthFile::BankLines, "IPTRABAN.ORG"},
                           {MonthFile::VoucherHeaders, "IPTRACON.ORG"}};
    for (const auto& l : lines) {
        fs::path path = xbase::resolvePath(dataFolder, monthFileName(l.kind, mm, flavour));
        if (xbase::fileExists(path)) continue;
        xbase::FieldList fields;
        {
            auto model =
                Table::open(xbase::resolvePath(programFolder, l.model), xbase::OpenMode::ReadOnly);
            fields = model->fields();
        }
        auto t = Table::create(path, fields);
        for (const auto& idx : monthIndexes(l.kind, mm))
            xbase::createIndexFile(*t, xbase::resolvePath(dataFolder, idx.fileName), idx.key);
    }
    struct Balances {
        MonthFile kind;
        const char* chart;
        bool banks;
    };
    const Balances balances[] = {{MonthFile::AccountingBalances, "KVMAE", false},
                                 {MonthFile::BudgetBalances, "KVMAEPRE", false},
                                 {MonthFile::BankBalances, "KVMAE", true}};
    for (const auto& b : balances) {
        fs::path path = xbase::resolvePath(dataFolder, monthFileName(b.kind, mm, flavour));
        if (xbase::fileExists(path)) continue;
        auto t = Table::create(path, balanceFields());
        for (const auto& [code, name] : chartAccounts(dataFolder, b.chart, b.banks))
            t->append({Value(code), Value(name), Value(0.0), Value(0.0), Value(0.0)});
        t->flush();
    }
}

}  // namespace suite
