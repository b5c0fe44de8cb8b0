/*
 * Carries out the year-end closing of the IPTRAIDC ledger: it totals the documents, copies the
 * ledger to IPHISTOR and builds, in the next year's folder, a ledger with the re-coded rows of the
 * documents that still have a balance. Run::go drives one closing from the questions to the final
 * rename, and its steps hand their results on through Run's fields, so their order matters. The
 * history copy and the new folder's files are written beside their targets by BesideSet and
 * renamed in together. YearClosing::aceptar runs it all under shell::guarded.
 */
#include "integration/year_closing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "integration/recoding.h"
#include "platform/folders.h"
#include "platform/settings_file.h"
#include "platform/table_export.h"
#include "posting/ledger_row.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/index/structural.h"
#include "xbase/number.h"
#include "xbase/query.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace integration {

namespace fs = std::filesystem;
namespace L = templates::IPTRAIDC;
using desk::Icon;
using desk::Message;
using xbase::File;
using xbase::Table;

namespace {

// The byte a rebuild's writer holds on each file it writes beside a table.
constexpr uint64_t kRebuildMark = 0x7FFFFFFF;
// Where the family's lock bytes begin: a table's data must end below.
constexpr uint64_t kDataLimit = 0x77FFFFFF;
// The new ledger while it is built, in the next year's folder.
constexpr const char* kTempLedger = "~CIERRE";

std::string upper(std::string s) {
    // The cast matters: toupper is undefined for the negative values that accented letters may
    // have as plain char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string dayMonthYear(xbase::Date d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day(), d.month(), d.year());
    return text;
}

Message stopBox(std::string text) {
    return {std::move(text), desk::kTitle, Icon::Stop};
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Trims blanks only. The result is a view into `raw` and must not outlive it; an all-blank field
// gives an empty view.
std::string_view stripped(std::string_view raw) {
    size_t b = raw.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return raw.substr(b, raw.find_last_not_of(' ') - b + 1);
}

void removeTable(const fs::path& dbf) {
    if (xbase::fileExists(dbf)) Table::removeFiles(dbf);
}

// Files written beside their targets in one folder ("<target>.rebuild", each marked as a live
// rebuild's), renamed over them together; removed again when they never were.
class BesideSet {
  public:
    // Each path is noted and its file closed before the removal, since Windows does not delete a
    // file that is open in the usual way. Errors go to `ec` because a destructor must not throw.
    ~BesideSet() {
        if (committed_) return;
        for (auto& f : files_) {
            fs::path p = f->path();
            f.reset();
            std::error_code ec;
            fs::remove(p, ec);
        }
    }

    // Clears a leftover of the same name, creates the file anew and locks its mark byte before any
    // data goes in. The set keeps the file open; the reference returned stays valid as `files_`
    // grows, because the vector holds pointers.
    File& create(const fs::path& target) {
        fs::path path = target;
        path += ".rebuild";
        std::error_code ec;
        fs::remove(path, ec);
        auto f = File::open(path, File::Mode::Create);
        if (!f->tryLock(kRebuildMark, 1, true))
            throw xbase::Error(xbase::ErrorCode::InUse, "no se pudo escribir " + path.string());
        return add(std::move(f), target);
    }

    // Copies in pieces of 8 MiB (8 << 20 bytes) until a read gives 0. The output joins the set
    // before the source is opened, so a failure midway leaves it to the destructor.
    void copy(const fs::path& from, const fs::path& target) {
        File& out = create(target);
        auto in = File::open(from, File::Mode::ReadOnly);
        std::vector<char> buffer(8 << 20);
        for (uint64_t at = 0;;) {
            size_t got = in->read(at, buffer.data(), buffer.size());
            if (got == 0) break;
            out.write(at, buffer.data(), got);
            at += got;
        }
    }

    // A file written elsewhere in the folder, taken under the beside name.
    void adopt(const fs::path& file, const fs::path& target) {
        auto f = File::open(file, File::Mode::ReadWrite);
        if (!f->tryLock(kRebuildMark, 1, true))
            throw xbase::Error(xbase::ErrorCode::InUse, "no se pudo escribir " + file.string());
        fs::path path = target;
        path += ".rebuild";
        f->rename(path);
        // From here on the set owns the file and removes it if no renameIn follows.
        add(std::move(f), target);
    }

    void renameIn() {
        std::vector<std::pair<File*, fs::path>> renames;
        for (size_t i = 0; i < files_.size(); ++i)
            renames.emplace_back(files_[i].get(), targets_[i]);
        // The flag goes along with the pairs because the destructor decides by it: while it is
        // false, the files are deleted.
        xbase::renameTogether(renames, committed_);
    }

  private:
    // `files_` and `targets_` run in parallel: renameIn pairs them by index, so both must grow
    // together.
    File& add(std::unique_ptr<File> f, const fs::path& target) {
        files_.push_back(std::move(f));
        targets_.push_back(target);
        return *files_.back();
    }
    std::vector<std::unique_ptr<File>> files_;
    std::vector<fs::path> targets_;
    bool committed_ = false;
};

// A document's key: property account and bill number trimmed, tax year as a number.
std::string documentKey(const xbase::RecordRef& r, int apu, int year, int numero) {
    // The 0x1F byte keeps neighbouring parts from running together. Account "A1 ", year 2023 and
    // bill " 55" give A1, 0x1F, 2023, 0x1F, 55; padding on either side makes no difference to the
    // key.
    std::string key(stripped(r.raw(apu)));
    key += '\x1f';
    key += std::to_string(std::llround(r.number(year)));
    key += '\x1f';
    key += stripped(r.raw(numero));
    return key;
}

// The files of a table of `folder` (data, memo, index), by the data file's path.
std::vector<fs::path> tableFiles(const fs::path& dbf) {
    // The data file is listed without a check; memo and index only when they exist.
    std::vector<fs::path> out{dbf};
    for (const char* ext : {".FPT", ".DBT", ".CDX"}) {
        fs::path p = xbase::resolvePath(dbf.parent_path(), dbf.stem().string() + ext);
        if (fs::exists(p)) out.push_back(p);
    }
    return out;
}

// Throws for a field the table lacks, so callers can use the index without testing it.
int requiredField(const Table& t, templates::FieldRef f) {
    int i = templates::fieldIn(t, f);
    if (i < 0)
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           "la tabla " + t.name() + " no tiene el campo " + std::string(f.name));
    return i;
}

// The raw header of a table file: its length and record length (bytes 8-11).
struct RawLayout {
    std::string header;
    uint32_t recordLength = 0;
};
RawLayout rawLayout(const fs::path& dbf) {
    auto f = File::open(dbf, File::Mode::ReadOnly);
    unsigned char fixed[32] = {};
    if (f->read(0, fixed, sizeof fixed) != sizeof fixed)
        throw xbase::Error(xbase::ErrorCode::BadFormat, "tabla dañada: " + dbf.string());
    // Both lengths are 16-bit with the low byte first: bytes 0x61 0x02 give 97 + 2 * 256 = 609.
    uint32_t headerLength = fixed[8] | (fixed[9] << 8);
    RawLayout l;
    l.recordLength = fixed[10] | (fixed[11] << 8);
    // The header is read again from byte 0 at its full length, field descriptors included, because
    // buildLedger writes it out whole as the start of the new ledger.
    l.header.resize(headerLength);
    f->read(0, l.header.data(), headerLength);
    return l;
}

}  // namespace

