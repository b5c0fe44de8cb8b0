/*
 * Loads a fixed-column cadastral file into the register: properties, assessed values and
 * co-owners. The text becomes CadastralLine records, and one bad number refuses the whole file
 * before any table is opened. Loader matches the lines to the registered codes, once for the
 * clerk's question and again under the table locks, then applies its steps in a fixed order inside
 * one transaction. The known and new line lists point into the parsed file, and the running totals
 * go to the CadastralLoad that started it. The deleted rows are packed after the commit, when the
 * load's own tables are closed.
 */
#include "register/cadastral_load.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "desk/ui.h"
#include "platform/folders.h"
#include "platform/spreadsheet_file.h"
#include "register/property.h"
#include "register/table_rows.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

namespace reg {

namespace fs = std::filesystem;
namespace M = templates::IPMAE;
namespace A = templates::IPAVALUO;
namespace O = templates::IPOTRPRO;

namespace {

// The last column the parser takes is 149, so this bound cuts nothing a field needs.
constexpr size_t kLineRead = 250;  // characters of a line that are read

// Columns `from`..`to` (from 1, both included) of a line, blanks past its end.
std::string_view columns(std::string_view line, size_t from, size_t to) {
    // Columns 6 to 20 of a line ten characters long give characters 6 to 10; a line shorter than
    // `from` gives an empty view, which the callers read as blank or 0. `from` must be at least 1.
    if (line.size() < from) return {};
    return line.substr(from - 1, std::min(to, line.size()) - from + 1);
}

std::string trimBlanks(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// The widths of the parsed line's numbers.
struct NumberField {
    const char* name;
    int width, decimals;
};

bool fits(double v, const NumberField& f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", f.decimals, v);
    return int(std::strlen(buf)) <= f.width;
}

double checked(std::string_view cols, const NumberField& f, int lineNumber) {
    const double v = cadastralNumber(cols);
    if (!fits(v, f)) {
        std::string desc = std::to_string(f.width);
        if (f.decimals) desc += " con " + std::to_string(f.decimals) + " decimales";
        throw CadastralFileError("Línea " + std::to_string(lineNumber) + ": el valor '" +
                                 trimBlanks(xbase::cp1252ToUtf8(cols)) + "' no cabe en el campo " +
                                 f.name + " (" + desc + ")");
    }
    return v;
}

// The table of the data folder open in `ctx` under its own name; Error(NotFound) when missing.
xbase::Table& tableIn(xbase::TableContext& ctx, std::string_view name) {
    xbase::WorkArea* a = ctx.find(name);
    if (!a)
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           "No se encuentra la tabla " + std::string(name));
    return a->table();
}

// An xbase error shows its code plus one; any other exception shows 1.
int errorNumber(const std::exception& e) {
    if (auto* x = dynamic_cast<const xbase::Error*>(&e)) return 1 + int(x->code());
    return 1;
}

// The account of a letter and a counter of four digits.
std::string accountOf(char letter, int counter) {
    // 'P' and 7 give "P0007". The width is a minimum, so the caller has to keep the counter at
    // 9999 or below to stay at five characters.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%c%04d", letter, counter);
    return buf;
}

// Holds a table's lock from the constructor to release(), waiting for another workstation as
// long as a store of a property would.
class HeldLock {
  public:
    explicit HeldLock(xbase::Table& t) : t_(&t) {
        // The longer wait applies to this one lock: the table's own policy is put back before the
        // result is examined, so a refused lock does not leave it changed.
        const xbase::LockPolicy policy = t.lockPolicy();
        xbase::LockPolicy waiting = policy;
        waiting.retries = kRegisterLockRetries;
        t.setLockPolicy(waiting);
        const bool locked = t.lockTable();
        t.setLockPolicy(policy);
        if (!locked)
            throw xbase::Error(xbase::ErrorCode::Locked,
                               "La tabla " + t.name() + " está bloqueada por otra estación");
    }
    ~HeldLock() { release(); }
    // A copy would unlock the table a second time, possibly while the first holder still relies on
    // it.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // Forgetting the table makes a second call harmless, so the destructor may follow an explicit
    // release.
    void release() {
        if (t_) t_->unlockTable();
        t_ = nullptr;
    }

