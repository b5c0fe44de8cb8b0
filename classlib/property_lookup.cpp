/*
 * Reads the property register into memory and serves sorting, searching, filtering and the
 * write-back from there. open fills rows_ in record order, and sortBy and filter only replace
 * shown_, a list of positions in rows_, so a row is never moved or copied afterwards. The table
 * stays open after the read because sortBy takes an order from its index tag when it can, and
 * sorts in memory when it can't. search_ holds views into the strings of rows_ and follows shown_,
 * so whatever changes either must clear it. acceptProperty stands apart from the list and needs
 * just one row.
 */
#include "classlib/property_lookup.h"

#include <algorithm>

#include "classlib/list_source.h"
#include "classlib/pick_list.h"
#include "classlib/protocol.h"
#include "classlib/targets.h"
#include "xbase/codepage.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/order.h"
#include "xbase/table.h"

namespace classlib {

namespace pp = property_purpose;

namespace {

constexpr const char* kTable = "IPMAE";

struct ColumnDef {
    const char* caption;
    const char* tag;
};
// The position in this array is the column number, and the sort tag is that number plus one. The
// switches in cellText, sortBy and searchField repeat the same order, so a column moved here must
// be moved there too.
constexpr ColumnDef kColumns[kPropertyColumns] = {
    {"Código del Predio", "ipmaex1"},  {"Apellidos", "ipmaex2"}, {"Nombres", "ipmaex3"},
    {"No. Identificación", "ipmaex4"}, {"Cuenta", "ipmaex5"},    {"Direccion", "ipmaex6"},
};

bool is(std::string_view a, std::string_view b) {
    return sameText(a, b);
}

}  // namespace

// Each purpose named here has its branch in acceptProperty; one added here alone would be accepted
// and then write nothing.
bool isPropertyPurpose(std::string_view purpose) {
    for (std::string_view p :
         {pp::Liquidacion, pp::Facturacion, pp::Reporfac, pp::Fichas, pp::Pagos, pp::Numpredio,
          pp::Paz, pp::Pre1, pp::Pre2, pp::Anul1, pp::Anul2, pp::Aval, pp::Liqofic, pp::Captusaldo,
          pp::Cancelado, pp::Cartera1, pp::Cartera2})
        if (is(purpose, p)) return true;
    return false;
}

const char* propertyColumnCaption(int column) {
    return column >= 0 && column < kPropertyColumns ? kColumns[column].caption : "";
}

const char* propertyTag(int column) {
    return column >= 0 && column < kPropertyColumns ? kColumns[column].tag : "";
}

PropertyList::PropertyList(std::filesystem::path dataFolder) : folder_(std::move(dataFolder)) {}

PropertyList::~PropertyList() {
    close();
}

void PropertyList::close() {
    // The rows and the orders already built don't need the table, so the list still works after
    // this; an order not yet built is then sorted in memory.
    if (context_) context_->closeAll();
    context_.reset();
}

void PropertyList::open() {
    close();
    // Cleared ahead of rows_, whose strings it views.
    search_.clear();
    rows_.clear();
    rowOfRecno_.clear();
    for (auto& o : orders_) o.clear();
    // Kept in a local until the scan is through, so that an exception on the way leaves context_
    // empty.
    auto context = std::make_unique<xbase::TableContext>(folder_);
    xbase::Table* table = nullptr;
    try {
        table = &context->use(std::string(kTable)).table();
    } catch (const xbase::Error&) {
        throw LookupError("No se encuentra la tabla " + std::string(kTable));
    }
    xbase::Table& t = *table;
    const int fCod = t.fieldIndex("codpre"), fApe = t.fieldIndex("apellidos"),
              fNom = t.fieldIndex("nombres"), fIde = t.fieldIndex("numero_ide"),
              fCta = t.fieldIndex("cuentapre"), fDir = t.fieldIndex("direccion"),
              fNpr = t.fieldIndex("nombre_pre"), fAcu = t.fieldIndex("acuerdopag");
    // Only the code and the account are required. Any other missing field has index -1 and leaves
    // its text empty in every row.
    if (fCod < 0 || fCta < 0) throw LookupError("La tabla IPMAE no tiene los campos del predio");
    const uint32_t count = t.recordCount();
    rows_.reserve(count);
    // Indexed by record number, with -1 for a record that is not in the list. Record numbers start
    // at 1, hence the extra slot.
    rowOfRecno_.assign(size_t(count) + 1, -1);
    // A text field without its padding, read straight from the record's bytes.
    auto text = [](const xbase::RecordRef& rec, int f) {
        if (f < 0) return std::string();
        std::string_view raw = rec.raw(f);
        while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
        // Plain ASCII bytes are the same in UTF-8, so only a text with a byte from 0x80 up pays
        // for the conversion.
        for (char c : raw)
            if (static_cast<unsigned char>(c) >= 0x80) return xbase::cp1252ToUtf8(raw);
        return std::string(raw);
    };
    t.scan([&](const xbase::RecordRef& rec) {
        const uint32_t r = rec.recno();
        // The table may grow during the scan; a record beyond the count taken above has no slot in
        // rowOfRecno_.
        if (r > count) return false;
        if (rec.deleted()) return true;
        PropertyRow row;
        row.recno = r;
        row.codpre = text(rec, fCod);
        row.apellidos = text(rec, fApe);
        row.nombres = text(rec, fNom);
        row.cuentapre = text(rec, fCta);
        row.direccion = text(rec, fDir);
        row.nombrePre = text(rec, fNpr);
        if (fIde >= 0) {
            const xbase::Value v = rec.value(fIde);
            // The number is kept beside its text for the in-memory sort: 9 comes before 10 as a
            // number, but after it as text.
            row.numeroIdeValue = v.isNumeric() ? v.num() : 0;
            row.numeroIde = trimmed(displayText(v, t.fields()[size_t(fIde)]));
        }
        if (fAcu >= 0) {
            const xbase::Value v = rec.value(fAcu);
            if (v.isDate() && !v.date().empty())
                row.acuerdopag = displayText(v, t.fields()[size_t(fAcu)]);
        }
        // Set before the row is added, when the size is still the index the row will get. With
        // records 1 to 3 and 2 deleted, the slots from 0 read -1, 0, -1, 1.
        rowOfRecno_[r] = int32_t(rows_.size());
        rows_.push_back(std::move(row));
        return true;
    });
    // sortBy needs the context in place to find the tag, and filtered_ off, or it would return at
    // once and leave shown_ as it was.
    context_ = std::move(context);
    filtered_ = false;
    tag_ = 0;
    sortBy(5);
}

std::string PropertyList::cellText(size_t i, int column) const {
    const PropertyRow& r = row(i);
    switch (column) {
        case 0:
            return r.codpre;
        case 1:
            return r.apellidos;
        case 2:
            return r.nombres;
        case 3:
            return r.numeroIde;
        case 4:
            return r.cuentapre;
        case 5:
            return r.direccion;
        default:
            return {};
    }
}

void PropertyList::sortBy(int tag) {
    // A refused sort leaves tag_ as well as the rows alone, so sortTag still names the last sort
    // applied.
    if (filtered_ || tag < 1 || tag > kPropertyColumns) return;
    tag_ = tag;
    // A new sort changes both the order of the rows and the field searched, so the next search
    // builds its keys again.
    search_.clear();
    // Each order is built once per opening of the list; later clicks on its header reuse it.
    std::vector<uint32_t>& cached = orders_[size_t(tag - 1)];
    // An empty cached order means "not built yet", except when the register has no rows and there
    // is nothing to build.
    if (!cached.empty() || rows_.empty()) {
        shown_ = cached;
        return;
    }
    std::vector<uint32_t> order;
    order.reserve(rows_.size());
    // The tag's own order when the table keeps it; the same order built in memory otherwise.
    xbase::Order* index = nullptr;
    if (context_) {
        xbase::Table& t = context_->area(kTable).table();
        if (t.indexes()) index = t.indexes()->tag(propertyTag(tag - 1));
    }
    if (!index || !walkTag(*index, order)) {
        // A failed walk may leave some positions in order; the resize and the loop overwrite them
        // all.
        order.resize(rows_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
        const int column = tag - 1;
        // Stable, and started from ascending positions, so rows with equal keys stay in register
        // order.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const PropertyRow &x = rows_[a], &y = rows_[b];
            switch (column) {
                case 0:
                    return x.codpre < y.codpre;
                case 1:
                    return x.apellidos < y.apellidos;
                case 2:
                    return x.nombres < y.nombres;
                case 3:
                    return x.numeroIdeValue < y.numeroIdeValue;
                case 4:
                    return x.cuentapre < y.cuentapre;
                default:
                    return x.direccion < y.direccion;
            }
        });
    }
    cached = order;
    shown_ = std::move(order);
}

