#include "suite/transfer_program.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "suite/month_files.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/number.h"
#include "xbase/transaction.h"

namespace suite {

namespace fs = std::filesystem;
using xbase::OpenMode;
using xbase::Table;
using xbase::Value;

namespace {

// How long a lock held by another user of the suite's files is waited for: thirty seconds.
xbase::LockPolicy boundedWait() {
    return {1500, std::chrono::milliseconds(20), {}};
}

struct Failure {
    int code;
    std::string message;
};

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

fs::path folderArgument(const std::string& arg) {
    std::string s = arg;
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return fs::path(s);
}

bool twoDigitMonthText(const std::string& mm) {
    if (mm.size() != 2 || !std::isdigit(static_cast<unsigned char>(mm[0])) ||
        !std::isdigit(static_cast<unsigned char>(mm[1])))
        return false;
    int m = (mm[0] - '0') * 10 + (mm[1] - '0');
    return m >= 1 && m <= 12;
}

fs::path dataFolderOf(const std::vector<std::string>& args) {
    fs::path data = folderArgument(args[1]);
    if (!fs::is_directory(data)) throw Failure{2, "no existe la carpeta de datos " + args[1]};
    return data;
}

// The flavour of the data folder's month files: the one whose accounting-lines file exists.
Flavour monthFlavour(const fs::path& data, const std::string& mm) {
    for (Flavour f : {Flavour::Win, Flavour::Dos})
        if (xbase::fileExists(
                xbase::resolvePath(data, monthFileName(MonthFile::AccountingLines, mm, f))))
            return f;
    throw Failure{2, "el mes " + mm + " no está abierto en la contabilidad: no existe " +
                         monthFileName(MonthFile::AccountingLines, mm, Flavour::Win)};
}

std::unique_ptr<Table> openIfPresent(const fs::path& data, const std::string& name, OpenMode mode) {
    fs::path path = xbase::resolvePath(data, name);
    if (!xbase::fileExists(path)) return nullptr;
    return Table::open(path, mode);
}

// Field positions of `to` filled from the field of the same name in `from` (-1: left blank).
std::vector<int> fieldMap(const Table& from, const Table& to) {
    std::vector<int> map;
    for (const auto& f : to.fields()) map.push_back(from.fieldIndex(f.name));
    return map;
}

// A row of `to` from a row of the table `map` was made from: each field that takes the value
// of its namesake's type; the others stay blank.
void mapped(const xbase::RecordRef& from, const std::vector<int>& map, const Table& to,
            std::vector<Value>& out) {
    out.assign(map.size(), Value());
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i] < 0) continue;
        Value v = from.value(map[i]);
        char want = to.fields()[i].type;
        bool fits = (want == 'C' || want == 'M')   ? v.isCharacter()
                    : (want == 'N' || want == 'F') ? v.isNumeric()
                    : want == 'D'                  ? v.isDate()
                    : want == 'L'                  ? v.isLogical()
                                                   : false;
        if (fits) out[i] = std::move(v);
    }
}

