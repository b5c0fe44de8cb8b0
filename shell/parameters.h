#pragma once
// The installation's parameters as typed values: the parameter record IPPARAME and the settings
// files of the data folder. Each value is declared once below, with its type (N number, C text,
// D date, L logical), its default and the program-wide name it fills for stored expressions,
// layouts and the command language. Business code reads the members; a misspelt name does not
// compile. Defaults apply when the table has no row, the field or file is missing, or a stored
// value has another type; a blank number reads as 0 and a blank date as the empty date, as the
// table holds them.

#include <filesystem>
#include <functional>
#include <string>

#include "xbase/value.h"

namespace shell {

class Program;

namespace parameter_types {
using N = double;
using C = std::string;
using D = xbase::Date;
using L = bool;
}  // namespace parameter_types

// The parameter record: field of IPPARAME, type, default (the template's starting row), the
// program-wide value start-up fills from it ("" for none: the screens that need the value read
// the row).
#define IP_PARAMETER_RECORD(X)            \
    X(redgnral, N, 0, "g_redondeo")       \
    X(redlqdar, N, 0, "g_liqredondeo")    \
    X(fechaliq, N, 2, "g_fechaliq")       \
    X(liqinteres, N, 1, "g_liqinteres")   \
    X(autodesc, N, 2, "g_autodesc")       \
    X(porcenta, N, 0, "g_porcenta")       \
    X(codprscrp, C, "", "g_prescripcion") \
    X(codanulac, C, "", "g_anulacion")    \
    X(fec_extemp, D, {}, "g_fec_extemp")  \
    X(validar, N, 1, "g_validar")         \
    X(sobta, N, 1, "g_sobta")             \
    X(pazval, N, 0, "")                   \
    X(intepaz, N, 1, "")                  \
    X(pazsalvo, N, 0, "")                 \
    X(estapaz, C, "", "")                 \
    X(anodscto, N, 0, "")

// The meaning of the record's values, where the code tests them.
enum class Rounding { Miles = -3, Cien = -2, Diez = -1, Peso = 0 };
inline constexpr double kInterestFromEmission = 1, kInterestFromDueDate = 2;      // fechaliq
inline constexpr double kInterestByDays = 1, kInterestByMonths = 2;               // liqinteres
inline constexpr double kDiscountAuthorised = 1, kDiscountNotAuthorised = 2;      // autodesc
inline constexpr double kAnyYearMarked = 1, kOldestYearFirst = 2;                 // validar
inline constexpr double kNoSurchargeInterest = 1, kSurchargeInterest = 2;         // sobta
inline constexpr double kCertificatePrintable = 1, kCertificateNotPrintable = 2;  // intepaz

struct ParameterRecord {
#define IP_DECLARE(name, type, def, global) parameter_types::type name = def;
    IP_PARAMETER_RECORD(IP_DECLARE)
#undef IP_DECLARE