  private:
    xbase::Table* t_;
};

// A progress window stepped every so many lines.
class Progress {
  public:
    // Below kEvery steps no window is made and at() returns at once. The load counts two steps a
    // line, so a file of 2500 lines is the smallest that shows one.
    Progress(desk::Ui& ui, int count)
        : window_(count >= kEvery ? ui.progress("Cargando Archivo Agustin Codazzi", count)
                                  : nullptr) {}
    void at(int done, const char* what, int total) {
        if (!window_ || done % kEvery != 0) return;
        window_->step(
            done, std::string(what) + " " + std::to_string(done) + " / " + std::to_string(total));
    }

  private:
    static constexpr int kEvery = 5000;
    std::unique_ptr<desk::ProgressWindow> window_;
};

}  // namespace

// Skips leading blanks, then reads digits with an optional decimal point and stops at the first
// other character: "  12.5X" is 12.5. Text that does not start with a digit, a minus sign
// included, is 0 and not an error.
double cadastralNumber(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    double whole = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        whole = whole * 10 + (s[i] - '0');
    if (i < s.size() && s[i] == '.') {
        // `scale` is the weight of the next decimal: for ".25" the sum is 2 x 0.1 + 5 x 0.01.
        double scale = 0.1, frac = 0;
        for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            frac += (s[i] - '0') * scale;
            scale /= 10;
        }
        whole += frac;
    }
    return whole;
}

// The last blank divides the name: "PEREZ GOMEZ MARIA-ELENA" gives "PEREZ GOMEZ " and "MARIA
// ELENA", the hyphen joining given names that must stay together. Without a blank the whole text
// is the given name. The blank left after the surnames is trimmed when a row is filled.
std::pair<std::string, std::string> splitOwnerName(std::string_view field) {
    const std::string name = trimBlanks(field);
    const size_t blank = name.rfind(' ');
    if (blank == std::string::npos) return {std::string(), name};
    std::string surnames = name.substr(0, blank + 1);
    // The cut is made on the file's single-byte text, before the conversion to UTF-8, so it cannot
    // split a character.
    if (surnames.size() > 25) surnames.resize(25);
    std::string names = name.substr(blank + 1);
    std::replace(names.begin(), names.end(), '-', ' ');
    return {surnames, names};
}

// A line with a blank property code gives nothing, which the reader takes as a line to pass over;
// a number too wide for its field throws with the line number.
std::optional<CadastralLine> parseCadastralLine(std::string_view raw, int lineNumber) {
    const std::string_view line = raw.substr(0, std::min(raw.size(), kLineRead));
    const std::string_view code = columns(line, 6, 20);
    if (trimBlanks(code).empty()) return std::nullopt;
    static const NumberField kClase{"clase", 2, 0}, kTipo{"tipo_ident", 2, 0},
        kNumero{"numero_ide", 20, 0}, kHectareas{"hectareas", 8, 2}, kMetros{"metros", 8, 2},
        kArea{"areaconst", 8, 2}, kAvaluo{"avaluo", 20, 0}, kPeriodo{"periodo", 4, 0};
    CadastralLine l;
    l.line = lineNumber;
    // The class comes from the first two characters of the code: "00" gives 2 and "01" gives 1.
    // Two characters that are not digits read as 0 and also give 2.
    l.clase = cadastralNumber(columns(line, 6, 7)) == 0 ? 2 : 1;
    checked(std::to_string(l.clase), kClase, lineNumber);
    // Kept with its blanks; code that compares or stores it trims it first.
    l.codpredial = xbase::cp1252ToUtf8(code);
    auto [surnames, names] = splitOwnerName(columns(line, 28, 60));
    l.apellidos = xbase::cp1252ToUtf8(surnames);
    l.nombres = xbase::cp1252ToUtf8(names);
    const std::string_view type = columns(line, 62, 62);
    const char t = type.empty() ? ' ' : type[0];
    // A blank, a comma, X or C is type 1 and anything else type 2. A line that ends before column
    // 62 counts as blank, so it is type 1.
    l.tipoIdent = (t == ' ' || t == ',' || t == 'X' || t == 'C') ? 1 : 2;
    checked(std::to_string(l.tipoIdent), kTipo, lineNumber);
    l.numeroIde = checked(columns(line, 63, 74), kNumero, lineNumber);
    l.direccion = xbase::cp1252ToUtf8(columns(line, 75, 108));
    l.hectareas = checked(columns(line, 111, 118), kHectareas, lineNumber);
    l.metros = checked(columns(line, 119, 122), kMetros, lineNumber);
    l.areaconst = checked(columns(line, 123, 128), kArea, lineNumber);
    l.avaluo = checked(columns(line, 129, 140), kAvaluo, lineNumber);
    l.periodo = int(checked(columns(line, 146, 149), kPeriodo, lineNumber));
    return l;
}

