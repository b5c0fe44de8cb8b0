#include "xbase/index/key.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/number.h"

namespace xbase::index {

void encodeNumber(double v, char* out) {
    if (v == 0) v = 0;  // -0 sorts with 0
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Flipping the sign bit of positives and every bit of negatives makes the big-endian bytes
    // sort as the numbers do.
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
}

double decodeNumber(const char* in) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<uint8_t>(in[i]);
    bits = (bits & 0x8000000000000000ull) ? bits & ~0x8000000000000000ull : ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::optional<std::string> seekKey(const Value& v, char type, int length, bool prefix) {
    std::string key;
    if (type == 'C') {
        if (!v.isCharacter()) return std::nullopt;
        key = utf8ToCp1252(v.str());
        if (static_cast<int>(key.size()) > length) key.resize(length);
        if (!prefix) key.resize(length, ' ');
        return key;
    }
    double d;
    if (type == 'N' && v.isNumeric()) {
        d = v.num();
    } else if (type == 'D' && v.isDate()) {
        d = v.date().jdn;
    } else {
        return std::nullopt;
    }
    key.resize(8);
    encodeNumber(d, key.data());
    return key;
}

namespace {

// Numeric value of a field's raw bytes, blanks being 0, as the family keys it.
double rawNumber(const FieldDef& f, const char* p) {
    switch (f.type) {
        case 'I': {
            int32_t i;
            std::memcpy(&i, p, 4);
            return i;
        }
        case 'Y': {
            int64_t i;
            std::memcpy(&i, p, 8);
            return static_cast<double>(i) / 10000.0;
        }
        case 'B': {
            double d;
            std::memcpy(&d, p, 8);
            return d;
        }
        default: {
            char buf[64];
            int n = std::min(f.width, 63);
            std::memcpy(buf, p, n);
            buf[n] = 0;
            return parseDecimal(buf);
        }
    }
}

int rawJulian(const char* p) {
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 8; ++i)
        if (p[i] < '0' || p[i] > '9') return 0;
    for (int i = 0; i < 4; ++i) y = y * 10 + (p[i] - '0');
    m = (p[4] - '0') * 10 + (p[5] - '0');
    d = (p[6] - '0') * 10 + (p[7] - '0');
    if (m < 1 || m > 12 || d < 1) return 0;
    return Date::fromYmd(y, m, d).jdn;
}

[[noreturn]] void badKey(std::string_view expr, const std::string& why) {
    throw Error(ErrorCode::Invalid, "index key \"" + std::string(expr) + "\": " + why);
}

// Where a field's bytes start in the raw record (the deleted flag is byte 0).
uint32_t recordOffset(const FieldDef& f) {
    return f.offset;
}

bool isNumericType(char t) {
    return t == 'N' || t == 'F' || t == 'I' || t == 'Y' || t == 'B';
}

// One term of a key expression: writes `length` bytes of type `type`.
struct Term {
    char type = 'C';
    int length = 0;
    std::function<void(const char*, char*)> eval;
};

class Parser {
  public:
    Parser(const FieldList& fields, std::string_view expr, bool withStr)
        : fields_(fields), expr_(expr), withStr_(withStr) {}

    KeySpec parse() {
        std::vector<Term> terms;
        terms.push_back(term());
        skipBlanks();
        while (pos_ < expr_.size() && expr_[pos_] == '+') {
            ++pos_;
            terms.push_back(term());
            skipBlanks();
        }
        if (pos_ != expr_.size()) badKey(expr_, "unexpected text");
        KeySpec spec;
        if (terms.size() == 1) {
            spec.type = terms[0].type;
            spec.length = terms[0].length;
            spec.eval = std::move(terms[0].eval);
            return spec;
        }
        int offset = 0;
        std::vector<std::pair<int, Term>> parts;
        for (auto& t : terms) {
            if (t.type != 'C') badKey(expr_, "only character terms can be joined");
            parts.emplace_back(offset, std::move(t));
            offset += parts.back().second.length;
        }
        spec.type = 'C';
        spec.length = offset;
        spec.eval = [parts = std::move(parts)](const char* rec, char* out) {
            for (const auto& [off, t] : parts) t.eval(rec, out + off);
        };
        return spec;
    }

