#include "platform/report_layout.h"

#include <charconv>
#include <functional>
#include <map>

#include "platform/folders.h"
#include "xbase/codepage.h"

namespace platform {

namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

std::vector<Token> tokenize(std::string_view line, const std::function<void(std::string)>& fail) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            Token t{"", true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    t.text += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    t.text += line[i++];
                }
            }
            if (!closed) fail("comillas sin cerrar");
            out.push_back(std::move(t));
        } else {
            Token t;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t.text += line[i++];
            out.push_back(std::move(t));
        }
    }
    return out;
}

}  // namespace

const ReportBand* ReportLayout::band(BandKind kind) const {
    for (const auto& b : bands)
        if (b.kind == kind) return &b;
    return nullptr;
}

ReportLayout parseLayout(std::string_view text, std::string_view name) {
    ReportLayout layout;
    layout.name = std::string(name);
    layout.title = layout.name;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        throw LayoutError(layout.name + ", línea " + std::to_string(lineNo) + ": " + what);
    };
    auto number = [&](const Token& t) {
        double v = 0;
        auto [p, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        if (t.quoted || ec != std::errc() || p != t.text.data() + t.text.size())
            fail("se esperaba un número y se encontró \"" + t.text + "\"");
        return v;
    };
    static const std::map<std::string, BandKind> bandKinds = {
        {"TITULO", BandKind::Title},
        {"ENCABEZADO", BandKind::PageHeader},
        {"ENCABEZADO_GRUPO", BandKind::GroupHeader},
        {"DETALLE", BandKind::Detail},
        {"PIE_GRUPO", BandKind::GroupFooter},
        {"PIE", BandKind::PageFooter},
        {"RESUMEN", BandKind::Summary}};
    static const std::map<std::string, ObjectKind> objectKinds = {
        {"TEXTO", ObjectKind::Text},    {"CAMPO", ObjectKind::Field}, {"SUMA", ObjectKind::Sum},
        {"CUENTA", ObjectKind::Count},  {"LINEA", ObjectKind::Line},  {"CAJA", ObjectKind::Box},
        {"IMAGEN", ObjectKind::Picture}};

    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const auto tokens = tokenize(raw, fail);
        if (tokens.empty() || (!tokens[0].quoted && tokens[0].text.starts_with('#'))) continue;
        const std::string key = xbase::upperText(tokens[0].text);
        auto need = [&](size_t n) {
            if (tokens.size() < n) fail("faltan valores después de \"" + tokens[0].text + "\"");
        };
        auto quotedArg = [&](size_t i) {
            need(i + 1);
            if (!tokens[i].quoted) fail("el texto debe ir entre comillas");
            return tokens[i].text;
        };
        if (key == "INFORME") {
            layout.title = quotedArg(1);
        } else if (key == "PAGINA") {
            for (size_t i = 1; i < tokens.size(); ++i) {
                const std::string w = xbase::upperText(tokens[i].text);
                if (w == "CARTA")
                    layout.paper = PaperSize::Letter;
                else if (w == "OFICIO")
                    layout.paper = PaperSize::Legal;
                else if (w == "A4")
                    layout.paper = PaperSize::A4;
                else if (w == "VERTICAL")
                    layout.landscape = false;
                else if (w == "HORIZONTAL")
                    layout.landscape = true;
                else
                    fail("página desconocida: " + tokens[i].text);
            }
        } else if (key == "MARGENES") {
            need(5);
            layout.marginLeft = number(tokens[1]);
            layout.marginTop = number(tokens[2]);
            layout.marginRight = number(tokens[3]);
            layout.marginBottom = number(tokens[4]);
        } else if (key == "FUENTE") {
            layout.fontFamily = quotedArg(1);
            need(3);
            layout.fontSize = number(tokens[2]);
        } else if (key == "TABLA") {
            need(2);
            layout.table = tokens[1].text;
        } else if (key == "FILTRO") {
            layout.filter = quotedArg(1);
        } else if (key == "ORDEN") {
            layout.order.clear();
            for (size_t i = 1; i < tokens.size() || i == 1; ++i)
                layout.order.push_back(quotedArg(i));
        } else if (key == "GRUPO") {
            layout.group = quotedArg(1);
        } else if (key == "BANDA") {
            need(3);
            auto it = bandKinds.find(xbase::upperText(tokens[1].text));
            if (it == bandKinds.end()) fail("banda desconocida: " + tokens[1].text);
            for (const auto& b : layout.bands)
                if (b.kind == it->second) fail("banda repetida: " + tokens[1].text);
            layout.bands.push_back({it->second, number(tokens[2]), {}});
        } else if (auto ok = objectKinds.find(key); ok != objectKinds.end()) {
            if (layout.bands.empty()) fail("objeto fuera de una banda");
            ReportObject o;
            o.kind = ok->second;
            o.line = lineNo;
            need(5);
            o.x = number(tokens[1]);
            o.y = number(tokens[2]);
            o.w = number(tokens[3]);
            o.h = number(tokens[4]);
            size_t i = 5;
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Field ||
                o.kind == ObjectKind::Sum || o.kind == ObjectKind::Picture) {
                o.text = quotedArg(5);
                i = 6;
            }
            for (; i < tokens.size(); ++i) {
                const std::string w = xbase::upperText(tokens[i].text);
                if (w == "NEGRITA")
                    o.bold = true;
                else if (w == "CURSIVA")
                    o.italic = true;
                else if (w == "SUBRAYADO")
                    o.underline = true;
                else if (w == "IZQUIERDA")
                    o.align = Align::Left;
                else if (w == "CENTRO")
                    o.align = Align::Center;
                else if (w == "DERECHA")
                    o.align = Align::Right;
                else if (w == "TAMAÑO" || w == "TAMANO") {
                    need(i + 2);
                    o.fontSize = number(tokens[++i]);
                } else if (w == "GROSOR") {
                    need(i + 2);
                    o.penWidth = number(tokens[++i]);
                } else if (w == "FORMATO") {
                    o.format = quotedArg(++i);
                } else if (w == "FUENTE") {
                    o.fontFamily = quotedArg(++i);
                } else {
                    fail("opción desconocida: " + tokens[i].text);
                }
            }
            layout.bands.back().objects.push_back(std::move(o));
        } else {
            fail("instrucción desconocida: " + tokens[0].text);
        }
    }
    if (!layout.band(BandKind::Detail) && !layout.bands.empty() && !layout.table.empty())
        fail("un informe con tabla necesita una banda detalle");
    return layout;
}