CadastralFile readCadastralFile(const fs::path& path) {
    // Binary mode hands over the line ends as stored, so the carriage return is removed below;
    // otherwise it would count as a character of a short line's last field.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CadastralFileError("No se puede leer el archivo " + path.string());
    CadastralFile f;
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Counts lines that are passed over too, so the number in a message is the line's place in
        // the file.
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (auto l = parseCadastralLine(raw, number)) f.lines.push_back(std::move(*l));
    }
    // getline() also ends the loop on a read error. Without this test a file read halfway would be
    // loaded as if it were complete.
    if (in.bad())
        throw CadastralFileError("No se puede leer el archivo " + path.string() +
                                 " después de la Línea " + std::to_string(number));
    // The last kept line sets the file's year, which decides the assessed values to be deleted;
    // each line still writes its value under its own year.
    if (!f.lines.empty()) f.year = f.lines.back().periodo;
    return f;
}

std::string sinEstratoMessage(const std::string& folder) {
    return "Se Generó un Archivo Excel llamado  'PrediosSinEstrato'  en  " + folder +
           "\nEs Necesario que a éstos Predios se les Asigne el Estrato en Fichas ---> Predios"
           "\n               Para una Correcta Liquidación del Impuesto Predial";
}

CadastralLoad::CadastralLoad(shell::Program& program) : program_(program) {}

namespace {

using Phase = CadastralLoad::Phase;

// One load's changes to the register's three tables, inside the load's transaction, step by
// step: the file's lines matched to the registered properties, the accounts of the new ones
// given, then the known properties, the assessed values, the co-owners, the new properties and
// the list of the properties without stratum.
class Loader {
  public:
    Loader(const CadastralFile& f, xbase::TableContext& ctx, CadastralLoad::Counts& counts,
           std::function<void(Phase, int)> hook, desk::Ui& ui)
        : f_(f),
          mae_(tableIn(ctx, M::kTable)),
          ava_(tableIn(ctx, A::kTable)),
          otr_(tableIn(ctx, O::kTable)),
          counts_(counts),
          hook_(std::move(hook)),
          ui_(ui) {}

    // The progress window of the writing steps (shown for a large file only).
    void startProgress() { progress_.emplace(ui_, int(f_.lines.size()) * 2); }

    xbase::Table& mae() { return mae_; }
    xbase::Table& ava() { return ava_; }
    xbase::Table& otr() { return otr_; }

