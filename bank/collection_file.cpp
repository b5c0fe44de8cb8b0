// The reading of a bank's collection file: see collection_file.h.
#include "bank/collection_file.h"

#include <sodium.h>

#include <map>
#include <stdexcept>
#include <tuple>

#include "shell/program.h"
#include "templates/table_access.h"

namespace bank {

namespace {

// Blanks and double quotes around a field go, in any number.
std::string freed(std::string_view s) {
    const char* cut = " \t\r\n\"";
    size_t b = s.find_first_not_of(cut);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(cut) - b + 1));
}

bool digitsOnly(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The date of YYYYMMDD when it is a real one.
std::optional<xbase::Date> dateOf(const std::string& s) {
    if (s.size() != 8 || !digitsOnly(s)) return std::nullopt;
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    xbase::Date date = xbase::Date::fromYmd(y, m, d);
    int yy = 0, mm = 0, dd = 0;
    date.toYmd(yy, mm, dd);
    if (yy != y || mm != m || dd != d) return std::nullopt;
    return date;
}

}  // namespace

std::vector<Triple> SARTA_VECTOR(const std::string& csarta) {
    std::vector<Triple> rows;
    size_t pos = csarta.empty() ? 0 : 1;
    while ((pos = csarta.find('[', pos)) != std::string::npos) {
        size_t end = csarta.find(']', pos + 1);
        std::string_view row = std::string_view(csarta).substr(
            pos + 1, (end == std::string::npos ? csarta.size() : end) - pos - 1);
        Triple t;
        size_t first = row.find(','), last = row.rfind(',');
        if (first == std::string_view::npos) {
            t.code = freed(row);
        } else {
            t.code = freed(row.substr(0, first));
            if (last != first) t.amount = freed(row.substr(first + 1, last - first - 1));
            t.date = freed(row.substr(last + 1));
        }
        rows.push_back(std::move(t));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return rows;
}

std::vector<BadLine> checkLines(const std::vector<Triple>& rows) {
    std::vector<BadLine> bad;
    int n = 0;
    for (const auto& r : rows) {
        ++n;
        if (r.code.empty()) bad.push_back({n, "código", r.code, "está vacío"});
        // Whole pesos, at most 15 digits so that the amount is exact.
        if (!digitsOnly(r.amount) || r.amount.size() > 15)
            bad.push_back({n, "valor", r.amount, "no es un número de pesos enteros"});
        else if (r.amount.find_first_not_of('0') == std::string::npos)
            bad.push_back({n, "valor", r.amount, "no es mayor que cero"});
        if (!dateOf(r.date))
            bad.push_back({n, "fecha", r.date, "no es una fecha válida (AAAAMMDD)"});
    }
    return bad;
}

std::string fingerprintOf(const std::vector<Triple>& rows) {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium no pudo iniciarse");
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    for (const auto& r : rows) {
        std::string line = r.code + '\x1f' + r.amount + '\x1f' + r.date + '\n';
        crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(line.data()),
                                  line.size());
    }
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&st, out);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char c : out) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

std::optional<CollectionFile> readCollectionFile(shell::Program& program,
                                                 const std::filesystem::path& path) {
    auto& ui = program.ui();
    std::string answer;
    try {
        if (!program.g_oapp_com)
            throw std::runtime_error("El componente de la suite no está creado");
        answer = program.g_oapp_com->Formato("asobancaria_predial", "[\"" + path.string() + "\"]");
    } catch (const std::exception& e) {
        ui.message({e.what(), desk::kTitle, desk::Icon::Stop});
        return std::nullopt;
    }
    std::vector<Triple> rows = SARTA_VECTOR(answer);
    if (freed(answer).empty() || rows.empty()) {
        ui.message({kNothingReadText, std::nullopt, desk::Icon::None});
        return std::nullopt;
    }
    if (auto bad = checkLines(rows); !bad.empty()) {
        std::string text = kBadFileText;
        for (const auto& b : bad)
            text += "\nLínea " + std::to_string(b.line) + ", " + b.field + " \"" + b.value +
                    "\": " + b.why;
        ui.message({text, desk::kTitle, desk::Icon::Stop});
        return std::nullopt;
    }
    CollectionFile file;
    file.path = path;
    file.fingerprint = fingerprintOf(rows);
    std::map<Triple, int, bool (*)(const Triple&, const Triple&)> seen(
        [](const Triple& a, const Triple& b) {
            return std::tie(a.code, a.amount, a.date) < std::tie(b.code, b.amount, b.date);
        });
    int n = 0;
    for (const auto& r : rows) {
        PaidLine l;
        l.line = ++n;
        l.code = r.code;
        l.amount = std::stod(r.amount);
        l.fecha = *dateOf(r.date);
        l.occurrence = ++seen[r];
        file.lines.push_back(std::move(l));
    }
    return file;
}

}  // namespace bank