// The list's rows in the tag's key order, read in large runs. False when the walk cannot be
// trusted: a row listed twice or one missing (another user changed the tag between two runs),
// or an index that cannot be read.
bool PropertyList::walkTag(xbase::Order& index, std::vector<uint32_t>& order) const {
    constexpr size_t kRun = 4096;
    order.clear();
    std::vector<bool> seen(rows_.size());
    std::vector<uint32_t> run(kRun);
    // False only for a row met twice, which ends the walk; a record outside the list is passed
    // over.
    auto take = [&](uint32_t recno) {
        // Deleted rows, and rows appended since the list was read, are not in the list.
        if (recno >= rowOfRecno_.size() || rowOfRecno_[recno] < 0) return true;
        const auto i = uint32_t(rowOfRecno_[recno]);
        if (seen[i]) return false;
        seen[i] = true;
        order.push_back(i);
        return true;
    };
    try {
        uint32_t last = index.first();
        // No first record means an empty tag, which is right only for an empty list.
        if (last == 0) return rows_.empty();
        // Taken on its own because each run starts after the record given. With 10,000 listed rows
        // and full runs, the walk takes 1, then 4096, 4096 and 1807, and the next run of 0 ends
        // it.
        if (!take(last)) return false;
        for (;;) {
            const size_t n = index.nextRows(last, run.data(), kRun);
            if (n == 0) break;
            for (size_t i = 0; i < n; ++i)
                if (!take(run[i])) return false;
            last = run[n - 1];
        }
    } catch (const xbase::Error&) {
        return false;
    }
    // Since no row can be in order twice, equal sizes mean that every row is there exactly once.
    return order.size() == rows_.size();
}