    // The registered properties by code (every row not deleted, and the first one's account),
    // and the file's lines split into those of a registered code and the new ones.
    void match() {
        // Runs twice in a load, so all four containers start afresh. knownOf_ points into byCode_,
        // whose elements an unordered_map keeps in place while it grows, but clearing the map ends
        // those pointers; the lists must therefore be rebuilt together.
        byCode_.clear();
        known_.clear();
        knownOf_.clear();
        fresh_.clear();
        mae_.scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            Known& k = byCode_[trimBlanks(r.text(mCod_))];
            // Several rows may share a code. All are kept for updating, but the first row's
            // account alone receives the assessed values.
            if (k.rows.empty()) k.account = trimBlanks(r.text(mCta_));
            k.rows.push_back(r.recno());
            return true;
        });
        // Registered rows without a code were gathered under the empty key; dropping it keeps them
        // out of any match.
        byCode_.erase(std::string());
        for (const CadastralLine& l : f_.lines) {
            auto it = byCode_.find(trimBlanks(l.codpredial));
            if (it == byCode_.end()) {
                fresh_.push_back(&l);
            } else {
                // known_ and knownOf_ grow together: the same index gives a line and its
                // registered property.
                known_.push_back(&l);
                knownOf_.push_back(&it->second);
            }
        }
        counts_.known = int(known_.size());
    }

    // What the load will change, as matched: the properties updated and created, and the rows
    // it deletes for every property (the year's values, the co-owners).
    CadastralLoad::Preview preview() const {
        CadastralLoad::Preview p;
        p.year = f_.year;
        // Sets, because a code fills one line per owner: three lines of one code count as one
        // property here.
        std::unordered_set<std::string> knownCodes, newCodes, accountsInFile;
        for (const CadastralLine* l : known_) knownCodes.insert(trimBlanks(l->codpredial));
        for (const CadastralLine* l : fresh_) newCodes.insert(trimBlanks(l->codpredial));
        for (const Known* k : knownOf_) accountsInFile.insert(k->account);
        p.updated = int(knownCodes.size());
        p.created = int(newCodes.size());
        ava_.scan([&](const xbase::RecordRef& r) {
            if (r.deleted() || int(r.number(aPer_)) != f_.year) return true;
            ++p.valuesDeleted;
            // A value is lost when its account belongs to none of the file's known properties,
            // since nothing in the load writes that account's year again.
            if (!accountsInFile.count(trimBlanks(r.text(aCta_)))) ++p.valuesLost;
            return true;
        });
        otr_.scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) ++p.coOwnersDeleted;
            return true;
        });
        return p;
    }

    // The accounts of the new lines, all given before anything is written: the register's next
    // account, then one more after every new line; past 9999 the letter "P" from 1. An account
    // held anywhere (a property, a value, the ledger) is passed over.
    void giveAccounts(PropertyRegister& accounts) {
        // Runs parallel to fresh_. An entry left empty marks a further line of a code already
        // seen, and addNew() takes it as a co-owner.
        freshAccount_.assign(fresh_.size(), std::string());
        char letter = 'P';
        int counter = 1;
        try {
            // "A0123" is split into the letter A and the counter 123. If the register cannot offer
            // an account, the numbering starts at P0001.
            const std::string first = accounts.nextAccount();
            letter = first[0];
            counter = std::atoi(first.c_str() + 1);
        } catch (const AccountError&) {
        }
        std::set<std::string> firstOfCode;
        std::unordered_set<std::string> given;
        for (size_t i = 0; i < fresh_.size(); ++i) {
            if (counter > 9999) letter = 'P', counter = 1;
            if (firstOfCode.insert(trimBlanks(fresh_[i]->codpredial)).second) {
                int tries = 0;
                for (;;) {
                    if (counter > 9999) letter = 'P', counter = 1;
                    const std::string a = accountOf(letter, counter);
                    // `given` holds the accounts handed out in this load, which are not in any
                    // table yet and so cannot be found by accountHeld().
                    if (!given.count(a) && !accounts.accountHeld(a)) break;
                    // More tries than there are four-digit numbers means the letter has been gone
                    // through without a free account; the error ends the search instead of letting
                    // it circle.
                    if (++tries > 10000)
                        throw AccountError(std::string(fichas_text::SinCuentas) + letter);
                    ++counter;
                }
                freshAccount_[i] = accountOf(letter, counter);
                given.insert(freshAccount_[i]);
            }
            // Advances for co-owner lines as well. From A0010, lines with codes X, X, Y give X
            // A0010, the second line nothing, and Y A0012.
            ++counter;
        }
    }

    // 1. Known properties, by ascending identification number (equal numbers in the order of
    // the file): each row keeps the data of the last line applied to it.
    void updateKnown() {
        hook_(Phase::Known, 0);
        std::vector<size_t> order(known_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return known_[a]->numeroIde < known_[b]->numeroIde;
        });
        // Later lines overwrite earlier ones, so the highest identification number wins each row:
        // for numbers 50 and 20 on one code, 20 is entered first and 50 replaces it. A row is then
        // written once, not once per owner.
        std::unordered_map<uint32_t, size_t> winner;
        for (size_t i : order)
            for (uint32_t r : knownOf_[i]->rows) winner[r] = i;
        std::vector<std::pair<size_t, uint32_t>> updates;  // (position in `order`, row)
        {
            std::unordered_map<size_t, size_t> rank;
            for (size_t p = 0; p < order.size(); ++p) rank[order[p]] = p;
            for (auto [r, i] : winner) updates.emplace_back(rank[i], r);
            // An unordered_map has no fixed order; sorting by rank makes the writes, and the line
            // reported on an error, the same from run to run.
            std::sort(updates.begin(), updates.end());
        }
        counts_.updated = int(updates.size());
        for (auto [p, r] : updates) {
            const CadastralLine& l = *known_[order[p]];
            hook_(Phase::Known, l.line);
            // Starts from the stored row, so fields that fillOwner() does not set, such as the
            // account and the stratum, survive the update.
            std::vector<xbase::Value> row = mae_.getRow(r);
            fillOwner(row, l);
            mae_.putRow(r, row);
            progress_->at(++done_, "Actualizando predios", int(updates.size()));
        }
    }

    // 2. The assessed values of the year loaded, for every property, replaced by one row per
    // distinct year, account and value of the known lines.
    void replaceValuations() {
        hook_(Phase::Valuations, 0);
        // The record numbers are collected first and the rows marked afterwards, so the table is
        // not changed under its own scan.
        std::vector<uint32_t> oldValues;
        ava_.scan([&](const xbase::RecordRef& r) {
            if (!r.deleted() && int(r.number(aPer_)) == f_.year) oldValues.push_back(r.recno());
            return true;
        });
        for (uint32_t r : oldValues) ava_.setDeleted(r, true);
        counts_.valuesDeleted = int(oldValues.size());
        std::set<std::tuple<int, std::string, double>> seen;
        for (size_t i = 0; i < known_.size(); ++i) {
            const CadastralLine& l = *known_[i];
            hook_(Phase::Valuations, l.line);
            // The lines of several owners repeat their property's value; the set lets the first
            // through and drops its repeats. A different value for the same year and account gets
            // a row of its own.
            if (seen.emplace(l.periodo, knownOf_[i]->account, l.avaluo).second)
                addValue(l.periodo, knownOf_[i]->account, l.avaluo);
        }
    }

    // 3. The co-owners: the whole table rebuilt from the known lines.
    void rebuildCoOwners() {
        hook_(Phase::CoOwners, 0);
        std::vector<uint32_t> oldOwners;
        otr_.scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) oldOwners.push_back(r.recno());
            return true;
        });
        for (uint32_t r : oldOwners) otr_.setDeleted(r, true);
        counts_.coOwnersDeleted = int(oldOwners.size());
        // Every known line becomes a row, the one whose owner went into the property record
        // included.
        for (const CadastralLine* l : known_) {
            hook_(Phase::CoOwners, l->line);
            addOwner(*l);
            progress_->at(++done_, "Copropietarios", int(f_.lines.size()) * 2);
        }
    }

    // 4 and 5. The new properties, in the order of the file: the first line of a code creates
    // the property with its value, every further one is a co-owner.
    void addNew() {
        hook_(Phase::NewProperties, 0);
        const std::vector<xbase::Value> maeBlank = blankRow(mae_);
        for (size_t i = 0; i < fresh_.size(); ++i) {
            const CadastralLine& l = *fresh_[i];
            hook_(Phase::NewProperties, l.line);
            if (!freshAccount_[i].empty()) {
                // A new property needs its code, active mark and account set here, because
                // fillOwner() leaves them alone for the sake of updates.
                std::vector<xbase::Value> row = maeBlank;
                fillOwner(row, l);
                row[size_t(mCod_)] = xbase::Value(trimBlanks(l.codpredial));
                row[size_t(mAct_)] = xbase::Value(true);
                row[size_t(mCta_)] = xbase::Value(freshAccount_[i]);
                mae_.append(row);
                addValue(l.periodo, freshAccount_[i], l.avaluo);
                ++counts_.created;
            } else {
                addOwner(l);
            }
            progress_->at(++done_, "Predios nuevos", int(f_.lines.size()) * 2);
        }
    }

    // 6. The properties without stratum, old and new, into the spreadsheet of the data folder.
    void listWithoutStratum(const fs::path& data, const std::string& camino) {
        hook_(Phase::Sheet, 0);
        platform::Sheet sheet;
        sheet.name = std::string(codazzi_text::Hoja);
        sheet.rows.push_back(
            {"codpre", "apellidos", "nombres", "cuentapre", "direccion", "estrato"});
        // Counts all such properties, while the sheet stops at its row limit with the heading
        // counted in; the two are compared below to tell the clerk that the list is cut.
        int without = 0;
        mae_.scan([&](const xbase::RecordRef& r) {
            if (r.deleted() || !trimBlanks(r.text(mEst_)).empty()) return true;
            ++without;
            if (int(sheet.rows.size()) < platform::kXlsMaxRows)
                sheet.rows.push_back({r.value(mCod_), r.value(mApe_), r.value(mNom_),
                                      r.value(mCta_), r.value(mDir_),
                                      xbase::Value(codazzi_text::Vacio)});
            return true;
        });
        counts_.withoutStratum = without;
        // No sheet and no message when every property has a stratum.
        if (without == 0) return;
        // Runs before the commit, so a sheet that cannot be written throws and the load is not
        // committed.
        platform::writeXls(data / (std::string(codazzi_text::Hoja) + ".XLS"), sheet,
                           platform::XlsFormat::Excel2);
        std::string text = sinEstratoMessage(camino);
        const int listed = int(sheet.rows.size()) - 1;
        if (listed < without)
            text += "\n(El archivo lista " + std::to_string(listed) + " de los " +
                    std::to_string(without) + " predios sin estrato: no caben más en él)";
        ui_.inform(text, desk::kTitle, desk::Icon::Exclamation);
    }

  private:
    struct Known {
        std::vector<uint32_t> rows;
        std::string account;
    };

    // Writes the fields a file line can supply. The address goes to two columns, the address
    // itself and the property's name.
    void fillOwner(std::vector<xbase::Value>& row, const CadastralLine& l) const {
        row[size_t(mClase_)] = xbase::Value(l.clase);
        row[size_t(mNom_)] = xbase::Value(trimBlanks(l.nombres));
        row[size_t(mApe_)] = xbase::Value(trimBlanks(l.apellidos));
        row[size_t(mTipo_)] = xbase::Value(l.tipoIdent);
        row[size_t(mNum_)] = xbase::Value(l.numeroIde);
        row[size_t(mDir_)] = xbase::Value(trimBlanks(l.direccion));
        row[size_t(mNomPre_)] = xbase::Value(trimBlanks(l.direccion));
        row[size_t(mHec_)] = xbase::Value(l.hectareas);
        row[size_t(mMet_)] = xbase::Value(l.metros);
        row[size_t(mArea_)] = xbase::Value(l.areaconst);
    }

    void addValue(int periodo, const std::string& account, double avaluo) {
        std::vector<xbase::Value> row = avaBlank_;
        row[size_t(aCta_)] = xbase::Value(account);
        row[size_t(aPer_)] = xbase::Value(periodo);
        row[size_t(aVal_)] = xbase::Value(avaluo);
        ava_.append(row);
        ++counts_.valuations;
    }

    void addOwner(const CadastralLine& l) {
        std::vector<xbase::Value> row = otrBlank_;
        row[size_t(oCod_)] = xbase::Value(trimBlanks(l.codpredial));
        row[size_t(oApe_)] = xbase::Value(trimBlanks(l.apellidos));
        row[size_t(oNom_)] = xbase::Value(trimBlanks(l.nombres));
        row[size_t(oTipo_)] = xbase::Value(l.tipoIdent);
        row[size_t(oIde_)] = xbase::Value(l.numeroIde);
        otr_.append(row);
        ++counts_.coOwners;
    }

    // Held by reference, and the line lists below point into its vector: the file must outlive the
    // loader and its lines must not be moved.
    const CadastralFile& f_;
    xbase::Table& mae_;
    xbase::Table& ava_;
    xbase::Table& otr_;
    CadastralLoad::Counts& counts_;
    std::function<void(Phase, int)> hook_;
    desk::Ui& ui_;
    // Empty until startProgress(). The writing steps use it without a test, so that call has to
    // come before them; done_ runs on across the steps.
    std::optional<Progress> progress_;
    int done_ = 0;

    std::unordered_map<std::string, Known> byCode_;
    std::vector<const CadastralLine*> known_;
    std::vector<const Known*> knownOf_;
    std::vector<const CadastralLine*> fresh_;
    std::vector<std::string> freshAccount_;

    // These initialisers read the table references, which works because members are initialised in
    // declaration order; they must stay below mae_, ava_ and otr_.
    const int mCod_ = mae_.fieldIndex(M::codpre), mCta_ = mae_.fieldIndex(M::cuentapre),
              mEst_ = mae_.fieldIndex(M::estrato), mClase_ = mae_.fieldIndex(M::clase_pre),
              mNom_ = mae_.fieldIndex(M::nombres), mApe_ = mae_.fieldIndex(M::apellidos),
              mTipo_ = mae_.fieldIndex(M::tipo_ident), mNum_ = mae_.fieldIndex(M::numero_ide),
              mDir_ = mae_.fieldIndex(M::direccion), mNomPre_ = mae_.fieldIndex(M::nombre_pre),
              mHec_ = mae_.fieldIndex(M::hectareas), mMet_ = mae_.fieldIndex(M::metros),
              mArea_ = mae_.fieldIndex(M::areaconst), mAct_ = mae_.fieldIndex(M::activo);
    const int aCta_ = ava_.fieldIndex(A::cuentapre), aPer_ = ava_.fieldIndex(A::periodo),
              aVal_ = ava_.fieldIndex(A::avaluo);
    const int oCod_ = otr_.fieldIndex(O::codpre), oApe_ = otr_.fieldIndex(O::apellidos),
              oNom_ = otr_.fieldIndex(O::nombres), oTipo_ = otr_.fieldIndex(O::tipo_ide),
              oIde_ = otr_.fieldIndex(O::identifica);
    const std::vector<xbase::Value> avaBlank_ = blankRow(ava_);
    const std::vector<xbase::Value> otrBlank_ = blankRow(otr_);
};

