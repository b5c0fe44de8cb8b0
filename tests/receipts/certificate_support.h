#pragma once
// A data folder for the certificate of no debt: the receipts' folder with the staging tables,
// the pool, the suite's tables and the month file of March, the transfer stand-in, a cash box,
// the certificate concepts PAZSA, ESTAM and OTROS with their lines and rate tables, and the
// property A0001. Helpers read the pool and the money back and check that it holds together.

#include <fstream>
#include <map>
#include <set>

#include "posting/posting_session.h"
#include "receipts/certificate.h"
#include "receipts_support.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"

namespace receipts::testing {

using testsupport::dbfRows;
using testsupport::visibleRows;

class CertificateFolder : public ReceiptFolder {
  protected:
    void SetUp() override {
        ReceiptFolder::SetUp();
        for (const char* t : {"IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR", "IPCONSEP"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        suite::placeReferenceTables(programDir, data());
        suite::openMonth(programDir, data(), "03", suite::Flavour::Win);
        program.set("g_versionnuv", Value("WIN"));
        program.set("g_origen", Value("Predial"));
        fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / "MELSAK.EXE");
        addProperty("A0001");
        testsupport::makeTable(data(), "IPCONCEP",
                               {{Value("IMPRE"), Value("IMPUESTO"), Value("F"), Value("F")},
                                {Value("PAZSA"), Value("PAZ Y SALVO"), Value("P"), Value("T")},
                                {Value("ESTAM"), Value("ESTAMPILLA"), Value("P"), Value("T")},
                                {Value("OTROS"), Value("OTROS"), Value("P"), Value("T")}});
        addLine("IMPRE", "Impuesto Predial", "410501");
        addLine("PAZSA", "Paz y Salvo", "410520");
        addLine("ESTAM", "Estampilla", "410530");
        addLine("OTROS", "Formulario", "410540");
        rate("PAZSA", {{"2010", "2020", 0, 12345}});
        rate("ESTAM", {{"2010", "2020", 2, 0}});
        rate("OTROS", {{"2010", "2020", 0, 1000}});
        testsupport::makeTable(data(), "IPEBADE",
                               {{Value("DP"), Value("111005"), Value("BANCO")},
                                {Value("FE"), Value("110505"), Value("CAJA GENERAL")}});
        seedPool({{"PZ000001", "I"}, {"PZ000002", "I"}});
        setParameter("intepaz", 1);
        setParameter("pazsalvo", 2);
    }

    void addLine(const std::string& code, const std::string& text, const std::string& ingvac) {
        auto t = xbase::Table::open(data() / "IPMLQPRV.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("renglon"), Value(double(r)));
        t->put(r, t->fieldIndex("codcon"), Value(code));
        t->put(r, t->fieldIndex("actividad"), Value(text));
        t->put(r, t->fieldIndex("ingvac"), Value(ingvac));
        t->put(r, t->fieldIndex("cod_prc"), Value("PRC-" + code));
        t->put(r, t->fieldIndex("cod_prd"), Value("PRD-" + code));
        t->put(r, t->fieldIndex("cod_prcoc"), Value("COC-" + code));
    }
    struct Rate {
        std::string from, to;
        double porcentaje, valor;
    };
    // The rate table of a concept, rows in table order; no rows: the table removed.
    void rate(const std::string& code, const std::vector<Rate>& rows) {
        const fs::path file = data() / ("IP" + code + ".DBF");
        if (fs::exists(file)) xbase::Table::removeFiles(file);
        if (rows.empty()) return;
        const templates::TemplateDef* def =
            templates::findTable(testsupport::templateDefs(), "IPIMPRE");
        auto t = xbase::Table::create(file, def->fields, {}, true);
        for (const auto& r : rows) {
            const uint32_t k = t->appendBlank();
            t->put(k, t->fieldIndex("vigenciad"), Value(r.from));
            t->put(k, t->fieldIndex("vigenciah"), Value(r.to));
            t->put(k, t->fieldIndex("porcentaje"), Value(r.porcentaje));
            t->put(k, t->fieldIndex("valor"), Value(r.valor));
        }
    }
    void seedPool(const std::vector<std::pair<std::string, std::string>>& rows) {
        std::vector<std::vector<Value>> v;
        for (const auto& [n, e] : rows) v.push_back({Value(n), Value(e)});
        testsupport::makeTable(data(), "IPCONSEP", v);
    }
    // "PZ000001=I" for each row of the pool, in stored order.
    std::vector<std::string> pool() {
        std::vector<std::string> out;
        for (const auto& r : dbfRows(data() / "IPCONSEP.DBF", {"NUMEROCON", "ESTADO"}))
            out.push_back(r.substr(10, 8) + "=" + r.substr(r.size() - 1));
        return out;
    }
    void setParameter(const std::string& field, Value v) {
        auto t = xbase::Table::open(data() / "IPPARAME.DBF");
        if (t->recordCount() == 0) t->appendBlank();
        t->put(1, t->fieldIndex(field), v);
    }
    double parameter(const std::string& field) {
        auto t = xbase::Table::open(data() / "IPPARAME.DBF");
        return t->get(1, t->fieldIndex(field)).num();
    }
    void addLedger(const std::string& account, const std::string& codcon, double monto,
                   const std::string& tipo = "FC") {
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("apu_dir"), Value(account));
        t->put(r, t->fieldIndex("codcon"), Value(codcon));
        t->put(r, t->fieldIndex("monto"), Value(monto));
        t->put(r, t->fieldIndex("tipo"), Value(tipo));
        t->put(r, t->fieldIndex("vence"), Value(ymd(2015, 12, 31)));
    }
    void marker() { std::ofstream(data() / "pazysalvo.no") << "x"; }

    // Every money invariant of the folder: each voucher of the staging table and of the month
    // files sums to zero; no number twice in the pool, and every certificate number of the
    // ledger issued there; no line booked twice in the month file.
    void expectMoneyHolds() {
        EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
        std::map<std::string, std::string> state;
        for (const auto& p : pool())
            EXPECT_TRUE(state.emplace(p.substr(0, 8), p.substr(9)).second) << "twice: " << p;
        for (const auto& r : dbfRows(data() / "IPTRAIDC.DBF", {"COMPROBA"})) {
            const std::string n = r.substr(9);
            if (n.rfind("PZ", 0) == 0) {
                EXPECT_EQ(state[n], "I") << n;
            }
        }
        std::map<std::string, int> booked;
        for (const auto& r : dbfRows(data() / "TRACON03.DBF", {"COMPROBA", "CODIGO", "MONTO"}))
            EXPECT_EQ(++booked[r], 1) << "booked twice: " << r;
    }

    Certificate::Result aceptar(const std::string& layout = "MODELO",
                                const std::string& account = "A0001") {
        return certificate.aceptar({account, "", layout});
    }

    Certificate certificate{program};
};

}  // namespace receipts::testing