const std::string& PropertyList::searchField(const PropertyRow& r) const {
    switch (tag_) {
        case 2:
            return r.apellidos;
        case 3:
            return r.nombres;
        case 5:
            return r.cuentapre;
        case 6:
            return r.direccion;
        // Tag 4 lands here along with tag 1: sorted by identification number, the list is still
        // searched by cadastral code. Its texts are then not in list order, a case PrefixSeek
        // handles with a sorted copy of the positions.
        default:
            return r.codpre;
    }
}

std::optional<size_t> PropertyList::positionOfCode(std::string_view code) const {
    const std::string c = trimmed(code);
    if (c.empty()) return std::nullopt;
    // Walks the rows shown, so it works under any sort and also on a filter result, where a
    // property filtered out is not found.
    for (size_t i = 0; i < shown_.size(); ++i)
        if (rows_[shown_[i]].codpre == c) return i;
    return std::nullopt;
}

std::optional<size_t> PropertyList::search(std::string_view text) const {
    if (filtered_ || text.empty()) return std::nullopt;
    // Built at the first search after a sort, so sorting alone costs nothing here; later searches
    // reuse it.
    if (!search_.built()) {
        std::vector<std::string_view> texts;
        texts.reserve(shown_.size());
        for (uint32_t i : shown_) texts.push_back(searchField(rows_[i]));
        // The field holds its text without padding: a search text with trailing blanks still
        // matches a shorter value followed by blanks.
        search_.build(std::move(texts), PrefixSeek::kAnyBlanks);
    }
    return search_.first(text);
}

void PropertyList::filter(std::string_view text) {
    // Only the words are put in upper case; the row texts are compared as stored. "perez+ana"
    // gives "PEREZ" and "ANA", and a row with surname PEREZ and name ANA MARIA passes, as each
    // word may be found in a different field.
    const std::vector<std::string> words = filterWords(xbase::upperText(trimmed(text)));
    std::vector<uint32_t> kept;
    kept.reserve(rows_.size());
    // Starts from rows_ and not from shown_, so each filter replaces the one before instead of
    // narrowing it. Without words no row fails, and the whole register is shown in record order.
    for (uint32_t i = 0; i < rows_.size(); ++i) {
        const PropertyRow& r = rows_[i];
        bool all = true;
        for (const std::string& w : words) {
            if (r.codpre.find(w) == std::string::npos && r.apellidos.find(w) == std::string::npos &&
                r.nombres.find(w) == std::string::npos) {
                all = false;
                break;
            }
        }
        if (all) kept.push_back(i);
    }
    shown_ = std::move(kept);
    search_.clear();
    // Set even when the text was empty. Only open turns it off, so sorting and searching stay
    // without effect until the list is opened again.
    filtered_ = true;
}

std::string_view elfocoScreen(std::string_view purpose) {
    if (is(purpose, pp::Facturacion)) return "FRMFACGRAL";
    if (is(purpose, pp::Reporfac)) return "FRMREPORFAC";
    return {};
}

std::string startBox(std::string_view purpose, std::string_view elfoco) {
    if (is(purpose, pp::Liquidacion)) return "FRMMVMTOS.Idcf41";
    if (is(purpose, pp::Fichas)) return "frmbuscar.IDCF41";
    if (is(purpose, pp::Pagos)) return "frmprescrip.PREDIO";
    // The box with the focus must be one of these two; otherwise the result is empty and the list
    // has no code to start from.
    if (is(purpose, pp::Facturacion) && (is(elfoco, "IDCF41") || is(elfoco, "IDCF42")))
        return "FRMFACGRAL." + trimmed(elfoco);
    return {};
}

