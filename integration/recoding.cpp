#include "integration/recoding.h"

#include <algorithm>
#include <cstring>

#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

namespace integration {

namespace L = templates::IPTRAIDC;

const std::vector<RecodeStep> kPreviousYearRecoding = {
    {"", "cxcvan", true, TaxYears::All, "", {"codigo"}, "cxcvan"},
    {"Códigos Contables... ", "", true, TaxYears::All, "", {}, ""},
    {"", "an_prc", true, TaxYears::UpToY, "", {"an_prc", "cod_prc"}, "an_prc"},
    {"", "an_prd", true, TaxYears::UpToY, "", {"an_prd", "cod_prd"}, "an_prd"},
    {"", "an_prco", true, TaxYears::UpToY, "IN", {"an_prco", "cod_prco"}, "an_prdo"},
    {"", "an_prco", true, TaxYears::UpToY, "NC", {"an_prco", "cod_prco"}, "an_prco"},
    {"Códigos Presupuestales... ", "", true, TaxYears::All, "", {}, ""},
    {"", "an_prdo", true, TaxYears::UpToY, "IN", {"an_prdo", "cod_prdo"}, "an_prco"},
    {"", "an_prdo", true, TaxYears::UpToY, "NC", {"an_prdo", "cod_prdo"}, "an_prdo"},
    {"", "an_prdoc", true, TaxYears::UpToY, "", {"an_prdoc", "cod_prdoc"}, "an_prdoc"},
    {"", "an_prcoc", true, TaxYears::UpToY, "", {"an_prcoc", "cod_prcoc"}, "an_prcoc"},
    {"Códigos Presupuestales Intereses... ", "", true, TaxYears::All, "", {}, ""},
    {"", "in_prc", true, TaxYears::All, "", {"in_prc", "in_prdo"}, "in_prc"},
    {"", "in_prd", true, TaxYears::All, "", {"in_prd", "in_prdoc"}, "in_prd"},
    {"", "in_prco", true, TaxYears::All, "", {"in_prco"}, "in_prco"},
    {"", "in_prcoc", true, TaxYears::All, "", {"in_prcoc"}, "in_prcoc"},
};

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A text field's bytes without the blanks around them.
std::string_view stripped(std::string_view raw) {
    size_t b = raw.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = raw.find_last_not_of(' ');
    return raw.substr(b, e - b + 1);
}

std::string_view rawField(const xbase::Table& t, const char* record, int field) {
    const xbase::FieldDef& f = t.fields()[static_cast<size_t>(field)];
    return {record + f.offset, static_cast<size_t>(f.width)};
}

bool yearsMatch(TaxYears years, int year, int Y) {
    switch (years) {
        case TaxYears::All:
            return true;
        case TaxYears::BeforeY:
            return year < Y;
        case TaxYears::UpToY:
            return year <= Y;
        case TaxYears::EqualY:
            return year == Y;
    }
    return false;
}

int fieldOrMissing(const xbase::Table& t, std::string_view name, const char* what) {
    int f = t.fieldIndex(name);
    if (f < 0)
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           std::string("la tabla ") + t.name() + " no tiene el campo " + what);
    return f;
}

}  // namespace

const std::string& RecodeLine::value(std::string_view field) const {
    static const std::string none;
    for (const auto& [name, v] : values)
        if (name == field) return v;
    return none;
}

std::vector<RecodeLine> readRecodeLines(const std::filesystem::path& dataFolder) {
    auto t = templates::openShared(dataFolder, "IPMLQPRV");
    std::vector<RecodeLine> lines;
    const int renglon = t->fieldIndex("renglon"), codcon = t->fieldIndex("codcon");
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        RecodeLine line;
        if (renglon >= 0) line.renglon = std::string(stripped(r.raw(renglon)));
        if (codcon >= 0) line.codcon = templates::strippedAt(r, codcon);
        for (int f = 0; f < t->fieldCount(); ++f)
            if (t->fields()[static_cast<size_t>(f)].type == 'C')
                line.values.emplace_back(lower(t->fields()[static_cast<size_t>(f)].name),
                                         templates::strippedAt(r, f));
        lines.push_back(std::move(line));
        return true;
    });
    return lines;
}

