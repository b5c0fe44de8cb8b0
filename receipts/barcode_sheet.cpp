#include "receipts/barcode_sheet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/folders.h"
#include "shell/console_bridge.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

namespace receipts {

namespace fs = std::filesystem;
using xbase::Value;

namespace {

// -- the marker ----------------------------------------------------------------------------------

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Creates the marker only when there is none, with the time of its making inside.
bool createMarker(const fs::path& marker) {
    const int fd = ::open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    if (fd < 0) return false;
    const std::string text = std::to_string(nowMs()) + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!ok) fs::remove(marker);
    return ok;
}

// The marker's time, or nothing when it is gone. A marker whose text cannot be read counts as
// made long ago.
std::optional<int64_t> markerTime(const fs::path& marker) {
    std::ifstream f(marker);
    if (!f) return std::nullopt;
    std::string text;
    std::getline(f, text);
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// Takes away the marker of time `seen` when it is still that one: moved aside first, so a
// younger marker another sheet made meanwhile is never removed.
bool removeStale(const fs::path& marker, int64_t seen) {
    const fs::path aside =
        marker.parent_path() / (marker.filename().string() + "." + std::to_string(::getpid()));
    std::error_code ec;
    fs::rename(marker, aside, ec);
    if (ec) return false;
    const auto moved = markerTime(aside);
    if (moved && *moved == seen) {
        fs::remove(aside, ec);
        return true;
    }
    // A younger marker: put back, unless another one has taken its place since.
    [[maybe_unused]] const int back = ::link(aside.c_str(), marker.c_str());
    fs::remove(aside, ec);
    return false;
}

// The marker made for this sheet; false when another sheet holds the tables.
bool takeMarker(const fs::path& marker) {
    if (createMarker(marker)) return true;
    const auto first = markerTime(marker);
    for (;;) {
        const auto seen = markerTime(marker);
        if (!seen) return createMarker(marker);
        if (first && *seen != *first) return false;  // another sheet came in between
        if (nowMs() - *seen > std::chrono::milliseconds(kStaleMarker).count())
            return removeStale(marker, *seen) && createMarker(marker);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// -- the inputs ---------------------------------------------------------------------------------

// The date as eight digits, leading blanks taken away; empty when it is not that.
std::string eightDigits(std::string_view text) {
    const size_t b = text.find_first_not_of(' ');
    std::string d = b == std::string_view::npos ? std::string() : std::string(text.substr(b));
    while (!d.empty() && d.back() == ' ') d.pop_back();
    if (d.size() != 8 ||
        !std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return d;
}

const xbase::FieldDef& fieldOf(const xbase::Table& t, std::string_view name) {
    for (const auto& f : t.fields())
        if (xbase::sameName(f.name, name)) return f;
    throw xbase::Error(xbase::ErrorCode::NotFound, t.name() + "." + std::string(name));
}

xbase::FieldDef named(xbase::FieldDef f, std::string name) {
    f.name = std::move(name);
    f.offset = 0;
    return f;
}

xbase::FieldDef amount(std::string name) {
    return {std::move(name), 'N', 15, 2};
}

double num(const DataTable& t, size_t row, std::string_view name) {
    const int c = t.column(name);
    if (c < 0) return 0;
    const Value& v = t.rows[row][size_t(c)];
    return v.isNumeric() ? v.num() : 0;
}

std::string text(const DataTable& t, size_t row, std::string_view name) {
    const int c = t.column(name);
    if (c < 0) return {};
    const Value& v = t.rows[row][size_t(c)];
    return v.isCharacter() ? templates::trimmed(v.str()) : std::string();
}

// One row of TmpFactura.
struct Tmp {
    double interes, ano, cas, impre;
    std::string cuenta;
    double descuen, neto, recib, incon2, numerorc, avaluo, periodo;
};

std::vector<Tmp> tmpFactura(const fs::path& data, const DataTable& rows, double first) {
    namespace A = templates::IPAVALUO;
    std::set<std::string> accounts;
    for (size_t i = 0; i < rows.rows.size(); ++i) accounts.insert(text(rows, i, "cuenta"));
    // The distinct triples of year, account and assessed value.
    std::set<std::tuple<std::string, int, double>> values;
    auto av = templates::openShared(data, A::kTable);
    const int fc = av->fieldIndex(A::cuentapre.name), fp = av->fieldIndex(A::periodo.name),
              fa = av->fieldIndex(A::avaluo.name);
    av->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string account = templates::trimmed(r.raw(fc));
        if (accounts.count(account))
            values.emplace(std::move(account), int(std::lround(r.number(fp))), r.number(fa));
        return true;
    });
    std::vector<Tmp> out;
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        const std::string account = text(rows, i, "cuenta");
        const int year = int(std::lround(num(rows, i, "ano")));
        for (auto it = values.lower_bound({account, year, -1e300});
             it != values.end() && std::get<0>(*it) == account && std::get<1>(*it) == year; ++it)
            out.push_back({num(rows, i, "interes"), num(rows, i, "ano"), num(rows, i, "cas"),
                           num(rows, i, "impre"), account, num(rows, i, "descuen"),
                           num(rows, i, "neto"), num(rows, i, "recib"), num(rows, i, "incon2"), 0,
                           std::get<2>(*it), double(year)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Tmp& a, const Tmp& b) { return a.cuenta < b.cuenta; });
    double counter = first;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i == 0 || out[i].cuenta != out[i - 1].cuenta) counter += 1;
        out[i].numerorc = counter;
    }
    return out;
}

void writeTables(shell::Program& program, const DataTable& rows, const std::string& from,
                 const std::string& to) {
    namespace M = templates::IPMAE;
    namespace A = templates::IPAVALUO;
    const fs::path data = program.dataFolder();
    const std::vector<Tmp> tmp = tmpFactura(data, rows, program.number("g_consecutivo"));

    auto mae = templates::openShared(data, M::kTable);
    auto av = templates::openShared(data, A::kTable);
    const xbase::FieldDef cuenta = named(fieldOf(*mae, M::cuentapre.name), "CUENTA");
    const xbase::FieldDef avaluo = fieldOf(*av, A::avaluo.name),
                          periodo = fieldOf(*av, A::periodo.name);
    const xbase::FieldDef ano{"ANO", 'N', 4, 0}, numerorc{"NUMERORC", 'N', 8, 0};

    const xbase::FieldList tmpFields{amount("INTERES"),
                                     ano,
                                     amount("CAS"),
                                     amount("IMPRE"),
                                     cuenta,
                                     amount("DESCUEN"),
                                     amount("NETO"),
                                     amount("RECIB"),
                                     amount("INCON2"),
                                     numerorc,
                                     avaluo,
                                     periodo};
    {
        auto t = xbase::Table::create(platform::resolveInFolder(data, "TmpFactura.DBF"), tmpFields,
                                      {}, true);
        for (const Tmp& r : tmp)
            t->append({Value(r.interes), Value(r.ano), Value(r.cas), Value(r.impre),
                       Value(r.cuenta), Value(r.descuen), Value(r.neto), Value(r.recib),
                       Value(r.incon2), Value(r.numerorc), Value(r.avaluo), Value(r.periodo)});
        xbase::createStructuralIndex(*t).createTag("cuenta", "cuenta");
    }

    // The owner and property of each account of the range, in account order.
    struct Owner {
        std::string cuentapre;
        std::vector<Value> values;  // nombres, apellidos, direccion, codpre, numero_ide
        std::vector<Value> land;    // nombre_pre, hectareas, metros, areaconst
    };
    std::vector<Owner> owners;
    const std::vector<std::string_view> ownerNames{
        M::nombres.name, M::apellidos.name, M::direccion.name, M::codpre.name, M::numero_ide.name},
        landNames{M::nombre_pre.name, M::hectareas.name, M::metros.name, M::areaconst.name};
    const int fc = mae->fieldIndex(M::cuentapre.name);
    mae->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        const std::string account = templates::trimmed(r.raw(fc));
        if (account < from || account > to) return true;
        Owner o{account, {}, {}};
        for (const auto n : ownerNames) o.values.push_back(r.value(mae->fieldIndex(n)));
        for (const auto n : landNames) o.land.push_back(r.value(mae->fieldIndex(n)));
        owners.push_back(std::move(o));
        return true;
    });
    std::stable_sort(owners.begin(), owners.end(),
                     [](const Owner& a, const Owner& b) { return a.cuentapre < b.cuentapre; });

    xbase::FieldList fields;
    for (const auto n : ownerNames) fields.push_back(named(fieldOf(*mae, n), std::string(n)));
    fields.push_back(periodo);
    fields.push_back(named(fieldOf(*mae, M::cuentapre.name), "CUENTAPRE"));
    fields.push_back(avaluo);
    for (const auto n : landNames) fields.push_back(named(fieldOf(*mae, n), std::string(n)));
    for (auto f :
         {amount("INTERES"), ano, amount("CAS"), amount("IMPRE"), amount("DESCUEN"), amount("NETO"),
          amount("RECIB"), numerorc, amount("INTPREDIAL"), amount("INCON2")})
        fields.push_back(f);
    auto out =
        xbase::Table::create(platform::resolveInFolder(data, "IPFACTURA.DBF"), fields, {}, true);
    for (const Owner& o : owners) {
        std::vector<const Tmp*> years;
        for (const Tmp& r : tmp)
            if (r.cuenta == o.cuentapre) years.push_back(&r);
        std::stable_sort(years.begin(), years.end(),
                         [](const Tmp* a, const Tmp* b) { return a->ano < b->ano; });
        for (const Tmp* r : years) {
            std::vector<Value> row = o.values;
            row.emplace_back(r->periodo);
            row.emplace_back(o.cuentapre);
            row.emplace_back(r->avaluo);
            row.insert(row.end(), o.land.begin(), o.land.end());
            for (const double v : {r->interes, r->ano, r->cas, r->impre, r->descuen, r->neto,
                                   r->recib, r->numerorc, r->interes - r->incon2, r->incon2})
                row.emplace_back(v);
            out->append(row);
        }
    }
}

}  // namespace