// The next year's folder is this one with its last two characters counted up. "C:\CONTA\EMP23\"
// loses its final separator, "23" becomes "24", and the result is "C:\CONTA\EMP24" with year 2000
// + 24 = 2024.
NextYear nextYearOf(const std::string& camino) {
    std::string c(stripped(camino));
    while (c.size() > 1 && (c.back() == '/' || c.back() == '\\')) c.pop_back();
    std::string lastTwo = c.size() >= 2 ? c.substr(c.size() - 2) : c;
    // The number those two characters spell, as VAL reads it.
    int n = 0;
    // Stops at the first character that is not a digit, so "7A" counts as 7 and "A7" as 0.
    for (char ch : lastTwo) {
        if (ch < '0' || ch > '9') break;
        n = n * 10 + (ch - '0');
    }
    ++n;
    // A one-digit result gets its leading zero back: "08" leads to "09", not "9".
    std::string next = n < 10 ? "0" + std::to_string(n) : std::to_string(n);
    NextYear y;
    y.folder = fs::path(c.substr(0, c.size() - lastTwo.size()) + next);
    y.year = 2000 + n;
    return y;
}

YearClosing::YearClosing(shell::Program& program) : program_(program) {}

namespace {

const char* const kFirstQuestion =
    "      ANTES de Realizar el Cierre del Año para Impuesto Predial \n"
    "    Es Necesario Actualizar los Códigos Contables y Presupuestales  \n"
    "         para la Vigencia Actual y la Vigencia Anterior en...\n"
    "Devodu---->Edición de Tablas---->TABCO (Tablas de Conceptos a Liquidar)\n"
    "\n"
    "     Está Seguro que Desea Continuar con el Cierre de Ejercicio ?";

const char* const kRepeatQuestion =
    "      YA Existe un Cierre de Año Ejecutado Anteriormente \n"
    "     Solamente se pasarán los Saldos de las Transacciones \n"
    "\n"
    "Desea Ejecutar DE NUEVO el Cierre de Año para Impuesto Predial ? ";

// First fills a folder that has no closing record, Repeated replaces only the ledger and the
// record, and Missing stops after the sums, the history copy and the listing.
enum class Path { First, Repeated, Missing };

// A table of the data folder that another workstation holds for itself or keeps locked.
struct HeldElsewhere {
    // The data file's path. copyTables throws this, and go turns it into the box of heldMessage.
    fs::path table;
};

// One closing: what it holds for its exclusive use and what it found.
class Run {
  public:
    Run(shell::Program& program, YearClosing& closing)
        : program_(program), closing_(closing), data_(program.dataFolder()) {}

