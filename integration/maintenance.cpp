#include "integration/maintenance.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "integration/recoding.h"
#include "platform/settings_file.h"
#include "platform/table_export.h"
#include "register/cadastral_load.h"
#include "shell/funciones.h"
#include "shell/modules.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace integration {

namespace fs = std::filesystem;
namespace L = templates::IPTRAIDC;
namespace M = templates::IPMAE;
using desk::Icon;
using xbase::Table;
using xbase::Value;

namespace {

std::string upper(std::string_view s) {
    return xbase::upperText(s);
}

// The repairs of other installations, as the library lists them; those built here first.
constexpr std::string_view kBuiltOneOffs[] = {"MERLAT",  "VENCEQUEMBA", "BRISAL",
                                              "AVALUOS", "LLENAIP",     "ADICIONAR"};
constexpr std::string_view kOtherOneOffs[] = {
    "ORBELA",       "CUNDAL",     "QUEMBA",   "PELMAR",  "descuadres",  "auditoria",
    "ultimoquemba", "AJUSTEPAGO", "TENDUY08", "CUADRAR", "CAMBIARTIPO", "PRC"};

bool listed(std::span<const std::string_view> names, std::string_view name) {
    const std::string key = upper(name);
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return upper(n) == key; });
}

platform::SettingsFile oneOffSettings(const fs::path& data) {
    return platform::SettingsFile::load(data / kOneOffSwitch);
}

int need(const Table& t, std::string_view name) {
    const int i = t.fieldIndex(name);
    if (i < 0)
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           "falta el campo " + std::string(name) + " en " + t.path().string());
    return i;
}

std::unique_ptr<Table> shared(shell::Program& program, std::string_view name) {
    return templates::openShared(program.dataFolder(), name);
}

// The live rows of `t` that `match` keeps, in record order.
std::vector<uint32_t> rowsWhere(Table& t,
                                const std::function<bool(const xbase::RecordRef&)>& match) {
    std::vector<uint32_t> rows;
    t.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && match(r)) rows.push_back(r.recno());
        return true;
    });
    return rows;
}

// The first live row of a single-row table; 0 when it has none.
uint32_t firstRow(Table& t) {
    auto rows = rowsWhere(t, [](const xbase::RecordRef&) { return true; });
    return rows.empty() ? 0 : rows.front();
}

// A text cut to what a field of `width` bytes holds in the table's code page.
std::string fitted(const std::string& text, int width) {
    std::string bytes = xbase::utf8ToCp1252(text);
    if (bytes.size() <= static_cast<size_t>(width)) return text;
    return xbase::cp1252ToUtf8(std::string_view(bytes).substr(0, static_cast<size_t>(width)));
}

void closeAll(shell::Program& program) {
    if (program.context) program.context->closeAll();
}

void done(shell::Program& program, std::string text, std::optional<std::string> title, Icon icon) {
    program.ui().message({std::move(text), std::move(title), icon});
}

constexpr const char* kTerminado = "Proceso terminado sactisfactoriamente";

// A table name of the switch: a plain name (no folder, no ".."), with or without ".DBF".
std::string plainTableName(std::string name, std::string_view setting) {
    name = templates::trimmed(name);
    if (name.size() > 4 && upper(name.substr(name.size() - 4)) == ".DBF")
        name.resize(name.size() - 4);
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." ||
        name == "..")
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           std::string(setting) + " de " + kOneOffSwitch +
                               " no nombra una tabla de la carpeta: \"" + name + "\"");
    return name;
}

}  // namespace

std::string noSuchProcess(std::string_view name) {
    return "No existe el proceso " + std::string(name);
}

bool isOneOff(std::string_view name) {
    return listed(kBuiltOneOffs, name) || listed(kOtherOneOffs, name);
}

bool oneOffEnabled(const fs::path& dataFolder, std::string_view name) {
    if (!listed(kBuiltOneOffs, name)) return false;
    return oneOffSettings(dataFolder).logical(name, false);
}

