#pragma once
// The yearly load of the cadastral authority's fixed-width .DAT file (`cargacodazzi`), without
// windows. The whole file is read and checked first; then, in one transaction, the owner and land
// data of the registered properties are rewritten, the assessed values of the year loaded
// replaced, the co-owner table rebuilt, the properties the register lacks created with new
// accounts, and the properties without stratum listed in the spreadsheet `PrediosSinEstrato`.
// After the commit IPOTRPRO and IPAVALUO are packed. Every message goes through the Ui seam.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {
class Program;
}

namespace reg {

// One line of the file that has a cadastral code, as read by the column table. Texts are UTF-8,
// as the file's Windows-1252 bytes read.
struct CadastralLine {
    int line = 0;  // in the file, from 1
    int clase = 0;
    std::string codpredial;  // columns 6-20 as they stand
    std::string nombres, apellidos;
    int tipoIdent = 0;
    double numeroIde = 0;
    std::string direccion;
    double hectareas = 0, metros = 0, areaconst = 0;
    double avaluo = 0;
    int periodo = 0;
};

// The file could not be read, or a line holds a value wider than its field: the text names the
// file or the line. Nothing has been written when it is thrown.
class CadastralFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A number as the file writes it: leading blanks and zeros ignored, a decimal point allowed,
// reading stops at the first other character; 0 when it does not start with a digit.
double cadastralNumber(std::string_view columns);

// The owner's name field split into (surnames, names): the surnames up to and including the last
// blank (cut at 25 characters), the names after it with "-" read as a blank; a name without a
// blank is all names. Works on the file's bytes.
std::pair<std::string, std::string> splitOwnerName(std::string_view field);

// Parses one line (its first 250 characters); none when its code columns are blank. Throws
// CadastralFileError naming `lineNumber` for a value too wide for its field.
std::optional<CadastralLine> parseCadastralLine(std::string_view raw, int lineNumber);

struct CadastralFile {
    std::vector<CadastralLine> lines;  // in the order of the file
    int year = 0;                      // the year of the last line
};
CadastralFile readCadastralFile(const std::filesystem::path& path);

// The texts of the load.
namespace codazzi_text {
inline constexpr std::string_view Titulo = "Seleccione Archivo del Agustín Codazzi";
inline constexpr std::string_view Filtro = "Archivos con Extensión .DAT";
inline constexpr std::string_view Abrir = "Abrir";
inline constexpr std::string_view SinArchivo = "No ha seleccionado el archivo .DAT";
inline constexpr std::string_view NoValido =
    "NO es un Archivo Válido para la Ejecución del Proceso";
inline constexpr std::string_view Exito = "Carga de Archivo Agustin Codazzi con Exito!!";
inline constexpr std::string_view NoSeSubio = "No se Subió la Información de Agustin Codazzi ";
inline constexpr std::string_view Hoja = "PrediosSinEstrato";
inline constexpr std::string_view Vacio = "VACIO";
}  // namespace codazzi_text

// The message about the properties without stratum, for the data folder `folder`.
std::string sinEstratoMessage(const std::string& folder);

class CadastralLoad {
  public:
    explicit CadastralLoad(shell::Program& program);

    // The phases of the transaction, for the test seam below.
    enum class Phase { Known, Valuations, CoOwners, NewProperties, Sheet };
    // Called before each line of a phase is applied (line 0: the phase itself); what it throws
    // is handled as any error while the changes are applied.
    std::function<void(Phase, int line)> onApply;

    // Loads the file: true when the changes were committed. The clerk is asked first, with
    // the year and what will be deleted (No leaves everything as it was); every outcome is told
    // through the program's Ui, the success with what was written and deleted.
    bool load(const std::filesystem::path& file);

    // What a load will change, told in its question.
    struct Preview {
        int year = 0;
        int updated = 0, created = 0;  // properties
        int valuesDeleted = 0;         // values of the year, every property
        int valuesLost = 0;            // of those, of properties absent from the file
        int coOwnersDeleted = 0;       // the whole co-owner table
    };
    static std::string confirmationText(const Preview& p);

    // What the last load did.
    struct Counts {
        int lines = 0, known = 0, created = 0, coOwners = 0, valuations = 0, withoutStratum = 0;
        int updated = 0, valuesDeleted = 0, coOwnersDeleted = 0;
        bool packed = false;
    };
    static std::string summaryText(int year, const Counts& c);
    const Counts& counts() const { return counts_; }

  private:
    shell::Program& program_;
    Counts counts_;
};

// The menu procedure: the file dialog, the checks of the chosen name, then the load.
void cargacodazzi(shell::Program& program);

}  // namespace reg