    YearClosing::Outcome go();

  private:
    int tablesOpen() const { return static_cast<int>(held_.size()); }
    void termo1(std::string_view text) {
        TERMO1(program_.ui(), std::max(1, tablesOpen()), text, closing_.stepDelay);
    }
    // Takes a table for exclusive use; false (and the message) when another holds it.
    bool takeExclusive(const fs::path& dbf);
    bool choosePath();
    void sums();
    bool checkRepeated();
    bool checkCapacity();
    void history();
    void inconsistencies();
    // The new ledger in the next year's folder, built under its temporary name; false when the
    // recoding failed (its box shown).
    bool buildLedger();
    void copyTables(BesideSet& beside);
    void writeRecord(BesideSet& beside);

    shell::Program& program_;
    YearClosing& closing_;
    fs::path data_;
    NextYear next_;
    Path path_ = Path::Missing;
    // Owns the tables held for exclusive use. Clearing it closes them and leaves `ledger_` and
    // `newLedger_` dangling, so neither may be used after that.
    std::vector<std::unique_ptr<Table>> held_;
    // Points into `held_`; later additions don't move the table, since the vector holds pointers.
    Table* ledger_ = nullptr;
    // Null when the new folder has no IPTRAIDC or the closing goes the Missing way.
    Table* newLedger_ = nullptr;
    fs::path ledgerFile_, newLedgerFile_;
    // Boxes put off until the tables have been released, shown in the order they were added.
    std::vector<Message> said_;