void VIRALA(shell::Program& program) {
    {
        std::string prescripcion, anulacion;
        {
            auto par = shared(program, templates::IPPARAME::kTable);
            if (uint32_t row = firstRow(*par)) {
                prescripcion = templates::trimmedAt(*par, row, templates::IPPARAME::codprscrp);
                anulacion = templates::trimmedAt(*par, row, templates::IPPARAME::codanulac);
            }
        }
        auto ledger = shared(program, L::kTable);
        const int detall = need(*ledger, L::detall_ban), codDe = need(*ledger, L::cod_de);
        std::vector<std::pair<uint32_t, const std::string*>> changes;
        ledger->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            const std::string d = templates::strippedAt(r, detall);
            if (d == "PRESCRIPCION") changes.emplace_back(r.recno(), &prescripcion);
            if (d == "ANULACION") changes.emplace_back(r.recno(), &anulacion);
            return true;
        });
        xbase::Transaction txn;
        txn.add(*ledger);
        for (const auto& [recno, account] : changes) ledger->put(recno, codDe, Value(*account));
        txn.commit();
    }
    done(program, std::string(kTerminado) + ", Reindexe", desk::kTitle, Icon::Information);
}

void ACTUALIZAR(shell::Program& program) {
    {
        // Name and identity number of each property by its account.
        std::map<std::string, std::pair<std::string, std::string>> owners;
        {
            auto mae = shared(program, M::kTable);
            const int cuenta = need(*mae, M::cuentapre), apellidos = need(*mae, M::apellidos),
                      nombres = need(*mae, M::nombres), ide = need(*mae, M::numero_ide);
            mae->scan([&](const xbase::RecordRef& r) {
                if (r.deleted()) return true;
                const std::string account = templates::strippedAt(r, cuenta);
                if (account.empty()) return true;
                owners[account] = {
                    templates::strippedAt(r, apellidos) + " " + templates::strippedAt(r, nombres),
                    xbase::formatFixed(templates::numberAt(r, ide), 0)};
                return true;
            });
        }
        auto dir = shared(program, "KVDIR");
        const int clave = need(*dir, "clave"), nombre = need(*dir, "nombre"),
                  direc4 = need(*dir, "direc4");
        const int nombreWidth = dir->fields()[static_cast<size_t>(nombre)].width;
        const int direc4Width = dir->fields()[static_cast<size_t>(direc4)].width;
        std::vector<std::pair<uint32_t, const std::pair<std::string, std::string>*>> changes;
        dir->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            auto it = owners.find(templates::strippedAt(r, clave));
            if (it != owners.end()) changes.emplace_back(r.recno(), &it->second);
            return true;
        });
        xbase::Transaction txn;
        txn.add(*dir);
        for (const auto& [recno, owner] : changes) {
            dir->put(recno, nombre, Value(fitted(owner->first, nombreWidth)));
            dir->put(recno, direc4, Value(fitted(owner->second, direc4Width)));
        }
        txn.commit();
    }
    done(program, "Proceso realizado con Exito", std::nullopt, Icon::Exclamation);
}

void ACTESTRATO(shell::Program& program) {
    auto mae = shared(program, M::kTable);
    const int codigo = need(*mae, M::cod_estrat), texto = need(*mae, M::estrato);
    std::vector<std::pair<uint32_t, int>> changes;
    mae->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        if (templates::strippedAt(r, codigo).empty()) changes.emplace_back(r.recno(), codigo);
        if (templates::strippedAt(r, texto).empty()) changes.emplace_back(r.recno(), texto);
        return true;
    });
    xbase::Transaction txn;
    txn.add(*mae);
    for (const auto& [recno, field] : changes)
        mae->put(recno, field, Value(std::string(field == codigo ? "01" : "01 ESTRATO")));
    txn.commit();
}

void parametros(shell::Program& program) {
    {
        // Nobody else may have the parameters open while their structure changes.
        auto par = templates::openTable(program.dataFolder(), templates::IPPARAME::kTable,
                                        xbase::OpenMode::Exclusive, {0, {}, {}});
        if (par->hasField(templates::IPPARAME::anodscto))
            throw xbase::Error(xbase::ErrorCode::Exists,
                               "el campo ANODSCTO ya existe en " + par->path().string());
        par->addFields({xbase::FieldDef{"ANODSCTO", 'N', 4, 0}});
    }
    done(program, "Proceso Realizado con Exito", std::nullopt, Icon::Information);
}

std::string accountInGroup(std::string_view codigo) {
    const std::string account = templates::trimmedRight(std::string(codigo));
    return "1.3.10" + (account.size() > 6 ? account.substr(6) : std::string());
}