std::optional<std::filesystem::path> findLayout(const std::filesystem::path& folder,
                                                std::string_view name) {
    const std::string stem = std::filesystem::path(std::string(name)).stem().string();
    std::error_code ec;
    std::optional<std::filesystem::path> best;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file() || !xbase::sameName(e.path().stem().string(), stem)) continue;
        if (!best || e.path() < *best) best = e.path();
    }
    return best;
}

namespace {

std::string_view trimmedName(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

bool plainLayoutName(std::string_view name) {
    const std::string_view n = trimmedName(name);
    if (n.empty() || n.find("..") != std::string_view::npos) return false;
    for (const char c : n)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::optional<std::filesystem::path> resolveLayout(const LayoutPlaces& places,
                                                   std::string_view name) {
    if (!plainLayoutName(name)) return std::nullopt;
    const std::string_view n = trimmedName(name);
    std::vector<std::filesystem::path> folders;
    if (auto own = findInFolder(places.dataFolder, "Informes")) folders.push_back(*own);
    if (auto shipped = findInFolder(places.programFolder, "informes")) {
        if (!places.screen.empty())
            if (auto screen = findInFolder(*shipped, places.screen)) folders.push_back(*screen);
        folders.push_back(*shipped);
    }
    for (const auto& folder : folders)
        if (auto file = findLayout(folder, n)) return file;
    return std::nullopt;
}

std::string missingLayoutText(std::string_view name) {
    return "No existe el informe " + std::string(trimmedName(name));
}

ReportLayout loadLayout(const std::filesystem::path& file) {
    ReportLayout l = parseLayout(readFile(file), file.stem().string());
    l.folder = file.parent_path();
    return l;
}

}  // namespace platform