// The rows deleted by the load are removed for good; that needs the two tables to ourselves,
// and the load stands whether or not it can be had. True when both were packed.
bool packDeleted(const fs::path& data, desk::Ui& ui) {
    std::vector<std::string> notPacked;
    for (std::string_view name : {O::kTable, A::kTable}) {
        // A try for each table, so one held by another station does not keep the other from being
        // packed.
        try {
            auto t = xbase::Table::open(platform::resolveInFolder(data, std::string(name) + ".DBF"),
                                        xbase::OpenMode::Exclusive);
            t->pack();
        } catch (const std::exception&) {
            notPacked.emplace_back(name);
        }
    }
    if (notPacked.empty()) return true;
    std::string names = notPacked[0];
    if (notPacked.size() > 1) names += " y " + notPacked[1];
    ui.inform("La información de Agustin Codazzi quedó cargada, pero no se pudo depurar " + names +
                  ": otra estación la tiene abierta. Sus registros borrados quedan marcados "
                  "hasta que se depure la tabla.",
              desk::kTitle, desk::Icon::Exclamation);
    return false;
}

}  // namespace

std::string CadastralLoad::confirmationText(const Preview& p) {
    const std::string year = std::to_string(p.year);
    std::string text = "Se cargará el archivo del año " + year + ".\n";
    text += "Predios registrados que se actualizan: " + std::to_string(p.updated) + "\n";
    text += "Predios nuevos: " + std::to_string(p.created) + "\n";
    text += "Avalúos del año " + year +
            " que se borran (de todos los predios): " + std::to_string(p.valuesDeleted);
    // The clause about values left without replacement appears only when there are some.
    if (p.valuesLost > 0)
        text += ", de ellos " + std::to_string(p.valuesLost) +
                " de predios que no están en el archivo y quedan sin avalúo de " + year;
    text += "\nCopropietarios que se borran (de todos los predios; quedan los del archivo): " +
            std::to_string(p.coOwnersDeleted) + "\n";
    return text + "¿Desea cargar el archivo?";
}