void CIERRE(shell::Program& program, std::chrono::milliseconds stepDelay) {
    // The recoding tells its own outcome; the move goes on whatever it was.
    ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR(program, stepDelay);
    {
        auto ledger = shared(program, L::kTable);
        const int codigo = need(*ledger, L::codigo);
        std::vector<std::pair<uint32_t, std::string>> changes;
        ledger->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            const std::string now = templates::trimmedAt(r, codigo);
            std::string moved = accountInGroup(now);
            if (moved != now) changes.emplace_back(r.recno(), std::move(moved));
            return true;
        });
        xbase::Transaction txn;
        txn.add(*ledger);
        for (const auto& [recno, account] : changes) ledger->put(recno, codigo, Value(account));
        txn.commit();
    }
    closeAll(program);
    done(program, "PROCESO FINALIZADO", std::nullopt, Icon::None);
}

void VIRALA2008(shell::Program& program) {
    using Bill = std::tuple<std::string, std::string, long long>;  // account, number, tax year
    std::set<Bill> listedBills;
    {
        auto list = shared(program, "anulacion2008");
        const int apu = need(*list, "apu_dir"), numero = need(*list, "numero"),
                  ano = need(*list, "prdopago");
        list->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted())
                listedBills.emplace(templates::strippedAt(r, apu), templates::strippedAt(r, numero),
                                    static_cast<long long>(templates::numberAt(r, ano)));
            return true;
        });
    }
    auto ledger = shared(program, L::kTable);
    const int apu = need(*ledger, L::apu_dir), numero = need(*ledger, L::numero),
              ano = need(*ledger, L::prdopago), monto = need(*ledger, L::monto),
              tipo = need(*ledger, L::tipo);
    // Each listed bill's balance in cents, and its bill rows.
    std::map<Bill, std::pair<int64_t, std::vector<uint32_t>>> bills;
    ledger->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        Bill b{templates::strippedAt(r, apu), templates::strippedAt(r, numero),
               static_cast<long long>(templates::numberAt(r, ano))};
        if (!listedBills.count(b)) return true;
        auto& [balance, rows] = bills[b];
        balance += xbase::toUnits(templates::numberAt(r, monto));
        if (templates::strippedAt(r, tipo) == "FC") rows.push_back(r.recno());
        return true;
    });
    xbase::Transaction txn;
    txn.add(*ledger);
    for (const auto& [bill, owed] : bills)
        if (owed.first > 0)
            for (uint32_t recno : owed.second) ledger->setDeleted(recno, true);
    txn.commit();
}

void MERLAT(shell::Program& program) {
    {
        auto ledger = shared(program, L::kTable);
        const int tipo = need(*ledger, L::tipo), codcon = need(*ledger, L::codcon);
        auto rows = rowsWhere(*ledger, [&](const xbase::RecordRef& r) {
            return templates::strippedAt(r, tipo) == "FC" &&
                   templates::strippedAt(r, codcon) == "CAS";
        });
        xbase::Transaction txn;
        txn.add(*ledger);
        for (uint32_t recno : rows) ledger->setDeleted(recno, true);
        txn.commit();
    }
    closeAll(program);
    done(program, kTerminado, desk::kTitle, Icon::Information);
}

void VENCEQUEMBA(shell::Program& program) {
    {
        auto ledger = shared(program, L::kTable);
        const int ano = need(*ledger, L::prdopago), vence = need(*ledger, L::vence);
        std::vector<std::pair<uint32_t, int>> changes;
        ledger->scan([&](const xbase::RecordRef& r) {
            const double year = templates::numberAt(r, ano);
            if (!r.deleted() && (year == 2006 || year == 2007))
                changes.emplace_back(r.recno(), static_cast<int>(year));
            return true;
        });
        xbase::Transaction txn;
        txn.add(*ledger);
        for (const auto& [recno, year] : changes)
            ledger->put(recno, vence, Value(xbase::Date::fromYmd(year, 1, 1)));
        txn.commit();
    }
    closeAll(program);
    done(program, kTerminado, std::string(), Icon::Information);
}