TransferRun intracon(const std::vector<std::string>& args) {
    if (args.size() != 3) throw Failure{1, "uso: IPINTRACON <carpeta de datos> <mes>"};
    fs::path data = dataFolderOf(args);
    const std::string& mm = args[2];
    if (!twoDigitMonthText(mm)) throw Failure{1, "mes no válido: " + mm};
    Flavour flavour = monthFlavour(data, mm);

    struct Staged {
        const char* table;
        MonthFile month;
        const char* what;
    };
    const Staged staged[] = {{"IPTRACON.DBF", MonthFile::AccountingLines, "contables"},
                             {"IPTRAPRE.DBF", MonthFile::BudgetLines, "de presupuesto"},
                             {"IPTRABAN.DBF", MonthFile::BankLines, "de bancos"}};
    if (!openIfPresent(data, "IPTRACON.DBF", OpenMode::ReadOnly))
        throw Failure{2, "no existe " + (data / "IPTRACON.DBF").string()};

    std::vector<std::unique_ptr<Table>> keep;  // declared before the transaction: closed after
    xbase::Transaction txn;
    std::string summary;
    // Each staged table is read once, its lines appended as they come: the transaction spills
    // what it cannot hold, so the transfer runs in bounded memory however many lines there are.
    for (const auto& s : staged) {
        auto from = openIfPresent(data, s.table, OpenMode::ReadOnly);
        size_t lines = 0;
        std::unique_ptr<Table> to;
        std::vector<int> map;
        int origen = -1;
        std::vector<Value> line;
        if (from)
            from->scan([&](const xbase::RecordRef& r) {
                if (r.deleted()) return true;
                if (!to) {
                    try {
                        to = openMonthFile(data, s.month, mm, flavour, OpenMode::Shared,
                                           boundedWait());
                    } catch (const xbase::Error& e) {
                        throw Failure{
                            2, "no se pudo abrir el archivo del mes " + mm + ": " + e.what()};
                    }
                    // The month file's table lock for the whole transfer: its rows need no locks
                    // one by one.
                    if (!to->lockTable())
                        throw Failure{
                            2, "el archivo del mes " + mm + " está bloqueado por otro usuario"};
                    txn.add(*to);
                    map = fieldMap(*from, *to);
                    // Every line the suite books from this system carries the module's code in its
                    // origin.
                    origen = to->fieldIndex("ORIGEN");
                    if (origen >= 0 && to->fields()[static_cast<size_t>(origen)].type != 'C')
                        origen = -1;
                }
                mapped(r, map, *to, line);
                if (origen >= 0) line[static_cast<size_t>(origen)] = Value(kBookedOrigin);
                to->append(line);
                ++lines;
                return true;
            });
        if (!summary.empty()) summary += ", ";
        summary += std::to_string(lines) + " líneas " + s.what;
        if (!to) continue;
        keep.push_back(std::move(from));
        keep.push_back(std::move(to));
    }

    // New payers into the suite's directory, one row per CLAVE.
    size_t added = 0;
    if (auto payers = openIfPresent(data, "IPDIR.DBF", OpenMode::ReadOnly)) {
        std::unique_ptr<Table> dir;
        std::set<std::string> present;
        std::vector<int> map;
        int from = -1;
        std::vector<Value> row;
        payers->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            if (!dir) {
                dir = openIfPresent(data, "KVDIR.DBF", OpenMode::Shared);
                if (dir) dir->setLockPolicy(boundedWait());
                if (!dir) throw Failure{2, "no existe " + (data / "KVDIR.DBF").string()};
                if (!dir->lockTable()) throw Failure{2, "KVDIR está bloqueada por otro usuario"};
                txn.add(*dir);
                int clave = dir->fieldIndex("CLAVE");
                from = payers->fieldIndex("CLAVE");
                if (clave < 0 || from < 0)
                    throw Failure{2, "KVDIR o IPDIR no tienen el campo CLAVE"};
                dir->scan([&](const xbase::RecordRef& d) {
                    if (!d.deleted()) present.insert(rtrim(d.text(clave)));
                    return true;
                });
                map = fieldMap(*payers, *dir);
            }
            std::string key = rtrim(r.value(from).str());
            if (key.empty() || !present.insert(key).second) return true;
            mapped(r, map, *dir, row);
            dir->append(row);
            ++added;
            return true;
        });
        if (dir) {
            keep.push_back(std::move(payers));
            keep.push_back(std::move(dir));
        }
    }
    try {
        txn.commit();
    } catch (const std::exception& e) {
        throw Failure{2, std::string("no se pudo escribir en la contabilidad: ") + e.what()};
    }
    for (auto& t : keep) t->joinTransaction(nullptr), t->unlockAll();
    return {0, summary + ", " + std::to_string(added) + " terceros nuevos", {}};
}