    // Documents: open ones carried, those below zero listed.
    std::vector<uint32_t> carried_;
    struct Listed {
        // The document's total in currency units, below zero: -1250 cents are listed as -12.50.
        double saldo;
        std::string numero, apu_dir;
        int prdopago;
    };
    std::vector<Listed> listed_;
    std::vector<uint32_t> keptNew_;  // rows of the new folder's ledger a repeated closing keeps
};

Message heldMessage(const fs::path& dbf) {
    return stopBox(
        "La tabla " + upper(dbf.stem().string()) + " de la carpeta " + dbf.parent_path().string() +
        " está en uso en otra estación de trabajo.\nEl cierre necesita las tablas para su "
        "uso exclusivo: ciérrelas en las demás estaciones y vuelva a intentarlo. No se "
        "realizó el cierre.");
}

// Only InUse and Locked become a message and false; other errors go on to the caller.
bool Run::takeExclusive(const fs::path& dbf) {
    try {
        held_.push_back(Table::open(dbf, xbase::OpenMode::Exclusive, {0, {}, {}}));
        return true;
    } catch (const xbase::Error& e) {
        if (e.code() != xbase::ErrorCode::InUse && e.code() != xbase::ErrorCode::Locked) throw;
        // A refusal ends the closing, so every table taken so far is let go before the box opens;
        // otherwise the other stations would be shut out until someone answered it.
        held_.clear();
        program_.ui().message(heldMessage(dbf));
        return false;
    }
}

bool Run::choosePath() {
    next_ = nextYearOf(program_.g_camino());
    // Journals are recovered before the folder is examined, so that the choice below rests on
    // settled files. The next year's folder gets the same once it is known to exist.
    xbase::recoverJournals(data_);
    if (!fs::is_directory(next_.folder)) {
        path_ = Path::Missing;
        return true;
    }
    xbase::recoverJournals(next_.folder);
    // The record is renamed in with the new ledger, so finding it means that an earlier closing
    // reached its end.
    if (fs::exists(xbase::resolvePath(next_.folder, kClosingRecord))) {
        path_ = Path::Repeated;
        return true;
    }
    path_ = Path::First;
    // A first closing replaces this ledger as a whole, so a single live row is enough to refuse.
    // The scan stops at the first row not marked deleted; a ledger with deleted rows only does not
    // stand in the way.
    if (auto t = templates::findTable(next_.folder, "IPTRAIDC")) {
        auto ledger = Table::open(*t, xbase::OpenMode::ReadOnly);
        bool live = false;
        ledger->scan([&](const xbase::RecordRef& r) {
            live = !r.deleted();
            return !live;
        });
        if (live) {
            program_.ui().message(
                stopBox("La carpeta " + next_.folder.string() +
                        " ya tiene movimientos en IPTRAIDC y no guarda el registro de un cierre de "
                        "este sistema (" +
                        kClosingRecord +
                        ").\nNo se realizó el cierre: revise esa carpeta antes de cerrar el año."));
            return false;
        }
    }
    return true;
}

// Goes over the ledger twice. The first pass totals each document from the rows of billing
// concepts; the second collects the live rows, of whatever concept, of documents with a total
// above zero. Amounts of 100.00 and -40.00 leave 6000 cents and the document is carried; a total
// of 0 drops out, and one below zero goes to `listed_`.
void Run::sums() {
    Table& t = *ledger_;
    const int apu = requiredField(t, L::apu_dir), year = requiredField(t, L::prdopago),
              numero = requiredField(t, L::numero), monto = requiredField(t, L::monto),
              codcon = requiredField(t, L::codcon);
    std::unordered_set<std::string> billing;
    {
        auto concepts = templates::openShared(data_, "IPCONCEP");
        const int code = concepts->fieldIndex("codcon"), how = concepts->fieldIndex("cntblzar");
        concepts->scan([&](const xbase::RecordRef& r) {
            // Only live concepts whose cntblzar is "F" count towards a document's balance.
            if (!r.deleted() && code >= 0 && how >= 0 && templates::strippedAt(r, how) == "F")
                billing.insert(templates::strippedAt(r, code));
            return true;
        });
    }
    struct Sum {
        // Whole cents, so that amounts that cancel out give exactly 0. A sum of doubles could
        // leave a tiny remainder and carry a settled document.
        long long cents = 0;
        size_t order = 0;
    };
    std::unordered_map<std::string, Sum> docs;
    // The hash map has no order of its own. This list keeps the documents in ledger order and
    // remembers a row from which to read their fields for the listing.
    std::vector<std::pair<std::string, uint32_t>> firstRow;  // each document's first counted row
    t.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        if (!billing.count(std::string(stripped(r.raw(codcon))))) return true;
        std::string key = documentKey(r, apu, year, numero);
        auto [it, added] = docs.try_emplace(std::move(key));
        if (added) {
            it->second.order = firstRow.size();
            firstRow.emplace_back(it->first, r.recno());
        }
        // Rounded, not cut off: 19.99 * 100 comes to slightly less than 1999 in floating point,
        // and a plain cast would lose a cent.
        it->second.cents += std::llround(r.number(monto) * 100);
        return true;
    });
    for (const auto& [key, recno] : firstRow) {
        long long cents = docs[key].cents;
        if (cents >= 0) continue;
        listed_.push_back({static_cast<double>(cents) / 100.0,
                           templates::trimmedAt(t, recno, L::numero),
                           templates::trimmedAt(t, recno, L::apu_dir),
                           static_cast<int>(templates::numberAt(t, recno, L::prdopago))});
    }
    // The rows of every document with an open balance, ordered by account and tax year.
    struct Carried {
        std::string apu;
        long long year;
        uint32_t recno;
    };
    std::vector<Carried> rows;
    t.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        auto it = docs.find(documentKey(r, apu, year, numero));
        if (it != docs.end() && it->second.cents > 0)
            rows.push_back({std::string(r.raw(apu)), std::llround(r.number(year)), r.recno()});
        return true;
    });
    // Stable, so rows of the same account and tax year keep the order they have in the ledger.
    std::stable_sort(rows.begin(), rows.end(), [](const Carried& a, const Carried& b) {
        return a.apu != b.apu ? a.apu < b.apu : a.year < b.year;
    });
    carried_.reserve(rows.size());
    for (const Carried& c : rows) carried_.push_back(c.recno);
    closing_.last.rows = t.recordCount();
    closing_.last.carried = carried_.size();
}

