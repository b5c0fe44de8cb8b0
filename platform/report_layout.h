#pragma once
// Stored report layouts: text files in the program's informes/ folder, found by name ignoring
// case and extension. A layout gives the page, the bands and their objects, and, where it
// selects its own data, the table with filter, order and grouping. Lengths are millimetres.
//
//   # a comment
//   informe "Listado de predios"          the document's title
//   pagina carta vertical                  carta | oficio | a4, vertical | horizontal
//   margenes 10 10 10 10                   left top right bottom
//   fuente "Arial" 9                       the default font
//   tabla IPMAE                            data: a table of the data folder
//   filtro "activo"                        expressions, each in double quotes
//   orden "zona" "codpre"                 one or more sort keys
//   grupo "zona"
//   banda detalle 5                        titulo encabezado encabezado_grupo detalle
//                                          pie_grupo pie resumen, with its height
//   texto  X Y W H "Código" negrita centro tamaño 12
//   campo  X Y W H "codpre" formato "999,999,999" derecha
//   suma   X Y W H "avaluo" formato "999,999,999"   (over the group in pie_grupo, else all rows)
//   cuenta X Y W H                                  (rows, likewise)
//   linea  X1 Y1 X2 Y2 grosor 0.3
//   caja   X Y W H
//   imagen X Y W H "escudo.png"
// Within quotes, \" and \\ stand for " and \.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, Summary };
enum class ObjectKind { Text, Field, Sum, Count, Line, Box, Picture };
enum class Align { Left, Center, Right };
enum class PaperSize { Letter, Legal, A4 };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    double x = 0, y = 0, w = 0, h = 0;  // a line runs from (x, y) to (w, h)
    std::string text;                   // text, expression or picture file
    std::string format;                 // picture: "999,999,999.99", "@!"
    Align align = Align::Left;
    bool bold = false, italic = false, underline = false;
    double fontSize = 0;     // 0: the layout's
    std::string fontFamily;  // empty: the layout's
    double penWidth = 0.2;
    int line = 0;  // of the layout file, for error messages
};

struct ReportBand {
    BandKind kind = BandKind::Detail;
    double height = 0;
    std::vector<ReportObject> objects;
};

struct ReportLayout {
    std::string name;  // the file's base name
    std::string title;
    PaperSize paper = PaperSize::Letter;
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    std::string fontFamily = "Arial";
    double fontSize = 9;
    std::string table, filter, group;  // data section; empty when not given
    std::vector<std::string> order;    // sort keys, most significant first
    std::vector<ReportBand> bands;
    std::filesystem::path folder;  // where the file was, for pictures

    const ReportBand* band(BandKind kind) const;
};

class LayoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses a layout; a fault names its line ("IPMAE, línea 12: …").
ReportLayout parseLayout(std::string_view text, std::string_view name);
// The layout file `name` of `folder`, compared ignoring case and any extension.
std::optional<std::filesystem::path> findLayout(const std::filesystem::path& folder,
                                                std::string_view name);
ReportLayout loadLayout(const std::filesystem::path& file);

// Where a screen's stored layouts are looked for, in this order: the data folder's `Informes/`
// (an installation's own layouts), the program folder's `informes/<screen>/` (the layouts
// shipped for that screen), then the program folder's `informes/`. Folder names are matched
// ignoring case.
struct LayoutPlaces {
    std::filesystem::path dataFolder;
    std::filesystem::path programFolder;
    std::string screen;  // e.g. "pagosopciones2"; empty: no folder of its own
};

// A layout name a user typed is a plain name: blanks around it dropped, not empty, blanks
// inside allowed, no path separator, no drive, no "..". Anything else names no layout.
bool plainLayoutName(std::string_view name);

// The one look-up of a stored layout by name for every screen that runs one: the first of the
// places that holds it; nothing when the name is not plain or no place holds it.
std::optional<std::filesystem::path> resolveLayout(const LayoutPlaces& places,
                                                   std::string_view name);

// The refusal when no layout answers to `name`: "No existe el informe " + the name as typed
// (trimmed), shown with the stop icon under the title "Impuesto Predial".
std::string missingLayoutText(std::string_view name);

}  // namespace platform
