#include "suite/console_templates.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "suite/delimited.h"
#include "suite/month_files.h"
#include "xbase/file.h"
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

// A one-page PDF holding a few lines of text.
void writePdf(const fs::path& path, const std::vector<std::string>& lines) {
    std::string content = "BT /F1 11 Tf 50 780 Td 14 TL\n";
    for (const auto& l : lines) {
        std::string esc;
        for (char c : l) {
            if (c == '(' || c == ')' || c == '\\') esc += '\\';
            esc += c;
        }
        content += "(" + esc + ") Tj T*\n";
    }
    content += "ET\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 842] /Resources << /Font << /F1 4 0 R "
        ">> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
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
    // Written beside and renamed, so a caller that waits for the file never reads half of it.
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

    if (script == "merlatbanco_ip") {
        // emission date, due date, the PDF's name
        if (rest.size() < 3) return 1;
        writePdf(data / rest[2],
                 {"Recibo con codigo de barras", "Emision: " + rest[0], "Vence: " + rest[1]});
        return 0;
    }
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
        // Two voucher numbers and the working date. This stand-in exchanges no debt: it writes
        // none of the four row files, only the flag that it has finished.
        writeFlag(program / "OK_IP_Deuda.py");
        return 0;
    }
    std::cerr << programName << ": plantilla desconocida: " << script << "\n";
    return 1;
}

}  // namespace suite