// A repeated closing takes out of the new folder what the earlier one carried: rows of earlier
// tax years emitted before the new fiscal year. A carried row emitted in the new year would then
// stay there and come again: such rows are named and nothing is done.
bool Run::checkRepeated() {
    // Dates are compared as day numbers. With next_.year 2024 the limit is 1 January 2024, and
    // that day already belongs to the new year.
    const int32_t newYearStart = xbase::Date::fromYmd(next_.year, 1, 1).jdn;
    Table& t = *ledger_;
    const int emision = requiredField(t, L::emision);
    std::vector<std::string> named;
    for (uint32_t recno : carried_) {
        xbase::Value d = t.get(recno, emision);
        // A row without a date passes as emitted before the new year; the test on the new ledger
        // below treats it alike.
        if (d.isDate() && !d.date().empty() && d.date().jdn >= newYearStart)
            named.push_back("Cuenta " + templates::trimmedAt(t, recno, L::apu_dir) +
                            ", comprobante " + templates::trimmedAt(t, recno, L::comproba) +
                            ", fecha " + dayMonthYear(d.date()));
    }
    if (!named.empty()) {
        std::string list;
        for (const auto& n : named) list += "\n" + n;
        program_.ui().message(stopBox(
            "No se puede ejecutar de nuevo el cierre: hay movimientos de saldos trasladados con "
            "fecha del año " +
            std::to_string(next_.year) + ":" + list +
            "\nAnúlelos en el año cerrado y regístrelos en el año nuevo, y vuelva a ejecutar el "
            "cierre. No se cambió nada."));
        return false;
    }
    // go calls this only when the new folder has a ledger, so the pointer is not null here.
    Table& n = *newLedger_;
    const int year = requiredField(n, L::prdopago), emitted = requiredField(n, L::emision);
    n.scan([&](const xbase::RecordRef& r) {
        xbase::Value d = r.value(emitted);
        bool oldYear = std::llround(r.number(year)) < next_.year;
        bool before = !d.isDate() || d.date().empty() || d.date().jdn < newYearStart;
        // Takes out only rows that are old on both counts. For 2024, a row of tax year 2022
        // emitted on 10/05/2023 is dropped, to come again from the closed ledger if its document
        // is still open; the same row emitted on 01/02/2024 is a movement of the new year and
        // stays. A row of tax year 2024 stays whatever its date.
        if (!(oldYear && before)) keptNew_.push_back(r.recno());
        return true;
    });
    closing_.last.kept = keptNew_.size();
    return true;
}

// Needs the final `carried_` and `keptNew_`, and measures with the closed ledger's header because
// the new ledger takes that header over.
bool Run::checkCapacity() {
    RawLayout l = rawLayout(ledgerFile_);
    const uint64_t rows = carried_.size() + keptNew_.size();
    // One byte is set aside for the closing 0x1A. With a header of 609 bytes and records of 200,
    // (2013265919 - 609 - 1) / 200 gives room for 10066326 rows. The max keeps a record length of
    // 0 from dividing by zero.
    const uint64_t room =
        (kDataLimit - l.header.size() - 1) / std::max<uint32_t>(1, l.recordLength);
    if (rows <= room) return true;
    program_.ui().message(stopBox("Los movimientos a trasladar al año " +
                                  std::to_string(next_.year) + " (" + std::to_string(rows) +
                                  " filas) no caben en una tabla IPTRAIDC: el formato admite " +
                                  std::to_string(room) + " filas.\nNo se realizó el cierre."));
    return false;
}

// Replaces IPHISTOR with a byte copy of the ledger. Data and index are renamed in one set, so that
// the index in place fits the data beside it. The ledger is held exclusively meanwhile and cannot
// change under the copy.
void Run::history() {
    BesideSet beside;
    const fs::path dbf = xbase::resolvePath(data_, "IPHISTOR.DBF");
    beside.copy(ledgerFile_, dbf);
    termo1("Creando Histórico de Transacciones.... ");
    fs::path cdx = xbase::resolvePath(data_, ledgerFile_.stem().string() + ".CDX");
    if (fs::exists(cdx)) beside.copy(cdx, xbase::resolvePath(data_, "IPHISTOR.CDX"));
    beside.renameIn();
}

void Run::inconsistencies() {
    if (listed_.empty()) return;
    xbase::Rowset rows({xbase::makeField("SALDO", 'N', 20, 2), xbase::makeField("NUMERO", 'C', 8),
                        xbase::makeField("APU_DIR", 'C', 5), xbase::makeField("PRDOPAGO", 'N', 4)});
    for (const Listed& l : listed_)
        rows.add({xbase::Value(l.saldo), xbase::Value(l.numero), xbase::Value(l.apu_dir),
                  xbase::Value(static_cast<double>(l.prdopago))});
    // The listing passes through a temporary table, which is what the export reads. The inner
    // block ends its use before removeFiles deletes it.
    const std::string name = shell::Arctemp(program_);
    {
        auto t = xbase::into(rows, data_, name);
        platform::EXPORTA_XLS(*t, data_, "INCONSISTENCIAS", platform::XlsFormat::Excel2);
    }
    Table::removeFiles(xbase::resolvePath(data_, name + ".DBF"));
    said_.push_back({"Se Generó un Archivo tipo Excel con Inconsistencias en " +
                         program_.g_camino() + std::string(1, fs::path::preferred_separator) +
                         "INCONSISTENCIAS.XLS",
                     std::nullopt, Icon::Information});
}

