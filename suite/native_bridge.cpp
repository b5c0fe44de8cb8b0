#include <algorithm>
#include <fstream>
#include <sstream>

#include "suite/bridge.h"

namespace suite {

std::vector<std::string> parseArgumentList(const std::string& list) {
    std::vector<std::string> out;
    bool in = false;
    std::string cur;
    for (char c : list) {
        if (c == '"') {
            if (in) out.push_back(cur);
            cur.clear();
            in = !in;
        } else if (in) {
            cur += c;
        }
    }
    return out;
}

void NativeBridge::inicializar(const std::string& program, const std::string& data) {
    programFolder = program;
    dataName = data;
}

namespace {

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

constexpr size_t kCodeWidth = 15;  // the cadastral code of IPMAE

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Records of the 2001 layout: 01 file header (collection date at 13-20), 05 lot header,
// 06 detail (reference at 3-50, amount at 51-64 with two decimals), 08 lot control, 09 file
// control. Positions are 1-based. The reference is the cadastral code padded with zeros on the
// left: the padding goes, the code's own 15 characters stay. The amount is handed over exact,
// with its cents when it has any. Every malformed line is named in one error.
std::string readCollectionFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BridgeError("No se puede leer el archivo de recaudo " + path);
    std::string line, date, out = "[";
    std::vector<std::string> faults;
    int lineNo = 0;
    bool header = false;
    auto fault = [&](const std::string& why) {
        faults.push_back("Línea " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2) continue;
        std::string type = line.substr(0, 2);
        if (type == "01") {
            header = true;
            if (line.size() < 20 || !allDigits(line.substr(12, 8))) {
                fault("encabezado de archivo sin fecha de recaudo");
                continue;
            }
            date = line.substr(12, 8);
        } else if (type == "06") {
            std::string amount = line.size() >= 64 ? line.substr(50, 14) : std::string();
            std::string reference = trimmed(line.substr(2, std::min<size_t>(48, line.size() - 2)));
            bool ok = true;
            if (!allDigits(amount)) {
                fault("valor inválido \"" + amount + "\"");
                ok = false;
            }
            if (reference.find_first_not_of('0') == std::string::npos) {
                fault("referencia vacía");
                ok = false;
            }
            if (date.empty()) {
                fault("registro de detalle sin encabezado de archivo con fecha");
                ok = false;
            }
            if (!ok) continue;
            size_t nz = reference.find_first_not_of('0');
            std::string code = reference.substr(nz);
            if (code.size() < kCodeWidth)
                code = reference.size() > kCodeWidth
                           ? reference.substr(reference.size() - kCodeWidth)
                           : reference;
            long long cents = std::stoll(amount);
            std::string pesos = std::to_string(cents / 100);
            if (cents % 100 != 0) {
                std::string c = std::to_string(cents % 100);
                pesos += "." + std::string(2 - c.size(), '0') + c;
            }
            if (out.size() > 1) out += ",";
            out += "[" + code + "," + pesos + "," + date + "]";
        }
    }
    if (!header) faults.push_back("El archivo no tiene encabezado de archivo");
    if (!faults.empty()) {
        std::string text = "El archivo de recaudo " + path + " tiene registros inválidos:";
        for (const auto& f : faults) text += "\n" + f;
        throw BridgeError(text);
    }
    return out + "]";
}

}  // namespace

std::string NativeBridge::Formato(const std::string& templateName, const std::string& arguments) {
    if (templateName == "asobancaria_predial") {
        auto args = parseArgumentList(arguments);
        if (args.empty()) throw BridgeError("asobancaria_predial: falta el archivo de recaudo");
        return readCollectionFile(args[0]);
    }
    throw BridgeError("Plantilla desconocida: " + templateName);
}

}  // namespace suite
