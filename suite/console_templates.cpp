#include "suite/console_templates.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

#include "platform/settings_file.h"
#include "suite/delimited.h"
#include "suite/gs1_barcode.h"
#include "suite/month_files.h"
#include "xbase/codepage.h"
#include "xbase/file.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace suite {

namespace fs = std::filesystem;

namespace {

void record(const fs::path& programFolder, const std::string& programName,
            const std::vector<std::string>& args) {
    std::ofstream log(programFolder / "KVCONSE.LOG", std::ios::app);
    log << programName;
    for (const auto& a : args) log << " " << (a.find(' ') != std::string::npos ? '"' + a + '"' : a);
    log << "\n";
}

// The flag file last, through a rename, so a waiting caller never sees it before the others.
void writeFlag(const fs::path& flag) {
    fs::path tmp = flag.parent_path() / (flag.filename().string() + ".tmp");
    std::ofstream(tmp) << "ok\n";
    fs::rename(tmp, flag);
}

std::string stripSeparator(std::string s) {
    while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return s;
}

// PDF text: Windows-1252 with the characters that end or escape a string escaped.
std::string pdfText(std::string_view utf8) {
    std::string out;
    for (const char c : xbase::utf8ToCp1252(utf8)) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A one-page PDF of `width` × `height` points drawing `content` (text in /F1 Helvetica and /F2
// Courier, both in the Windows-1252 encoding), written beside and renamed, so a caller that waits
// for the file never reads half of it.
void writePdf(const fs::path& path, const std::string& content, double width = 595,
              double height = 842) {
    char box[64];
    std::snprintf(box, sizeof box, "[0 0 %.2f %.2f]", width, height);
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
            " /Resources << /Font << /F1 4 0 R /F2 6 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"};
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
        out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const fs::path tmp = path.parent_path() / (path.filename().string() + ".tmp");
    std::ofstream(tmp, std::ios::binary) << out;
    fs::rename(tmp, path);
}

int monthNumber(const std::string& mm) {
    if (mm.size() != 2 || !std::isdigit(static_cast<unsigned char>(mm[0])) ||
        !std::isdigit(static_cast<unsigned char>(mm[1])))
        return 0;
    int m = (mm[0] - '0') * 10 + (mm[1] - '0');
    return m >= 1 && m <= 12 ? m : 0;
}

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The vouchers (type and number) that have a visible line in a month's accounting-lines file,
// whichever flavour names it; none when the month is not open.
std::set<std::string> bookedVouchers(const fs::path& data, const std::string& mm) {
    std::set<std::string> out;
    for (Flavour f : {Flavour::Win, Flavour::Dos}) {
        fs::path path = xbase::resolvePath(data, monthFileName(MonthFile::AccountingLines, mm, f));
        if (!xbase::fileExists(path)) continue;
        auto lines = xbase::Table::open(path, xbase::OpenMode::ReadOnly);
        int tc = lines->fieldIndex("TIPO_COMP"), cp = lines->fieldIndex("COMPROBA");
        if (tc < 0 || cp < 0) break;
        lines->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) out.insert(trimmed(r.text(tc)) + "|" + trimmed(r.text(cp)));
            return true;
        });
        break;
    }
    return out;
}

// The ledger rows of the months and year given whose voucher has no line in its month's
// accounting-lines file: into the exchange file, in the ledger's field order, and IPREINTEGRA
// made empty with the ledger's fields to receive them.
void auditLedger(const fs::path& program, const fs::path& data, int first, int last, int year,
                 const std::string& exchange) {
    fs::path ledgerPath = xbase::resolvePath(data, "IPTRAIDC.DBF");
    if (!xbase::fileExists(ledgerPath)) ledgerPath = xbase::resolvePath(program, "IPTRAIDC.ORG");
    auto ledger = xbase::Table::open(ledgerPath, xbase::OpenMode::ReadOnly);
    int emision = ledger->fieldIndex("EMISION"), tc = ledger->fieldIndex("TIPO_COMP"),
        cp = ledger->fieldIndex("COMPROBA");
    std::vector<std::vector<xbase::Value>> missing;
    if (emision >= 0 && tc >= 0 && cp >= 0) {
        std::vector<std::set<std::string>> booked(13);
        for (int m = first; m <= last; ++m) booked[m] = bookedVouchers(data, twoDigitMonth(m));
        std::vector<uint32_t> rows;
        ledger->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            xbase::Value v = r.value(emision);
            if (!v.isDate() || v.date().empty() || v.date().year() != year) return true;
            int m = v.date().month();
            if (m < first || m > last) return true;
            if (!booked[m].count(trimmed(r.text(tc)) + "|" + trimmed(r.text(cp))))
                rows.push_back(r.recno());
            return true;
        });
        for (uint32_t r : rows) missing.push_back(ledger->getRow(r));
    }
    xbase::Table::create(data / "IPREINTEGRA.DBF", ledger->fields(), {}, true);
    writeDelimited(data / exchange, ledger->fields(), missing);
}