// Works on raw bytes: header, rows, end mark, then the row count, and last the tags over the
// finished rows. A failure in the recoding closes and removes the temporary table, releases the
// held tables and shows the box; the ledger already in the new folder is left as it was.
bool Run::buildLedger() {
    const fs::path temp = next_.folder / (std::string(kTempLedger) + ".DBF");
    // A closing cut short may have left its temporary table behind.
    removeTable(temp);
    RawLayout layout = rawLayout(ledgerFile_);
    // The ledger's header as it stands, without rows and without its index.
    layout.header[4] = layout.header[5] = layout.header[6] = layout.header[7] = 0;
    // Bytes 4-7 are the row count, set to 0 above. Bit 0x01 of byte 28 announces a structural
    // index, which this table does not have until createStructuralIndex runs.
    layout.header[28] = static_cast<char>(layout.header[28] & ~0x01);
    {
        auto out = File::open(temp, File::Mode::Create);
        out->write(0, layout.header.data(), layout.header.size());
        const char eof = 0x1A;
        out->write(layout.header.size(), &eof, 1);
    }
    auto built = Table::open(temp, xbase::OpenMode::Exclusive);
    // Opened for the recoder, which is given it here and again for each row; the rows themselves
    // go in through a separate File.
    Table& t = *built;
    std::optional<Recoder> recoder;
    // The recoding line for failureBox to name; still empty if setting up the recoder is what
    // fails.
    std::string renglon;
    try {
        recoder.emplace(kPreviousYearRecoding, readRecodeLines(data_), t, program_.workingYear());
        for (size_t l = 0; l < recoder->lines().size(); ++l)
            for (const std::string& text : recoder->progressTexts(l))
                TERMO(program_.ui(), std::max(1, tablesOpen()), text, closing_.stepDelay);
    } catch (const std::exception& e) {
        built.reset();
        removeTable(temp);
        held_.clear();
        program_.ui().message(failureBox(e, renglon));
        return false;
    }
    // Rows go in raw, in blocks: the new year's own rows as they are, then the carried ones
    // re-coded.
    const uint32_t length = layout.recordLength;
    // Collects 4096 rows per write: with records of 200 bytes, a block goes out at 819200 bytes.
    std::vector<char> block;
    block.reserve(size_t(4096) * length);
    uint32_t count = 0;
    auto out = File::open(temp, File::Mode::ReadWrite);
    uint64_t at = layout.header.size();
    auto flush = [&] {
        if (block.empty()) return;
        out->write(at, block.data(), block.size());
        at += block.size();
        block.clear();
    };
    // `raw` is a string of its own, so re-coding changes the new row and leaves the closed ledger
    // as it is.
    auto take = [&](Table& from, uint32_t recno, bool recode, size_t index) {
        std::string raw = from.rawRecord(recno);
        if (recode) {
            if (closing_.beforeCarriedRow) closing_.beforeCarriedRow(index);
            recoder->applyTo(t, raw.data());
        }
        block.insert(block.end(), raw.begin(), raw.end());
        ++count;
        if (block.size() >= size_t(4096) * length) flush();
    };
    try {
        if (newLedger_)
            for (uint32_t recno : keptNew_) take(*newLedger_, recno, false, 0);
        for (size_t i = 0; i < carried_.size(); ++i) {
            // The line named by the failure box: the carried row's own.
            renglon.clear();
            // Looks at the row before take re-codes it. If several lines match, the last one is
            // kept; if none does, the name stays empty.
            for (size_t l = 0; l < recoder->lines().size(); ++l)
                if (recoder->rowOfLine(l, *ledger_, ledger_->rawRecord(carried_[i]).data()))
                    renglon = recoder->lines()[l].renglon;
            take(*ledger_, carried_[i], true, i);
        }
    } catch (const std::exception& e) {
        // Both handles on the temporary table are closed before its files are removed.
        out.reset();
        built.reset();
        removeTable(temp);
        held_.clear();
        program_.ui().message(failureBox(e, renglon));
        return false;
    }
    // Writes the last, partly filled block; only then is `at` the end of the data, where the 0x1A
    // belongs.
    flush();
    const char eof = 0x1A;
    out->write(at, &eof, 1);
    // Low byte first: 70000 rows (0x00011170) are stored as 70 11 01 00.
    unsigned char n[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                          static_cast<unsigned char>(count >> 16),
                          static_cast<unsigned char>(count >> 24)};
    // Written after the rows, so until this moment the header goes on saying 0 rows.
    out->write(4, n, 4);
    out->sync();
    out.reset();
    // This handle dates from when the table was empty, so it is closed and the table opened again
    // before the tags are built.
    built.reset();
    // Its tags, as the ledger has them, built from the rows.
    built = Table::open(temp, xbase::OpenMode::Exclusive);
    // Each tag is made anew from its name and key expression. A ledger without an index gives a
    // new one without an index, which is why go checks for the .CDX before adopting it.
    if (xbase::IndexSet* tags = ledger_->indexes()) {
        xbase::IndexSet& set = xbase::createStructuralIndex(*built);
        for (const std::string& name : tags->tagNames())
            set.createTag(name, tags->tag(name)->keyExpression());
    }
    built->flush();
    built.reset();
    return true;
}