SheetRun merlatcodigobarras(shell::Program& program, const DataTable& crFacturaip,
                            std::string_view accountText, std::string_view emisionText,
                            std::string_view venceText) {
    const std::string account = templates::trimmed(accountText);
    const std::string emision = eightDigits(emisionText), vence = eightDigits(venceText);
    if (account.empty() || emision.empty() || vence.empty()) {
        program.ui().message({std::string(barcode_text::Needs), desk::kTitle, desk::Icon::Stop});
        return SheetRun::Refused;
    }
    const fs::path marker = platform::resolveInFolder(program.dataFolder(), kSheetMarker);
    if (!takeMarker(marker)) {
        program.ui().message(
            {std::string(barcode_text::Busy), desk::kTitle, desk::Icon::Exclamation});
        return SheetRun::Busy;
    }
    try {
        std::string from = templates::trimmed(program.text("cuenta")),
                    to = templates::trimmed(program.text("cuenta2"));
        if (from.empty()) from = account;
        if (to.empty()) to = account;
        writeTables(program, crFacturaip, from, to);
    } catch (...) {
        std::error_code ec;
        fs::remove(marker, ec);
        throw;
    }
    // Through the console-bridge call in force: the movement module's while its payments screen
    // is open.
    if (!shell::startConsoleBridge(program, "merlatbanco_ip",
                                   emision + " " + vence + " \"" + account + ".pdf\"")) {
        std::error_code ec;
        fs::remove(marker, ec);
        return SheetRun::NotStarted;
    }
    return SheetRun::Started;
}

}  // namespace receipts