    // The first row of IPPARAME in `dataFolder` (read shared). Throws xbase::Error when the
    // table cannot be opened.
    static ParameterRecord read(const std::filesystem::path& dataFolder);
    // One locked step on the shared row: reads it afresh, lets `change` edit it, writes the
    // fields that changed (a record without a row gets one). Returns the record as written.
    static ParameterRecord update(const std::filesystem::path& dataFolder,
                                  const std::function<void(ParameterRecord&)>& change);
    // Sets the program-wide values filled from the record.
    void publish(Program& program) const;
};

// The settings files: struct name, file name in the data folder, its values (name as stored,
// which is also the program-wide name the screens restore it to; type; default).
#define IP_SETTINGS_FILES(F)                                     \
    F(AuxiConcepto, "AUXICONCEPTO.MEM", IP_AUXICONCEPTO_MEM)     \
    F(NomFact, "ipnomfact.mem", IP_IPNOMFACT_MEM)                \
    F(IcConfig, "icconfig.mem", IP_ICCONFIG_MEM)                 \
    F(IcNomRep, "icnomrep.mem", IP_ICNOMREP_MEM)                 \
    F(NomReport, "nomreport.mem", IP_NOMREPORT_MEM)              \
    F(NomRepor, "nomrepor.mem", IP_NOMREPOR_MEM)                 \
    F(PagaEn, "pagaen.mem", IP_PAGAEN_MEM)                       \
    F(NomFactura, "nomfactura.mem", IP_NOMFACTURA_MEM)           \
    F(PagueEn, "pagueen.mem", IP_PAGUEEN_MEM)                    \
    F(AmpAux, "IPAMPAUX.MEM", IP_IPAMPAUX_MEM)                   \
    F(BarcodeSheet, "merlatbanco_ip.mem", IP_MERLATBANCO_IP_MEM) \
    F(AnoDescuento, "ipañodscto.mem", IP_IPANODSCTO_MEM)

// The concepts liquidated only once: codes separated by commas.
#define IP_AUXICONCEPTO_MEM(X) X(AUXCONCEP, C, std::string(50, ' '))
// The client receipt program; blank: print through the layouts.
#define IP_IPNOMFACT_MEM(X) X(g_nomfact, C, " ")
// The certificate's texts and numbering. An empty g_FecRpt stands for today.
#define IP_ICCONFIG_MEM(X) \
    X(g_Municipio, C, "")  \
    X(g_Decreto, C, "")    \
    X(g_DesCargo, C, "")   \
    X(g_NomSecre, C, "")   \
    X(g_DecreEnc, C, "")   \
    X(g_FecRpt, D, {})     \
    X(g_ConseRpt, N, 1)    \
    X(g_recibo, C, "")
#define IP_ICNOMREP_MEM(X) X(PNOMREPORTE, C, "MODELO")
#define IP_NOMREPORT_MEM(X) X(REPORTE, C, "MODELO")
// The payment-bill print options.
#define IP_NOMREPOR_MEM(X) X(G_NOMREPORTE, C, "MODELO" + std::string(13, ' '))
#define IP_PAGAEN_MEM(X) X(G_PAGAEN, C, std::string(40, ' '))
// The general receipt (and the bank collection's file name).
#define IP_NOMFACTURA_MEM(X) X(G_NOMFACTURA, C, "")
#define IP_PAGUEEN_MEM(X) X(g_pague, C, "")
// The property record's auxiliary fields: caption (empty: not shown), box width, look-up suffix.
#define IP_IPAMPAUX_MEM(X) \
    X(VARAUX1, C, "")      \
    X(VARAUX2, C, "")      \
    X(VARAUX3, C, "")      \
    X(VARAUX4, C, "")      \
    X(VARAUX5, C, "")      \
    X(VARAUX6, C, "")      \
    X(VARAUX7, C, "")      \
    X(VARAUX8, C, "")      \
    X(VARAUX9, C, "")      \
    X(VARAUX10, C, "")     \
    X(VARAUX1T, N, 150)    \
    X(VARAUX2T, N, 150)    \
    X(VARAUX3T, N, 150)    \
    X(VARAUX4T, N, 150)    \
    X(VARAUX5T, N, 150)    \
    X(VARAUX6T, N, 150)    \
    X(VARAUX7T, N, 150)    \
    X(VARAUX8T, N, 150)    \
    X(VARAUX9T, N, 150)    \
    X(VARAUX10T, N, 150)   \
    X(VARAUXSQL11, C, "")  \
    X(VARAUXSQL12, C, "")  \
    X(VARAUXSQL13, C, "")  \
    X(VARAUXSQL14, C, "")  \
    X(VARAUXSQL15, C, "")  \
    X(VARAUXSQL16, C, "")  \
    X(VARAUXSQL17, C, "")  \
    X(VARAUXSQL18, C, "")  \
    X(VARAUXSQL19, C, "")  \
    X(VARAUXSQL20, C, "")

// The year of the automatic interest reduction, saved by the payments screen when it closes.
#define IP_IPANODSCTO_MEM(X) X(G_AñoDescuento, N, 0)
// The bar-code receipt sheet: the municipality's 13-digit location number.
#define IP_MERLATBANCO_IP_MEM(X) X(GLN, C, "")

// One struct per settings file: `load` reads it (defaults for what it lacks), `save` replaces
// it whole, `publish` sets the program-wide values of the same names.
#define IP_DECLARE_VALUE(name, type, def) parameter_types::type name = def;
#define IP_DECLARE_SETTINGS(Struct, file, VALUES)                    \
    struct Struct {                                                  \
        static constexpr const char* kFile = file;                   \
        VALUES(IP_DECLARE_VALUE)                                     \
        static Struct load(const std::filesystem::path& dataFolder); \
        void save(const std::filesystem::path& dataFolder) const;    \
        void publish(Program& program) const;                        \
        static bool exists(const std::filesystem::path& dataFolder); \
    };
IP_SETTINGS_FILES(IP_DECLARE_SETTINGS)
#undef IP_DECLARE_SETTINGS

// The client's own texts a text receipt layout prints, from <layout>.mem in the data folder (the
// layout's name, "recibotarmel1.mem"): slogans, officials' names and titles, the tax
// identification. Each is blank when the file or the value is missing.
#define IP_LAYOUT_TEXTS(X) \
    X(LEMA1, C, "")        \
    X(LEMA2, C, "")        \
    X(FIRMA1, C, "")       \
    X(FIRMA2, C, "")       \
    X(CARGO1, C, "")       \
    X(CARGO2, C, "")       \
    X(NIT, C, "")
struct LayoutTexts {
    IP_LAYOUT_TEXTS(IP_DECLARE_VALUE)
    static LayoutTexts load(const std::filesystem::path& dataFolder, std::string_view layout);
    void save(const std::filesystem::path& dataFolder, std::string_view layout) const;
};
#undef IP_DECLARE_VALUE

}  // namespace shell