void BRISAL(shell::Program& program) {
    namespace Q = templates::IPMLQPRV;
    auto par = shared(program, templates::IPPARAME::kTable);
    auto lines = shared(program, Q::kTable);
    const int renglon = need(*lines, Q::renglon), codcon = need(*lines, Q::codcon);
    const int intepaz = need(*par, templates::IPPARAME::intepaz);
    const std::pair<int, const char*> concepts[] = {{5, "PAZSA"}, {6, "PAZDE"}, {7, "PAZHO"}};
    std::vector<std::pair<uint32_t, const char*>> changes;
    lines->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        const double line = templates::numberAt(r, renglon);
        for (const auto& [n, code] : concepts)
            if (line == n) changes.emplace_back(r.recno(), code);
        return true;
    });
    const uint32_t row = firstRow(*par);
    xbase::Transaction txn;
    txn.add(*par);
    txn.add(*lines);
    if (row) par->put(row, intepaz, Value(1.0));
    for (const auto& [recno, code] : changes) lines->put(recno, codcon, Value(std::string(code)));
    txn.commit();
}

void AVALUOS(shell::Program& program) {
    desk::Ui& ui = program.ui();
    desk::FileRequest request;
    request.title = std::string(reg::codazzi_text::Titulo);
    request.filter = std::string(reg::codazzi_text::Filtro) + " (*.DAT *.dat)";
    request.openText = std::string(reg::codazzi_text::Abrir);
    request.folder = program.dataFolder();
    const desk::FileChoice choice = ui.openFile(request);
    if (choice.button != desk::FileButton::Open || choice.path.empty()) {
        ui.inform(std::string(reg::codazzi_text::SinArchivo), desk::kTitle, Icon::Stop);
        return;
    }
    const fs::path data = program.dataFolder();
    const reg::CadastralFile file = reg::readCadastralFile(choice.path);

    // The codes of the two lists, trimmed.
    const platform::SettingsFile settings = oneOffSettings(data);
    std::set<std::string> codes;
    for (const char* list : {"AVALUOS_CODIGOS1", "AVALUOS_CODIGOS2"}) {
        const std::string text = settings.text(list, "");
        size_t from = 0;
        while (from <= text.size()) {
            size_t to = text.find(',', from);
            if (to == std::string::npos) to = text.size();
            std::string code = templates::trimmed(text.substr(from, to - from));
            if (!code.empty()) codes.insert(std::move(code));
            from = to + 1;
        }
    }
    // The file's lines by code.
    std::multimap<std::string, const reg::CadastralLine*> byCode;
    for (const auto& l : file.lines) byCode.emplace(templates::trimmed(l.codpredial), &l);

    // (account, code, value, year), each once, in register order.
    using Tuple = std::tuple<std::string, std::string, double, int>;
    std::vector<Tuple> tuples;
    {
        std::set<Tuple> seen;
        auto mae = shared(program, M::kTable);
        const int codpre = need(*mae, M::codpre), cuenta = need(*mae, M::cuentapre);
        mae->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            const std::string code = templates::strippedAt(r, codpre);
            if (!codes.count(code)) return true;
            const std::string account = templates::strippedAt(r, cuenta);
            auto [from, to] = byCode.equal_range(code);
            for (auto it = from; it != to; ++it) {
                Tuple t{account, code, it->second->avaluo, it->second->periodo};
                if (seen.insert(t).second) tuples.push_back(t);
            }
            return true;
        });
    }
    {
        namespace A = templates::IPAVALUO;
        auto values = shared(program, A::kTable);
        const int periodo = need(*values, A::periodo), cuenta = need(*values, A::cuentapre),
                  avaluo = need(*values, A::avaluo);
        xbase::Transaction txn;
        txn.add(*values);
        for (const auto& [account, code, value, year] : tuples) {
            const uint32_t recno = values->appendBlank();
            values->put(recno, periodo, Value(static_cast<double>(year)));
            values->put(recno, cuenta, Value(account));
            values->put(recno, avaluo, Value(value));
        }
        txn.commit();
    }
    platform::ReportRows sheet;
    sheet.names = {"PREDIO", "CUENTAPRE"};
    for (const auto& [account, code, value, year] : tuples)
        sheet.rows.push_back({Value(code), Value(account)});
    platform::EXPORTA_XLS(sheet, data, "FaltanLiquidar", platform::XlsFormat::Excel2);
    ui.inform("Transacción Realizada con Exito!!!", desk::kTitle, Icon::Information);
    ui.inform("SE GENERÓ UN ARCHIVO EXCEL DE LOS PREDIOS QUE FALTAN POR LIQUIDAR EN " +
                  program.g_camino() + "/FaltanLiquidar.XLS",
              desk::kTitle, Icon::Exclamation);
}

