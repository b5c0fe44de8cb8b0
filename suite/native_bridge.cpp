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

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Records of the 2001 layout: 01 file header (collection date at 13-20), 05 lot header,
// 06 detail (reference at 3-50, amount at 51-64 with two decimals), 08 lot control, 09 file
// control. Positions are 1-based.
std::string readCollectionFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BridgeError("No se puede leer el archivo de recaudo " + path);
    std::string line, date, out = "[";
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2) continue;
        std::string type = line.substr(0, 2);
        if (type == "01") {
            if (line.size() < 20 || !allDigits(line.substr(12, 8)))
                throw BridgeError("Encabezado de archivo inválido en la línea " +
                                  std::to_string(lineNo) + " de " + path);
            date = line.substr(12, 8);
        } else if (type == "06") {
            std::string amount = line.size() >= 64 ? line.substr(50, 14) : std::string();
            if (!allDigits(amount))
                throw BridgeError("Valor inválido en la línea " + std::to_string(lineNo) + " de " +
                                  path);
            std::string reference = trimmed(line.substr(2, 48));
            size_t nz = reference.find_first_not_of('0');
            reference = nz == std::string::npos ? std::string("0") : reference.substr(nz);
            long long cents = std::stoll(amount);
            if (out.size() > 1) out += ",";
            out += "[" + reference + "," + std::to_string((cents + 50) / 100) + "," + date + "]";
        }
    }
    if (date.empty()) throw BridgeError("El archivo " + path + " no tiene encabezado de archivo");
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