int acceptProperty(const PropertyRow& row, const Protocol& protocol, std::string_view elfoco,
                   Targets& targets) {
    const std::string purpose = trimmed(protocol.f4de());
    int written = 0;
    auto put = [&](std::string_view path, const std::string& value) {
        // Counts only the writes that targets reports as done, so a result of 0 can also mean that
        // no target took the value.
        if (targets.write(path, value)) ++written;
    };
    // Code and account into a pair of boxes of one screen.
    auto pair = [&](const std::string& screen, const char* codeBox, const char* accountBox) {
        put(screen + "." + codeBox, row.codpre);
        put(screen + "." + accountBox, row.cuentapre);
    };

    if (is(purpose, pp::Liquidacion)) {
        put("FRMMVMTOS.Idcf41", row.codpre);
    } else if (is(purpose, pp::Facturacion)) {
        // With the focus in neither box nothing is written.
        if (is(elfoco, "IDCF41")) pair("FRMFACGRAL", "IDCF41", "TEXT3");
        if (is(elfoco, "IDCF42")) pair("FRMFACGRAL", "IDCF42", "TEXT4");
    } else if (is(purpose, pp::Reporfac)) {
        if (is(elfoco, "IDCF41") || is(elfoco, "IDCF42"))
            put("FRMREPORFAC." + trimmed(elfoco), row.codpre);
    } else if (is(purpose, pp::Fichas)) {
        put("frmbuscar.IDCF41", row.codpre);
    } else if (is(purpose, pp::Pagos)) {
        // The purpose alone is not enough here: under another nombre nothing is written.
        if (is(protocol.nombre(), "PAGOS")) {
            put("frmprescrip.PREDIO", row.codpre);
            put("frmprescrip.text3", row.cuentapre);
            put("frmprescrip.LABEL5.Caption", " " + trimmed(row.nombrePre) + " ");
            put("frmprescrip.LABEL8.Caption",
                " " + trimmed(row.apellidos) + " " + trimmed(row.nombres) + " ");
            put("frmprescrip.text7", row.acuerdopag);
        }
    } else if (is(purpose, pp::Numpredio)) {
        // Without opciones the code goes to the one box of FRMREVERSAR. With it, foco picks a box
        // for the account, counted from 1: foco 3 takes boxes[2], "PAGOSOPCIONES2.TEXT1", and a
        // value outside 1 to 4 writes nothing.
        if (!protocol.opciones()) {
            put("FRMREVERSAR.NUMPREDIO", row.codpre);
        } else {
            static const char* const boxes[] = {"FRMOPCREPORTE.TEXT3", "FRMOPCREPORTE.TEXT4",
                                                "PAGOSOPCIONES2.TEXT1", "PAGOSOPCIONES2.TEXT2"};
            const int foco = protocol.foco();
            if (foco >= 1 && foco <= 4) put(boxes[foco - 1], row.cuentapre);
        }
    } else if (is(purpose, pp::Paz)) {
        put("frmpazsalvo.TEXT1", row.cuentapre);
        put("frmpazsalvo.text3", row.codpre);
    } else if (is(purpose, pp::Pre1)) {
        pair("frminfprescrip", "TEXT1", "TEXT3");
    } else if (is(purpose, pp::Pre2)) {
        pair("frminfprescrip", "TEXT2", "TEXT4");
    } else if (is(purpose, pp::Anul1)) {
        pair("frminfanulacion", "TEXT1", "TEXT3");
    } else if (is(purpose, pp::Anul2)) {
        pair("frminfanulacion", "TEXT2", "TEXT4");
    } else if (is(purpose, pp::Aval)) {
        put("frmcambiaravaluo.TEXT1", row.cuentapre);
    } else if (is(purpose, pp::Liqofic)) {
        // cual chooses which pair of boxes in the report is filled; any value but 1 and 2 writes
        // nothing.
        if (protocol.cual() == 1) pair("FRMLIQOFIC.Recibo.Reporte", "text1", "text3");
        if (protocol.cual() == 2) pair("FRMLIQOFIC.Recibo.Reporte", "Text2", "text5");
    } else if (is(purpose, pp::Captusaldo)) {
        put("frmcaptusaldo.grid1.column2.text1", row.codpre);
    } else if (is(purpose, pp::Cancelado)) {
        // The first choice fills TEXT3 and the next one TEXT4; while TEXT3 holds something,
        // further choices replace TEXT4. A TEXT3 that cannot be read counts as empty.
        const std::string first = trimmed(targets.read("FRMCANCELADO.TEXT3").value_or(""));
        put(first.empty() ? "FRMCANCELADO.TEXT3" : "FRMCANCELADO.TEXT4", row.cuentapre);
    } else if (is(purpose, pp::Cartera1)) {
        pair("frmcartera", "txtPredioDesde", "txtCuentaDesde");
    } else if (is(purpose, pp::Cartera2)) {
        pair("frmcartera", "txtPredioHasta", "txtCuentaHasta");
    }
    return written;
}

}  // namespace classlib