  private:
    void skipBlanks() {
        while (pos_ < expr_.size() && std::isspace(static_cast<unsigned char>(expr_[pos_]))) ++pos_;
    }
    std::string word() {
        skipBlanks();
        size_t start = pos_;
        while (pos_ < expr_.size() &&
               (std::isalnum(static_cast<unsigned char>(expr_[pos_])) || expr_[pos_] == '_'))
            ++pos_;
        if (start == pos_) badKey(expr_, "a field name is expected");
        return std::string(expr_.substr(start, pos_ - start));
    }
    bool accept(char c) {
        skipBlanks();
        if (pos_ < expr_.size() && expr_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!accept(c)) badKey(expr_, std::string("'") + c + "' is expected");
    }
    int number() {
        skipBlanks();
        size_t start = pos_;
        while (pos_ < expr_.size() && std::isdigit(static_cast<unsigned char>(expr_[pos_]))) ++pos_;
        if (start == pos_ || pos_ - start > 3) badKey(expr_, "a length is expected");
        return std::atoi(std::string(expr_.substr(start, pos_ - start)).c_str());
    }
    const FieldDef& field(const std::string& name) {
        for (const auto& f : fields_)
            if (sameName(f.name, name)) {
                reads_.emplace_back(recordOffset(f), static_cast<uint32_t>(f.width));
                return f;
            }
        badKey(expr_, "no field " + name);
    }

    Term fieldTerm(const FieldDef& f) {
        Term t;
        uint32_t off = recordOffset(f);
        if (isNumericType(f.type) || f.type == 'D') {
            t.type = f.type == 'D' ? 'D' : 'N';
            t.length = 8;
            if (f.type == 'D') {
                t.eval = [off](const char* rec, char* out) {
                    encodeNumber(rawJulian(rec + off), out);
                };
            } else {
                t.eval = [f, off](const char* rec, char* out) {
                    encodeNumber(rawNumber(f, rec + off), out);
                };
            }
            return t;
        }
        if (f.type != 'C' && f.type != 'L') badKey(expr_, "field " + f.name + " cannot be a key");
        t.length = f.width;
        int w = f.width;
        t.eval = [off, w](const char* rec, char* out) { std::memcpy(out, rec + off, w); };
        return t;
    }

    Term term() {
        std::string name = word();
        if (!accept('(')) return fieldTerm(field(name));
        std::string fn = upperCp1252(name);
        const FieldDef& f = field(word());
        uint32_t off = recordOffset(f);
        Term t;
        if (fn == "UPPER") {
            if (f.type != 'C') badKey(expr_, "UPPER needs a character field");
            t.length = f.width;
            int w = f.width;
            t.eval = [off, w](const char* rec, char* out) {
                std::string up = upperCp1252(std::string_view(rec + off, w));
                std::memcpy(out, up.data(), w);
            };
        } else if (fn == "DTOS") {
            if (f.type != 'D') badKey(expr_, "DTOS needs a date field");
            t.length = 8;
            t.eval = [off](const char* rec, char* out) { std::memcpy(out, rec + off, 8); };
        } else if (fn == "STR" && withStr_) {
            if (!isNumericType(f.type)) badKey(expr_, "STR needs a numeric field");
            int len = 10, dec = 0;
            if (accept(',')) {
                len = number();
                if (accept(',')) dec = number();
            }
            if (len < 1 || dec >= len) badKey(expr_, "bad STR length");
            t.length = len;
            // Rounded as STR rounds in an expression, so a seek built from STR finds the row.
            t.eval = [f, off, len, dec](const char* rec, char* out) {
                // Decimals are given up before the integer part; what does not fit is stars.
                double v = rawNumber(f, rec + off);
                for (int d = dec; d >= 0; --d)
                    if (formatNumber(v, len, d, out)) return;
                std::memset(out, '*', static_cast<size_t>(len));
            };
        } else {
            badKey(expr_, "function " + name + " is not known to the index");
        }
        expect(')');
        return t;
    }

    const FieldList& fields_;
    std::string_view expr_;
    bool withStr_;
    size_t pos_ = 0;

  public:
    std::vector<std::pair<uint32_t, uint32_t>> reads_;  // the fields named, as they lie
};

KeyCompiler& registeredCompiler() {
    static KeyCompiler compiler;
    return compiler;
}

}  // namespace

KeySpec compileBuiltinKey(const FieldList& fields, std::string_view expr, bool withStr) {
    Parser parser(fields, expr, withStr);
    KeySpec spec = parser.parse();
    spec.reads = std::move(parser.reads_);
    if (spec.length < 1 || spec.length > kMaxKeyLength)
        badKey(expr, "key length " + std::to_string(spec.length) + " is out of range");
    return spec;
}

void setKeyCompiler(KeyCompiler compiler) {
    registeredCompiler() = std::move(compiler);
}

KeySpec compileKey(const Table* table, const FieldList& fields, const std::string& expr) {
    if (const auto& c = registeredCompiler()) {
        if (auto spec = c(table, fields, expr)) {
            if (spec->length < 1 || spec->length > kMaxKeyLength)
                badKey(expr, "key length is out of range");
            return std::move(*spec);
        }
    }
    if (!table) return compileBuiltinKey(fields, expr);
    // Fields and their joins straight from the record's bytes; anything else (STR's rounding
    // included) as the expression language evaluates it.
    try {
        return compileBuiltinKey(fields, expr, false);
    } catch (const Error&) {
        return compileExpressionKey(*table, expr);
    }
}

}  // namespace xbase::index