// Used by a first closing only. It just adds files to `beside`, so a HeldElsewhere thrown halfway
// leaves the new folder's tables with their former contents.
void Run::copyTables(BesideSet& beside) {
    // Every IP table of the data folder (data, memo and index files) and every IP*.MEM settings
    // file, each table under a table lock while it is read. The ledger goes as built, IPHISTOR
    // as the copy just taken.
    const std::string ledgerStem = upper(ledgerFile_.stem().string());
    for (const auto& entry : fs::directory_iterator(data_)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string(), up = upper(name);
        // rfind from position 0 is a prefix test: "IPCONCEP.DBF" passes, "TIPOS.DBF" does not.
        if (up.rfind("IP", 0) != 0) continue;
        const std::string ext = upper(entry.path().extension().string()),
                          stem = upper(entry.path().stem().string());
        if (ext == ".MEM") {
            beside.copy(entry.path(), xbase::resolvePath(next_.folder, name));
            continue;
        }
        // Memo and index files are passed over here and come in with their table through
        // tableFiles. The ledger is left out because go has already adopted the one built for the
        // new year.
        if (ext != ".DBF" || stem == ledgerStem) continue;
        // Lives until the end of the loop step, so data, memo and index are copied in the same
        // state.
        std::unique_ptr<Table> lock;
        // An IPHISTOR that was there at the start is already held exclusively by this run, so no
        // second lock is asked for.
        if (stem != "IPHISTOR") {
            try {
                lock = Table::open(entry.path(), xbase::OpenMode::Shared, {50, {}, {}});
            } catch (const xbase::Error& e) {
                // InUse leaves `lock` null, and the line below reports it in the same way as a
                // refused table lock.
                if (e.code() != xbase::ErrorCode::InUse) throw;
            }
            if (!lock || !lock->lockTable()) throw HeldElsewhere{entry.path()};
        }
        for (const fs::path& file : tableFiles(entry.path()))
            beside.copy(file, xbase::resolvePath(next_.folder, file.filename().string()));
    }
}

void Run::writeRecord(BesideSet& beside) {
    platform::SettingsFile record;
    // The year being closed, not the new one: 2023 when next_.year is 2024.
    record.set("ANO", xbase::Value(static_cast<double>(next_.year - 1)));
    auto now = program_.now();
    record.set("FECHA", xbase::Value(now.date));
    record.set("HORA", xbase::Value(posting::horaText(now)));
    const fs::path temp = next_.folder / "~CIERRE.MEM";
    record.save(temp);
    // Joins the set of the new ledger, so the two appear together; choosePath relies on that to
    // tell a repeated closing from a first one.
    beside.adopt(temp, xbase::resolvePath(next_.folder, kClosingRecord));
}