xbase::Date parseDate(const std::string& text) {
    int d = 0, m = 0, y = 0;
    char s1 = 0, s2 = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c%d", &d, &s1, &m, &s2, &y) != 5 || s1 != '/' ||
        s2 != '/' || m < 1 || m > 12 || d < 1 || d > 31 || y < 1000)
        throw Failure{1, "fecha no válida: " + text};
    return xbase::Date::fromYmd(y, m, d);
}

// A line's amount as the balance file took it: above zero into DEBITOS, any other, with its
// sign, into CREDITOS, as a whole number.
struct BalanceMove {
    std::string codigo;
    double monto = 0;
};

// Takes each move out of the account's row of the balance file of its month (DAACONmm), in the
// transaction; an account without a row, or a month without a balance file, changes nothing.
void takeOutOfBalances(const fs::path& data, Flavour flavour,
                       const std::vector<std::pair<std::string, BalanceMove>>& moves,
                       xbase::Transaction& txn, std::vector<std::unique_ptr<Table>>& keep) {
    std::map<std::string, std::vector<BalanceMove>> byMonth;
    for (const auto& [month, m] : moves) byMonth[month].push_back(m);
    for (const auto& [month, list] : byMonth) {
        auto daa = openIfPresent(data, monthFileName(MonthFile::AccountingBalances, month, flavour),
                                 OpenMode::Shared);
        if (!daa) continue;
        daa->setLockPolicy(boundedWait());
        int fc = daa->fieldIndex("CODIGO"), fd = daa->fieldIndex("DEBITOS"),
            fk = daa->fieldIndex("CREDITOS");
        if (fc < 0 || fd < 0 || fk < 0) continue;
        std::map<std::string, uint32_t> rows;
        daa->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) rows.emplace(rtrim(r.text(fc)), r.recno());
            return true;
        });
        txn.add(*daa);
        for (const auto& m : list) {
            auto it = rows.find(m.codigo);
            if (it == rows.end()) continue;
            double whole = xbase::roundHalfAway(m.monto, 0);
            int field = whole > 0 ? fd : fk;
            Value now = daa->get(it->second, field);
            daa->put(it->second, field, Value((now.isNumeric() ? now.num() : 0.0) - whole));
        }
        keep.push_back(std::move(daa));
    }
}

TransferRun rever(const std::vector<std::string>& args) {
    if (args.size() != 5)
        throw Failure{1, "uso: IPREVER <carpeta de datos> <mes> <tipo y número> <dd/mm/aaaa>"};
    fs::path data = dataFolderOf(args);
    const std::string& mm = args[2];
    if (!twoDigitMonthText(mm)) throw Failure{1, "mes no válido: " + mm};
    if (args[3].size() < 3) throw Failure{1, "comprobante no válido: " + args[3]};
    std::string type = args[3].substr(0, 2), number = args[3].substr(2);
    parseDate(args[4]);
    Flavour flavour = monthFlavour(data, mm);

    std::vector<std::unique_ptr<Table>> keep;
    xbase::Transaction txn;
    size_t marked = 0;
    std::vector<std::pair<std::string, BalanceMove>> moves;  // balance-file month, what comes out
    for (MonthFile kind : {MonthFile::AccountingLines, MonthFile::BudgetLines, MonthFile::BankLines,
                           MonthFile::VoucherHeaders}) {
        fs::path path = xbase::resolvePath(data, monthFileName(kind, mm, flavour));
        if (!xbase::fileExists(path)) continue;
        auto t = openMonthFile(data, kind, mm, flavour, OpenMode::Shared, boundedWait());
        int tc = t->fieldIndex("TIPO_COMP"), cp = t->fieldIndex("COMPROBA");
        if (tc < 0 || cp < 0) continue;
        const bool lines = kind == MonthFile::AccountingLines;
        int fcod = t->fieldIndex("CODIGO"), fmon = t->fieldIndex("MONTO"),
            ftip = t->fieldIndex("TIPO"), ffec = t->fieldIndex("FECHA_COM");
        std::vector<uint32_t> hits;
        t->scan([&](const xbase::RecordRef& r) {
            if (r.deleted() || rtrim(r.text(tc)) != type || rtrim(r.text(cp)) != number)
                return true;
            hits.push_back(r.recno());
            // Bill lines went into the balance file of their accounting month when they were
            // posted; they come out of it by the same rule.
            if (lines && fcod >= 0 && fmon >= 0 && ftip >= 0 && rtrim(r.text(ftip)) == "FC") {
                std::string month = mm;
                if (ffec >= 0) {
                    Value d = r.value(ffec);
                    if (d.isDate() && !d.date().empty()) month = twoDigitMonth(d.date().month());
                }
                moves.push_back({month, {rtrim(r.text(fcod)), r.number(fmon)}});
            }
            return true;
        });
        if (hits.empty()) continue;
        txn.add(*t);
        for (uint32_t r : hits) t->setDeleted(r, true);
        marked += hits.size();
        keep.push_back(std::move(t));
    }
    if (marked == 0) throw Failure{2, "el comprobante " + args[3] + " no está en el mes " + mm};
    takeOutOfBalances(data, flavour, moves, txn, keep);
    txn.commit();
    for (auto& t : keep) t->joinTransaction(nullptr), t->unlockAll();
    return {0, std::to_string(marked) + " líneas reversadas", {}};
}