// -- the debt-to-cancellation exchange ----------------------------------------------------------

// The exchange's four row files, in the order they are written.
const char* const kExchangeFiles[] = {"IP_Cancelaciones", "IP_Deudas", "IP_Cancelaciones_Tracon",
                                      "IP_Deudas_Tracon"};

// What a test placed in the fixture folder: each of the four as a table, written into the
// program folder in the delimited form; ESPERA.TXT, milliseconds to take before any of it.
void exchangeDebts(const fs::path& program) {
    const fs::path fixture = program / kExchangeFixture;
    if (!fs::is_directory(fixture)) return;
    std::ifstream pause(fixture / "ESPERA.TXT");
    long ms = 0;
    if (pause >> ms && ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    for (const char* name : kExchangeFiles) {
        const fs::path table = fixture / (std::string(name) + ".DBF");
        if (!fs::exists(table)) continue;
        auto t = xbase::Table::open(table, xbase::OpenMode::ReadOnly);
        std::vector<std::vector<xbase::Value>> rows;
        t->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) rows.push_back(t->getRow(r.recno()));
            return true;
        });
        writeDelimited(program / (std::string(name) + ".txt"), t->fields(), rows);
    }
}

// -- the bar-code receipt sheet ------------------------------------------------------------------

// The sheet's refusal: the reason on standard error and in the program folder's log.
int refuseSheet(const fs::path& program, const std::string& programName,
                const std::string& reason) {
    std::cerr << programName << ": merlatbanco_ip: " << reason << "\n";
    std::ofstream(program / "KVCONSE.LOG", std::ios::app)
        << programName << " merlatbanco_ip: " << reason << "\n";
    return 1;
}

std::string digitsOf(double v) {
    return xbase::formatFixed(v, 0);
}

std::string pesos(double v) {
    return xbase::formatAmount(v, 0);
}

std::string dateText(const std::string& yyyymmdd) {
    return yyyymmdd.substr(6, 2) + "/" + yyyymmdd.substr(4, 2) + "/" + yyyymmdd.substr(0, 4);
}