std::string CadastralLoad::summaryText(int year, const Counts& c) {
    return "Año " + std::to_string(year) + "\nPredios actualizados: " + std::to_string(c.updated) +
           "\nPredios nuevos: " + std::to_string(c.created) +
           "\nAvalúos escritos: " + std::to_string(c.valuations) +
           " (borrados: " + std::to_string(c.valuesDeleted) + ")" +
           "\nCopropietarios escritos: " + std::to_string(c.coOwners) +
           " (borrados: " + std::to_string(c.coOwnersDeleted) + ")";
}

// Returns false for an unreadable or empty file, a declined question or an error on the way, and
// true once the changes are committed, even if the packing then fails.
bool CadastralLoad::load(const fs::path& file) {
    desk::Ui& ui = program_.ui();
    counts_ = {};
    CadastralFile f;
    try {
        f = readCadastralFile(file);
    } catch (const CadastralFileError& e) {
        ui.inform(std::string(e.what()) + "\n" + std::string(codazzi_text::NoSeSubio), desk::kTitle,
                  desk::Icon::Stop);
        return false;
    }
    if (f.lines.empty()) {
        ui.inform("El archivo no tiene ninguna línea con número de predio\n" +
                      std::string(codazzi_text::NoSeSubio),
                  desk::kTitle, desk::Icon::Stop);
        return false;
    }
    counts_.lines = int(f.lines.size());

    // The main window's shared tables are closed, as a dispatch does, so the final pack can
    // have the register's tables to itself.
    if (program_.context) program_.context->closeAll();
    const fs::path data = program_.dataFolder();
    int at = 0;  // the file's line being applied
    // Called before each line is applied, so the error message below can name the line being
    // worked on; 0 stands for work tied to no line.
    auto hook = [&](Phase p, int line) {
        at = line;
        if (onApply) onApply(p, line);
    };
    try {
        xbase::TableContext ctx(data);
        ctx.use(std::string(M::kTable));
        PropertyRegister accounts(ctx, f.year);
        Loader loader(f, ctx, counts_, hook, ui);
        // The clerk is told what the load will delete for every property before it does; the
        // question waits without holding the register.
        loader.match();
        // "No" is the default answer, and leaving here has changed no row.
        if (!ui.ask(confirmationText(loader.preview()), desk::kTitle, desk::Answer::No))
            return false;
        // Nobody else stores a property, a value or a co-owner until the load is over; the
        // file is matched again against the register as it stands now.
        HeldLock maeLock(loader.mae()), avaLock(loader.ava()), otrLock(loader.otr());
        loader.match();
        // Has to follow the second match, which rebuilds the list of new lines that the accounts
        // are given by.
        loader.giveAccounts(accounts);
        loader.startProgress();
        // Declared after the locks and so destroyed before them: the transaction is over before
        // another station can get at the tables.
        xbase::Transaction txn;
        txn.add(loader.mae());
        txn.add(loader.ava());
        txn.add(loader.otr());
        // The order matters: the next two steps delete the year's values and all co-owners, and
        // would take the new properties' rows with them if addNew() ran first. The list without
        // stratum comes last so that it sees the new properties.
        loader.updateKnown();
        loader.replaceValuations();
        loader.rebuildCoOwners();
        loader.addNew();
        loader.listWithoutStratum(data, program_.g_camino());
        // An error in the commit belongs to no single line.
        at = 0;
        txn.commit();
    } catch (const std::exception& e) {
        ui.message(
            {"Error Nº: " + std::to_string(errorNumber(e)) + " Linea: " + std::to_string(at) +
                 " Mensaje: " + e.what() + "\n" + std::string(codazzi_text::NoSeSubio),
             std::string("Error"), desk::Icon::Stop, desk::Buttons::Ok, desk::Answer::Ok, 30000});
        return false;
    }
    // Stands outside the try block because the table context and the locks end with it; exclusive
    // opening could not succeed while this load still held the tables.
    counts_.packed = packDeleted(data, ui);
    ui.inform(std::string(codazzi_text::Exito) + "\n\n" + summaryText(f.year, counts_),
              desk::kTitle, desk::Icon::Information);
    return true;
}

// Asks for the file and refuses, with a message, a cancelled choice or a name that does not end in
// DAT in either case; the load itself reports everything after that.
void cargacodazzi(shell::Program& program) {
    desk::Ui& ui = program.ui();
    desk::FileRequest r;
    r.title = std::string(codazzi_text::Titulo);
    r.filter = std::string(codazzi_text::Filtro) + " (*.DAT *.dat)";
    r.openText = std::string(codazzi_text::Abrir);
    r.folder = program.dataFolder();
    const desk::FileChoice choice = ui.openFile(r);
    if (choice.button != desk::FileButton::Open || choice.path.empty()) {
        ui.inform(std::string(codazzi_text::SinArchivo), desk::kTitle, desk::Icon::Stop);
        return;
    }
    std::string name = choice.path.filename().string();
    std::string tail = name.size() >= 3 ? name.substr(name.size() - 3) : name;
    // The cast matters for accented bytes: toupper() is undefined for a negative char.
    for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (tail != "DAT") {
        ui.inform(std::string(codazzi_text::NoValido), desk::kTitle, desk::Icon::Stop);
        return;
    }
    CadastralLoad(program).load(choice.path);
}

}  // namespace reg