TransferRun altf3(const fs::path& programFolder, const std::vector<std::string>& args) {
    if (args.size() != 3) throw Failure{1, "uso: ALTF3 <carpeta de datos> <archivo de texto>"};
    fs::path file = args[2];
    if (file.is_relative()) file = programFolder / file;
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Failure{2, "no se puede leer el archivo " + file.string()};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {0, file.string(), printableText(bytes)};
}

std::string quoted(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \"\t") == std::string::npos) return a;
    std::string out = "\"";
    for (char c : a) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::string printableText(std::string_view bytes) {
    std::string plain;
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {  // ESC and the command letter; "@" and "!" style codes take no more
            if (i + 1 < bytes.size()) {
                char cmd = bytes[i + 1];
                ++i;
                // Codes with one parameter byte (line spacing, character width, pitch, ...).
                if (std::string_view("!-3AJMNQWlmx").find(cmd) != std::string_view::npos &&
                    i + 1 < bytes.size())
                    ++i;
            }
            continue;
        }
        if (c == '\f') {
            plain += '\n';
            continue;
        }
        if (c == '\r') continue;
        if (c < 0x20 && c != '\n' && c != '\t') continue;
        plain += static_cast<char>(c);
    }
    return xbase::cp1252ToUtf8(plain);
}

TransferRun runTransfer(const std::string& programName, const fs::path& programFolder,
                        const std::vector<std::string>& args) {
    (void)programName;
    try {
        if (args.empty()) throw Failure{1, "uso: IPINTRACON | IPREVER | ALTF3 <argumentos>"};
        if (args[0] == "IPINTRACON") return intracon(args);
        if (args[0] == "IPREVER") return rever(args);
        if (args[0] == "ALTF3") return altf3(programFolder, args);
        throw Failure{1, "verbo desconocido: " + args[0]};
    } catch (const Failure& f) {
        return {f.code, f.message, {}};
    } catch (const std::exception& e) {
        return {2, e.what(), {}};
    }
}

void logTransferCall(const std::string& programName, const fs::path& programFolder,
                     const std::vector<std::string>& args, const TransferRun& run) {
    std::string stem = fs::path(programName).stem().string();
    std::ofstream log(programFolder / (stem + ".LOG"), std::ios::app);
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    log << when << " " << programName;
    for (const auto& a : args) log << " " << quoted(a);
    log << " -> " << run.exitCode << " " << run.message << "\n";
}

}  // namespace suite