bool eightDigits(const std::string& s) {
    return s.size() == 8 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct SheetRow {
    std::string nombres, apellidos, direccion, codpre, cuentapre, nombre_pre;
    double ano = 0, avaluo = 0, impre = 0, cas = 0, interes = 0, descuen = 0, neto = 0,
           numerorc = 0;
};

// The sheet of one account from IPFACTURA: the owner and property, a line per year, the amount to
// pay and one GS1-128 symbol with (415) the municipality's location number, (8020) the property's
// code, (3900) the amount and (96) the due date, the readable line under it.
int barcodeSheet(const fs::path& program, const fs::path& data, const std::string& programName,
                 const std::vector<std::string>& rest) {
    if (rest.size() < 3) return refuseSheet(program, programName, "faltan argumentos");
    const std::string& emision = rest[0];
    const std::string& vence = rest[1];
    const std::string& pdfName = rest[2];
    const fs::path pdf(pdfName);
    std::string ext = pdf.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool plainName = !pdfName.empty() && pdfName.find_first_of("/\\:") == std::string::npos &&
                           pdfName.find("..") == std::string::npos && ext == ".pdf" &&
                           pdf.stem().string().size() > 0 &&
                           std::none_of(pdfName.begin(), pdfName.end(), [](char c) {
                               return static_cast<unsigned char>(c) < 0x20;
                           });
    if (!plainName)
        return refuseSheet(program, programName,
                           "el nombre del PDF no es un nombre de archivo: " + pdfName);
    const std::string account = pdf.stem().string();

    // The table, read whole; then the marker that kept other sheets off it goes.
    std::vector<SheetRow> rows;
    const fs::path marker = xbase::resolvePath(data, "IPFACTURA.USO");
    try {
        const fs::path path = xbase::resolvePath(data, "IPFACTURA.DBF");
        if (!xbase::fileExists(path)) throw std::runtime_error("no existe IPFACTURA");
        auto t = xbase::Table::open(path, xbase::OpenMode::ReadOnly);
        auto f = [&](const char* n) {
            const int i = t->fieldIndex(n);
            if (i < 0) throw std::runtime_error(std::string("a IPFACTURA le falta ") + n);
            return i;
        };
        const int nombres = f("NOMBRES"), apellidos = f("APELLIDOS"), direccion = f("DIRECCION"),
                  codpre = f("CODPRE"), cuentapre = f("CUENTAPRE"), nombrePre = f("NOMBRE_PRE"),
                  ano = f("ANO"), avaluo = f("AVALUO"), impre = f("IMPRE"), cas = f("CAS"),
                  interes = f("INTERES"), descuen = f("DESCUEN"), neto = f("NETO"),
                  numerorc = f("NUMERORC");
        t->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            rows.push_back({trimmed(r.text(nombres)), trimmed(r.text(apellidos)),
                            trimmed(r.text(direccion)), trimmed(r.text(codpre)),
                            trimmed(r.text(cuentapre)), trimmed(r.text(nombrePre)), r.number(ano),
                            r.number(avaluo), r.number(impre), r.number(cas), r.number(interes),
                            r.number(descuen), r.number(neto), r.number(numerorc)});
            return true;
        });
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(marker, ec);
        return refuseSheet(program, programName,
                           std::string("no se pudo leer IPFACTURA: ") + e.what());
    }
    std::error_code ec;
    fs::remove(marker, ec);

    if (rows.empty()) return refuseSheet(program, programName, "IPFACTURA no tiene filas");
    for (const auto& r : rows)
        if (r.cuentapre != account)
            return refuseSheet(
                program, programName,
                "IPFACTURA tiene filas de la cuenta " + r.cuentapre + ", no de " + account);
    if (!eightDigits(emision) || !eightDigits(vence))
        return refuseSheet(program, programName, "las fechas no son de ocho dígitos");
    const std::string gln =
        trimmed(platform::SettingsFile::load(xbase::resolvePath(data, "merlatbanco_ip.mem"))
                    .text("GLN", ""));
    if (!validGln(gln))
        return refuseSheet(program, programName,
                           "el número de localización GLN de merlatbanco_ip.mem falta o no es "
                           "válido: \"" +
                               gln + "\"");
    const std::string codpre = rows.front().codpre;
    if (!gs1Characters(codpre) || codpre.size() > 25)
        return refuseSheet(
            program, programName,
            "el código del predio no cabe en un código de barras GS1: \"" + codpre + "\"");
    xbase::AmountSum sum(0);
    for (const auto& r : rows) sum.add(r.neto + r.descuen);
    if (sum.value() <= 0)
        return refuseSheet(program, programName, "el valor a pagar no es mayor que cero");
    const std::string amount = digitsOf(sum.value());

    const std::string element = "415" + gln + "8020" + codpre + kGroupSeparator + "3900" + amount +
                                kGroupSeparator + "96" + vence;
    const std::string readable =
        "(415)" + gln + "(8020)" + codpre + "(3900)" + amount + "(96)" + vence;
    const std::string widths = code128Widths(code128Values(element));
    int modules = 0;
    for (const char w : widths) modules += w - '0';

    // Sizes in points: modules of 0.34 mm, bars 15 mm high, quiet zones of 12 modules.
    const double module = 0.34 * 72 / 25.4, barHeight = 15 * 72 / 25.4, margin = 40;
    const double symbolWidth = (modules + 24) * module;
    const double pageWidth = std::max(595.0, symbolWidth + 2 * margin), pageHeight = 842;

    std::string c;
    auto line = [&](const char* font, double size, double x, double y, const std::string& t) {
        char head[96];
        std::snprintf(head, sizeof head, "BT /%s %.1f Tf %.2f %.2f Td (", font, size, x, y);
        c += head + pdfText(t) + ") Tj ET\n";
    };
    const SheetRow& first = rows.front();
    double y = 790;
    line("F1", 14, margin, y, "Recibo de pago con código de barras");
    y -= 24;
    char number[16];
    std::snprintf(number, sizeof number, "%08.0f", first.numerorc);
    line("F1", 11, margin, y, std::string("Recibo No. ") + number);
    y -= 16;
    line("F1", 11, margin, y, "Propietario: " + first.apellidos + " " + first.nombres);
    y -= 16;
    line("F1", 11, margin, y,
         "Predio: " + first.nombre_pre + "   Código: " + codpre + "   Cuenta: " + account);
    y -= 16;
    line("F1", 11, margin, y, "Dirección: " + first.direccion);
    y -= 16;
    line("F1", 11, margin, y, "Emisión: " + dateText(emision) + "   Vence: " + dateText(vence));
    y -= 26;
    auto cells = [](std::vector<std::string> v) {
        std::string out;
        const int w[] = {6, 16, 14, 12, 14, 14, 16};
        for (size_t i = 0; i < v.size(); ++i)
            out +=
                std::string(size_t(std::max(0, w[i] - int(xbase::utf8Length(v[i])))), ' ') + v[i];
        return out;
    };
    line("F2", 9, margin, y,
         cells({"Año", "Avalúo", "Predial", "CAS", "Intereses", "Descuento", "Valor"}));
    for (const auto& r : rows) {
        y -= 13;
        line("F2", 9, margin, y,
             cells({digitsOf(r.ano), pesos(r.avaluo), pesos(r.impre), pesos(r.cas),
                    pesos(r.interes), pesos(r.descuen), pesos(r.neto + r.descuen)}));
    }
    y -= 24;
    line("F1", 12, margin, y, "Total a pagar: " + pesos(sum.value()));
    y -= 30 + barHeight;
    // The bars, black on the white page, the quiet zones left empty.
    double x = (pageWidth - symbolWidth) / 2 + 12 * module;
    c += "0 g\n";
    for (size_t i = 0; i < widths.size(); ++i) {
        const double w = (widths[i] - '0') * module;
        if (i % 2 == 0) {
            char bar[96];
            std::snprintf(bar, sizeof bar, "%.3f %.3f %.3f %.3f re f\n", x, y, w, barHeight);
            c += bar;
        }
        x += w;
    }
    line("F2", 9, (pageWidth - symbolWidth) / 2 + 12 * module, y - 12, readable);
    writePdf(data / pdfName, c, pageWidth, pageHeight);
    return 0;
}

}  // namespace

