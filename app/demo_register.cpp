#include "app/demo_register.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "register/table_rows.h"
#include "shell/funciones.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace app {

namespace fs = std::filesystem;
using xbase::Value;

namespace {

struct Code {
    const char *codigo, *descripcio;
};

const Code kZonas[] = {{"01", "URBANA CENTRO"},
                       {"02", "URBANA NORTE"},
                       {"03", "URBANA SUR"},
                       {"04", "RURAL VEREDA EL PEÑÓN"},
                       {"05", "RURAL VEREDA LA ESPAÑOLA"}};
const Code kSectores[] = {{"01", "LA CANDELARIA"}, {"02", "SAN JOSÉ"},    {"03", "EL CAÑAVERAL"},
                          {"04", "BELÉN"},         {"05", "LA ESTACIÓN"}, {"06", "VEREDAL"}};
const Code kEstratos[] = {{"1", "ESTRATO 1"}, {"2", "ESTRATO 2"}, {"3", "ESTRATO 3"},
                          {"4", "ESTRATO 4"}, {"5", "ESTRATO 5"}, {"NOCOB", "NO COBRABLE"}};
const Code kTipos[] = {{"RES", "RESIDENCIAL"},
                       {"COM", "COMERCIAL"},
                       {"IND", "INDUSTRIAL"},
                       {"LOTE", "LOTE"},
                       {"AGR", "AGROPECUARIO"}};

const char* kApellidos[] = {"PEÑA",      "MUÑOZ",     "NÚÑEZ",    "IBÁÑEZ",   "GÓMEZ",
                            "RODRÍGUEZ", "PÉREZ",     "MARTÍNEZ", "CASTAÑO",  "ZÚÑIGA",
                            "LÓPEZ",     "HERNÁNDEZ", "OSPINA",   "QUIÑONES", "ÁLVAREZ",
                            "ARDILA",    "BOTERO",    "SÁNCHEZ",  "GONZÁLEZ", "RAMÍREZ",
                            "ORDÓÑEZ",   "CARREÑO",   "MONTAÑO",  "DÍAZ",     "JIMÉNEZ"};
const char* kNombres[] = {"JOSÉ",   "MARÍA",   "ANDRÉS",   "SOFÍA",     "JESÚS",
                          "ÁNGELA", "NICOLÁS", "LUCÍA",    "MAGDALENA", "JULIÁN",
                          "INÉS",   "RAMÓN",   "VERÓNICA", "SEBASTIÁN", "MÓNICA",
                          "ÓSCAR",  "BEATRIZ", "IVÁN",     "ROCÍO",     "HERNÁN"};
const char* kEmpresas[] = {"INVERSIONES LA MONTAÑA S.A.S.", "CONSTRUCCIONES EL PEÑÓN LTDA.",
                           "AGROPECUARIA SANTA MARÍA S.A.", "COMERCIALIZADORA ÑAPA S.A.S.",
                           "HOTEL LA ESTACIÓN S.A.S.",      "FUNDACIÓN CAÑAVERAL"};
const char* kPredios[] = {"CASA", "APARTAMENTO", "LOCAL COMERCIAL", "LOTE", "BODEGA"};
const char* kCalles[] = {"CALLE", "CARRERA", "DIAGONAL", "TRANSVERSAL", "AVENIDA"};

std::unique_ptr<xbase::Table> open(const fs::path& folder, std::string_view name) {
    return xbase::Table::open(folder / std::string(name), xbase::OpenMode::Exclusive);
}

struct Pick {
    std::string codigo, descripcio;
};

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The rows of a code table, filled with `codes` first when it has none.
std::vector<Pick> codeTable(const fs::path& folder, std::string_view table, const Code* codes,
                            size_t n) {
    auto t = open(folder, table);
    const int fc = t->fieldIndex("codigo"), fd = t->fieldIndex("descripcio");
    std::vector<Pick> out;
    for (uint32_t r = 1; r <= t->recordCount(); ++r)
        if (!t->isDeleted(r))
            out.push_back({trimmed(t->get(r, fc).str()), trimmed(t->get(r, fd).str())});
    if (!out.empty()) return out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t r = t->appendBlank();
        t->put(r, fc, Value(codes[i].codigo));
        t->put(r, fd, Value(codes[i].descripcio));
        out.push_back({codes[i].codigo, codes[i].descripcio});
    }
    return out;
}