Recoder::Recoder(std::span<const RecodeStep> steps, std::vector<RecodeLine> lines,
                 const xbase::Table& layout, int Y)
    : lines_(std::move(lines)), Y_(Y) {
    codcon_ = fieldOrMissing(layout, L::codcon, "codcon");
    prdopago_ = fieldOrMissing(layout, L::prdopago, "prdopago");
    tipoComp_ = fieldOrMissing(layout, L::tipo_comp, "tipo_comp");
    for (const RecodeStep& s : steps)
        for (std::string_view name : s.written) {
            int f = layout.fieldIndex(name);
            if (f >= 0 &&
                std::find(writtenFields_.begin(), writtenFields_.end(), f) == writtenFields_.end())
                writtenFields_.push_back(f);
        }
    for (const RecodeLine& line : lines_) {
        Line c;
        for (const RecodeStep& s : steps) {
            if (!s.progress.empty()) {
                c.progress.push_back(std::string(s.progress) + line.codcon);
                continue;
            }
            if (line.value(s.lineField).empty() == s.whenSet) continue;
            Compiled rule{s.years, std::string(s.tipoComp), {}, line.value(s.source)};
            for (std::string_view name : s.written)
                if (int f = layout.fieldIndex(name); f >= 0) rule.fields.push_back(f);
            c.rules.push_back(std::move(rule));
        }
        compiled_.push_back(std::move(c));
    }
}

bool Recoder::rowOfLine(size_t l, const xbase::Table& layout, const char* record) const {
    return stripped(rawField(layout, record, codcon_)) == lines_[l].codcon;
}

std::vector<std::string> Recoder::progressTexts(size_t l) const {
    return compiled_[l].progress;
}

bool Recoder::applyLine(size_t l, xbase::Table& layout, char* record) const {
    if (!rowOfLine(l, layout, record)) return false;
    const Line& line = compiled_[l];
    if (line.rules.empty()) return false;
    std::string_view yearText = stripped(rawField(layout, record, prdopago_));
    int year = 0;
    bool negative = false;
    for (char c : yearText) {
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9')
            year = year * 10 + (c - '0');
        else
            break;
    }
    if (negative) year = -year;
    const std::string tipo(stripped(rawField(layout, record, tipoComp_)));
    bool changed = false;
    for (const Compiled& rule : line.rules) {
        if (!yearsMatch(rule.years, year, Y_)) continue;
        if (!rule.tipoComp.empty() && rule.tipoComp != tipo) continue;
        for (int f : rule.fields) {
            const xbase::FieldDef& def = layout.fields()[static_cast<size_t>(f)];
            // The engine's own encoding (code page and padding) of the text.
            std::vector<char> before(record + def.offset, record + def.offset + def.width);
            layout.encode(f, xbase::Value(rule.value), record);
            changed = changed || std::memcmp(before.data(), record + def.offset,
                                             static_cast<size_t>(def.width)) != 0;
        }
    }
    return changed;
}

bool Recoder::applyTo(xbase::Table& layout, char* record) const {
    bool changed = false;
    for (size_t l = 0; l < lines_.size(); ++l) changed = applyLine(l, layout, record) || changed;
    return changed;
}

Recoding::Recoding(shell::Program& program, std::span<const RecodeStep> steps)
    : program_(program), steps_(steps) {}

bool Recoding::runOver(xbase::Table& table) {
    std::string renglon;
    try {
        Recoder recoder(steps_, readRecodeLines(program_.dataFolder()), table,
                        program_.workingYear());
        // The rows of each line's concept, found once.
        const auto& lines = recoder.lines();
        std::vector<std::vector<uint32_t>> rowsOf(lines.size());
        table.scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            for (size_t l = 0; l < lines.size(); ++l)
                if (recoder.rowOfLine(l, table, r.bytes())) rowsOf[l].push_back(r.recno());
            return true;
        });
        xbase::Transaction txn;
        txn.add(table);
        for (size_t l = 0; l < lines.size(); ++l) {
            renglon = lines[l].renglon;
            for (uint32_t recno : rowsOf[l]) {
                if (beforeRow) beforeRow(l, recno);
                std::string before = table.rawRecord(recno), after = before;
                if (!recoder.applyLine(l, table, after.data())) continue;
                for (int f : recoder.writtenFields()) {
                    const xbase::FieldDef& def = table.fields()[static_cast<size_t>(f)];
                    if (before.compare(def.offset, def.width, after, def.offset, def.width) != 0)
                        table.put(recno, f, table.decode(f, after.data()));
                }
            }
            for (const std::string& text : recoder.progressTexts(l))
                TERMO(program_.ui(), tablesOpen, text, stepDelay);
        }
        txn.commit();
        table.unlockAll();
        return true;
    } catch (const std::exception& e) {
        // The transaction rolled back as it went out of scope, the locks with it.
        table.unlockAll();
        program_.ui().message(failureBox(e, renglon));
        return false;
    }
}

void ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR(shell::Program& program,
                                              std::chrono::milliseconds stepDelay) {
    Recoding recoding(program, kPreviousYearRecoding);
    recoding.stepDelay = stepDelay;
    std::unique_ptr<xbase::Table> ledger;
    try {
        ledger = templates::openShared(program.dataFolder(), "IPTRAIDC");
    } catch (const std::exception& e) {
        program.ui().message(failureBox(e, ""));
        return;
    }
    recoding.runOver(*ledger);
}

}  // namespace integration