int runConsole(const std::string& programName, const std::vector<std::string>& args) {
    if (args.size() < 4 || args[1] != "ejecutar") {
        std::cerr << programName
                  << ": uso: <plantilla> ejecutar <carpeta del programa> "
                     "<carpeta de datos> [argumentos]\n";
        return 1;
    }
    const std::string& script = args[0];
    fs::path program = stripSeparator(args[2]);
    fs::path data = program / stripSeparator(args[3]);
    record(program, programName, args);
    std::vector<std::string> rest(args.begin() + 4, args.end());

    if (script == "merlatbanco_ip") return barcodeSheet(program, data, programName, rest);
    if (script == "auditoria_predial") {
        // first month, last month, year, exchange file
        if (rest.size() < 4) return 1;
        int first = monthNumber(rest[0]), last = monthNumber(rest[1]), year = 0;
        try {
            year = std::stoi(rest[2]);
        } catch (const std::exception&) {
        }
        if (!first || !last || first > last || year < 1 || rest[3].empty() ||
            rest[3].find_first_of("/\\") != std::string::npos) {
            std::cerr << programName << ": auditoria_predial: argumentos no válidos\n";
            return 1;
        }
        auditLedger(program, data, first, last, year, rest[3]);
        writeFlag(data / "IPPROCESO.PY");
        return 0;
    }
    if (script == "cambiodeudacancelacion") {
        // Two voucher numbers and the working date. Without a fixture this stand-in exchanges no
        // debt and writes only the flag that it has finished.
        exchangeDebts(program);
        writeFlag(program / "OK_IP_Deuda.py");
        return 0;
    }
    std::cerr << programName << ": plantilla desconocida: " << script << "\n";
    return 1;
}

}  // namespace suite