bool ruralName(const std::string& s) {
    return s.find("RURAL") != std::string::npos || s.find("VEREDA") != std::string::npos;
}

std::string account(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%04d", char('A' + (n - 1) / 9999), (n - 1) % 9999 + 1);
    return buf;
}

// The greatest account already in the register, so a second run adds after it.
int accountsUsed(xbase::Table& mae) {
    int used = 0;
    const int f = mae.fieldIndex("cuentapre");
    mae.scan([&](const xbase::RecordRef& r) {
        std::string a = r.text(f);
        if (a.size() >= 5 && a[0] >= 'A' && a[0] <= 'Z') {
            int n = (a[0] - 'A') * 9999 + std::atoi(a.substr(1, 4).c_str());
            used = std::max(used, n);
        }
        return true;
    });
    return used;
}

}  // namespace

void makeDemoRegister(const fs::path& dataFolder, int properties, int periodo) {
    namespace M = templates::IPMAE;
    if (periodo <= 0) {
        const std::time_t now = std::time(nullptr);
        periodo = std::localtime(&now)->tm_year + 1900;
    }
    // The municipality's code tables when it has them; ours otherwise.
    const std::vector<Pick> zonas =
        codeTable(dataFolder, templates::IPZONAS::kTable, kZonas, std::size(kZonas));
    const std::vector<Pick> sectores =
        codeTable(dataFolder, templates::IPSECTOR::kTable, kSectores, std::size(kSectores));
    const std::vector<Pick> estratos =
        codeTable(dataFolder, templates::IPESTRAT::kTable, kEstratos, std::size(kEstratos));
    const std::vector<Pick> tipos =
        codeTable(dataFolder, templates::IPTIPPRE::kTable, kTipos, std::size(kTipos));
    std::vector<int> urbanZones, ruralZones, urbanSectors, ruralSectors, billed;
    for (int i = 0; i < int(zonas.size()); ++i)
        (ruralName(zonas[size_t(i)].descripcio) ? ruralZones : urbanZones).push_back(i);
    for (int i = 0; i < int(sectores.size()); ++i)
        (ruralName(sectores[size_t(i)].descripcio) ? ruralSectors : urbanSectors).push_back(i);
    for (int i = 0; i < int(estratos.size()); ++i)
        if (estratos[size_t(i)].codigo != "NOCOB") billed.push_back(i);
    if (urbanZones.empty()) urbanZones = ruralZones;
    if (ruralZones.empty()) ruralZones = urbanZones;
    if (urbanSectors.empty()) urbanSectors = ruralSectors;
    if (ruralSectors.empty()) ruralSectors = urbanSectors;
    if (billed.empty()) billed.push_back(0);

    auto mae = open(dataFolder, M::kTable);
    auto ava = open(dataFolder, templates::IPAVALUO::kTable);
    auto otr = open(dataFolder, templates::IPOTRPRO::kTable);
    const int first = accountsUsed(*mae) + 1;
    std::mt19937 rng(20260417u + unsigned(first));
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const std::vector<Value> blank = reg::blankRow(*mae);
    auto field = [&](std::string_view name) { return size_t(mae->fieldIndex(name)); };

    for (int i = 0; i < properties; ++i) {
        const int n = first + i;
        const bool rural = pick(4) == 0;
        const std::vector<int>& zs = rural ? ruralZones : urbanZones;
        const std::vector<int>& ss = rural ? ruralSectors : urbanSectors;
        const int z = zs[size_t(pick(int(zs.size())))];
        const int s = ss[size_t(pick(int(ss.size())))];
        const int e = pick(30) == 0
                          ? pick(int(estratos.size()))
                          : billed[size_t(pick(
                                int(rural ? std::min<size_t>(2, billed.size()) : billed.size())))];
        char codpre[40];
        std::snprintf(codpre, sizeof codpre, "%02d%02d%04d%04d000", (z + 1) % 100, (s + 1) % 100,
                      1 + n / 40 % 9999, n % 10000);
        std::vector<Value> row = blank;
        const bool company = pick(12) == 0;
        const bool withNit = company || pick(8) == 0;
        const double id =
            company ? 800000000 + pick(99999999) : 10000000 + double(rng() % 1090000000u);
        row[field(M::codpre)] = Value(std::string(codpre));
        row[field(M::cuentapre)] = Value(account(n));
        char barras[24];
        std::snprintf(barras, sizeof barras, "77%013d", n);
        row[field(M::cod_barras)] = Value(std::string(barras));
        char dir[64];
        if (rural)
            std::snprintf(dir, sizeof dir, "FINCA %s KM %d", kApellidos[pick(25)], 1 + pick(30));
        else
            std::snprintf(dir, sizeof dir, "%s %d # %d-%02d", kCalles[pick(5)], 1 + pick(80),
                          1 + pick(60), 1 + pick(99));
        row[field(M::direccion)] = Value(std::string(dir));
        row[field(M::nombre_pre)] = Value(rural ? std::string("FINCA ") + kNombres[pick(20)]
                                                : std::string(kPredios[pick(5)]));
        row[field(M::zona)] = Value(zonas[size_t(z)].descripcio);
        row[field(M::sector)] = Value(sectores[size_t(s)].descripcio);
        row[field(M::clase_pre)] = Value(rural ? 2 : 1);
        row[field(M::tipo_pre)] = Value(tipos[size_t(pick(int(tipos.size())))].codigo);
        row[field(M::estrato)] = Value(estratos[size_t(e)].descripcio);
        row[field(M::cod_estrat)] = Value(estratos[size_t(e)].codigo);
        row[field(M::activo)] = Value(pick(40) != 0);
        row[field(M::cuotas)] = Value(pick(4) == 0 ? 4 : 1);
        if (company) {
            const std::string empresa = kEmpresas[pick(6)];
            row[field(M::apellidos)] = Value(empresa.substr(0, empresa.find(' ')));
            row[field(M::nombres)] = Value(empresa.substr(empresa.find(' ') + 1));
        } else {
            std::string ap = std::string(kApellidos[pick(25)]) + " " + kApellidos[pick(25)];
            row[field(M::apellidos)] = Value(ap.substr(0, 25));
            row[field(M::nombres)] =
                Value(std::string(kNombres[pick(20)]) + " " + kNombres[pick(20)]);
        }
        row[field(M::tipo_ident)] = Value(withNit ? 2 : 1);
        row[field(M::numero_ide)] = Value(id);
        row[field(M::persona)] = Value(company ? 2 : 1);
        if (withNit) {
            char digits[24];
            std::snprintf(digits, sizeof digits, "%.0f", id);
            row[field(M::digveri)] = Value(shell::nitCheckDigit(digits));
        }
        if (rural) row[field(M::hectareas)] = Value(double(1 + pick(5000)) / 100);
        row[field(M::metros)] = Value(double(60 + pick(2000)));
        row[field(M::areaconst)] = Value(double(pick(400)));
        row[field(M::direccionn)] = row[field(M::direccion)];
        row[field(M::ciudad)] = Value("SAN JOSÉ DEL PEÑÓN");
        mae->append(row);

        double value = std::round((5e6 + double(rng() % 395000000u)) / 1000) * 1000;
        for (int y = periodo - 4; y <= periodo; ++y) {
            ava->append({Value(account(n)), Value(y), Value(value)});
            value = std::round(value * (1.03 + double(pick(3)) / 100) / 1000) * 1000;
        }
        if (pick(10) == 0) {
            const int owners = 1 + pick(2);
            for (int k = 0; k < owners; ++k) {
                std::string ap = std::string(kApellidos[pick(25)]) + " " + kApellidos[pick(25)];
                char tel[16];
                std::snprintf(tel, sizeof tel, "3%09d", int(rng() % 1000000000u));
                otr->append({Value(std::string(codpre)), Value(ap.substr(0, 25)),
                             Value(std::string(kNombres[pick(20)])), Value(1),
                             Value(10000000 + double(rng() % 1090000000u)),
                             Value(std::string(tel))});
            }
        }
    }
    mae->flush();
    ava->flush();
    otr->flush();
}

}  // namespace app