void LLENAIP(shell::Program& program) {
    const fs::path data = program.dataFolder();
    const platform::SettingsFile settings = oneOffSettings(data);
    const std::string name = plainTableName(settings.text("LLENAIP_TABLA", ""), "LLENAIP_TABLA");
    fs::path folder = templates::trimmed(settings.text("LLENAIP_CARPETA", ""));
    folder = folder.empty() ? data : folder.is_absolute() ? folder : data / folder;
    {
        auto table = templates::openShared(folder, name);
        const int apu = need(*table, "apu_dir"), comproba = need(*table, "comproba");
        // Account order; rows of one account in record order.
        std::vector<std::pair<std::string, uint32_t>> rows;
        table->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) rows.emplace_back(std::string(r.raw(apu)), r.recno());
            return true;
        });
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        xbase::Transaction txn;
        txn.add(*table);
        int counter = 1;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i > 0 && rows[i].first != rows[i - 1].first) ++counter;
            table->put(rows[i].second, comproba, Value("IP" + shell::STRZERO(counter, 6)));
        }
        txn.commit();
    }
    closeAll(program);
    done(program, "Termino", std::nullopt, Icon::None);
}

void ADICIONAR(shell::Program& program) {
    const fs::path data = program.dataFolder();
    const std::string name =
        plainTableName(oneOffSettings(data).text("ADICIONAR_TABLA", ""), "ADICIONAR_TABLA");
    // The vouchers of that table's own ledger carry its name's first two letters.
    const std::string prefix = upper(name.substr(0, std::min<size_t>(2, name.size())));
    const xbase::Date from = xbase::Date::fromYmd(2010, 1, 1),
                      to = xbase::Date::fromYmd(2010, 3, 31);
    {
        auto source = templates::openShared(data, name);
        auto ledger = shared(program, L::kTable);
        const int emision = need(*source, L::emision), comproba = need(*source, L::comproba);
        // The ledger's fields that the table has, by position in each.
        std::vector<std::pair<int, int>> common;
        for (int f = 0; f < ledger->fieldCount(); ++f) {
            const int s = source->fieldIndex(ledger->fields()[static_cast<size_t>(f)].name);
            if (s >= 0) common.emplace_back(f, s);
        }
        auto rows = rowsWhere(*source, [&](const xbase::RecordRef& r) {
            const Value e = r.value(emision);
            if (!e.isDate() || e.date().empty() || e.date() < from || to < e.date()) return false;
            return upper(templates::strippedAt(r, comproba)).rfind(prefix, 0) == 0;
        });
        xbase::Transaction txn;
        txn.add(*ledger);
        for (uint32_t recno : rows) {
            const std::vector<Value> row = source->getRow(recno);
            const uint32_t added = ledger->appendBlank();
            for (const auto& [f, s] : common) ledger->put(added, f, row[static_cast<size_t>(s)]);
        }
        txn.commit();
    }
    closeAll(program);
}

void registerMaintenance(shell::ModuleRegistry& modules, shell::Program& program) {
    using Run = void (*)(shell::Program&);
    // In library order; the month re-sends and the budget-code upkeep register themselves.
    const std::pair<const char*, Run> procedures[] = {
        {"MERLAT", &MERLAT},
        {"VIRALA", &VIRALA},
        {"TARMEL", [](shell::Program&) {}},
        {"VENCEQUEMBA", &VENCEQUEMBA},
        {"BRISAL", &BRISAL},
        {"AVALUOS", &AVALUOS},
        {"ACTUALIZAR", &ACTUALIZAR},
        {"parametros", &parametros},
        {"VIRALA2008", &VIRALA2008},
        {"ADICIONAR", &ADICIONAR},
        {"CIERRE", [](shell::Program& p) { CIERRE(p); }},
        {"ACTESTRATO", &ACTESTRATO},
        {"LLENAIP", &LLENAIP}};
    for (const auto& [name, run] : procedures) {
        const std::string own = name;
        modules.libraryProcedure(
            "procedimientos", name,
            {[&program, run, own](std::span<const Value>, xbase::expr::Environment&) {
                 // Another installation's repair runs only where the installation enables it.
                 if (isOneOff(own) && !oneOffEnabled(program.dataFolder(), own))
                     throw xbase::Error(xbase::ErrorCode::NotFound, noSuchProcess(own));
                 run(program);
                 return Value(true);
             },
             0, 0});
    }
    modules.menuProcedure("tarmel", [](shell::Program&) {});
}

}  // namespace integration