// Questions, exclusive holds and checks come before history, the first step that replaces a table.
// A missing folder and a declined repetition still get the sums, the history copy and the listing,
// and stop before buildLedger.
YearClosing::Outcome Run::go() {
    using Outcome = YearClosing::Outcome;
    auto start = std::chrono::steady_clock::now();
    closing_.last = {};
    if (!program_.ui().ask(kFirstQuestion, desk::kTitle, desk::Answer::No))
        return Outcome::NotConfirmed;
    if (!choosePath()) return Outcome::Refused;
    // Declined, the repeated closing ends as a missing folder does, without its message.
    const bool declined = path_ == Path::Repeated &&
                          !program_.ui().ask(kRepeatQuestion, desk::kTitle, desk::Answer::No);
    // As Missing, it also leaves the new folder's ledger untaken and skips the capacity check.
    if (declined) path_ = Path::Missing;

    // Exclusive use: the ledger, IPHISTOR, and what the new folder is to receive.
    ledgerFile_ = templates::findTable(data_, "IPTRAIDC").value_or(data_ / "IPTRAIDC.DBF");
    if (!takeExclusive(ledgerFile_)) return Outcome::Refused;
    ledger_ = held_.back().get();
    if (auto h = templates::findTable(data_, "IPHISTOR"))
        if (!takeExclusive(*h)) return Outcome::Refused;
    if (path_ != Path::Missing) {
        if (auto n = templates::findTable(next_.folder, "IPTRAIDC")) {
            if (!takeExclusive(*n)) return Outcome::Refused;
            newLedger_ = held_.back().get();
            newLedgerFile_ = *n;
        }
    }
    // A first closing overwrites these tables of the new folder, so it must hold them as well.
    // IPTRAIDC is passed over because it was taken just above.
    if (path_ == Path::First)
        for (const auto& entry : fs::directory_iterator(data_)) {
            const std::string up = upper(entry.path().filename().string());
            if (up.rfind("IP", 0) != 0 || upper(entry.path().extension().string()) != ".DBF")
                continue;
            const std::string stem = upper(entry.path().stem().string());
            if (stem == "IPTRAIDC") continue;
            if (auto there = templates::findTable(next_.folder, stem))
                if (!takeExclusive(*there)) return Outcome::Refused;
        }

    auto phase = std::chrono::steady_clock::now();
    sums();
    // Comes after sums, whose `carried_` it examines, and before checkCapacity, which counts the
    // `keptNew_` it fills. Without a ledger in the new folder there is nothing to keep or take
    // out.
    if (path_ == Path::Repeated && newLedger_ && !checkRepeated()) return Outcome::Refused;
    if (path_ != Path::Missing && !checkCapacity()) return Outcome::Refused;
    closing_.last.sums = secondsSince(phase);

    phase = std::chrono::steady_clock::now();
    history();
    inconsistencies();
    closing_.last.history = secondsSince(phase);
    // Releases the tables before the boxes open, so other stations can go on working while these
    // wait for an answer. The total therefore includes the time the boxes are up.
    auto finish = [&](Outcome o) {
        held_.clear();
        for (const Message& m : said_) program_.ui().message(m);
        closing_.last.total = secondsSince(start);
        return o;
    };
    termo1("Generando Saldos de Facturación.... ");
    if (path_ == Path::Missing) {
        if (!declined)
            said_.push_back(stopBox("El Directorio " + next_.folder.string() + " NO Existe \n" +
                                    "Debe Ejecutar el Proceso del Cierre de Año \n" +
                                    "En Contabilidad ---> Procesos ---> Cierre de Año"));
        return finish(declined ? Outcome::RepeatDeclined : Outcome::MissingFolder);
    }

    phase = std::chrono::steady_clock::now();
    if (!buildLedger()) {
        // buildLedger has already released the tables and shown its own box; a notice about the
        // listing still has to follow, since that file has been written.
        for (const Message& m : said_) program_.ui().message(m);
        return Outcome::RecodingFailed;
    }
    closing_.last.ledger = secondsSince(phase);

    phase = std::chrono::steady_clock::now();
    // Declared here so that a return or an exception before renameIn makes its destructor remove
    // the files prepared so far.
    BesideSet beside;
    // An existing ledger is replaced under the file name it already has.
    const fs::path ledgerTarget =
        newLedger_ ? newLedgerFile_ : xbase::resolvePath(next_.folder, "IPTRAIDC.DBF");
    const fs::path temp = next_.folder / (std::string(kTempLedger) + ".DBF");
    beside.adopt(temp, ledgerTarget);
    const fs::path tempIndex = xbase::resolvePath(next_.folder, std::string(kTempLedger) + ".CDX");
    if (fs::exists(tempIndex))
        beside.adopt(tempIndex,
                     xbase::resolvePath(next_.folder, ledgerTarget.stem().string() + ".CDX"));
    if (path_ == Path::First) {
        try {
            copyTables(beside);
        } catch (const HeldElsewhere& h) {
            // `ledger_` and `newLedger_` are not used again on this way out.
            held_.clear();
            program_.ui().message(heldMessage(h.table));
            return Outcome::Refused;
        }
        termo1("Creando la Nueva Base de Datos.... ");
    } else {
        termo1("Actualizando los Nuevos Saldos.... ");
    }
    writeRecord(beside);
    closing_.last.copies = secondsSince(phase);
    phase = std::chrono::steady_clock::now();
    // Up to this call the new folder's tables have their former contents. It comes after
    // writeRecord, so ledger, copies and record go in as one set while the tables are still held.
    beside.renameIn();
    closing_.last.renames = secondsSince(phase);
    termo1(path_ == Path::First ? "Creando la Nueva Base de Datos.... "
                                : "Pasando los Nuevos Saldos.... ");
    said_.push_back({"Proceso de Cierre Finalizado con Exito", desk::kTitle, Icon::Information});
    return finish(Outcome::Closed);
}

}  // namespace

YearClosing::Outcome YearClosing::aceptar() {
    // Stays Refused if an exception ends go early and guarded deals with it.
    Outcome outcome = Outcome::Refused;
    shell::guarded(program_, {"Cierre del Ejercicio", "IPTRAIDC"}, [&] {
        // A new Run for each call, destroyed inside the guarded block, so no hold or result passes
        // from one closing to the next.
        Run run(program_, *this);
        outcome = run.go();
    });
    return outcome;
}

}  // namespace integration
