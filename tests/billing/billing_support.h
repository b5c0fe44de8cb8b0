#pragma once
// A program folder with every template, a data folder VIG15 with the tables billing reads and
// writes, a scripted Ui and a fixed clock; helpers that write rate tables, liquidation lines,
// properties and assessed values, and read a table back with Python's dbfread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace billing::testing {

namespace fs = std::filesystem;

using testsupport::capture;
using testsupport::dbfRows;
using testsupport::templateDefs;

struct Rate {
    std::string d, h;
    double porcentaje = 0, valor = 0;
    std::string condicion, base;
};

struct Line {
    int renglon;
    std::string actividad, codcon;
    std::string cxcvac = "13050501", cxcvan = "13050502", ingvac = "41050501";
};

class BillingFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("billing_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        programDir = root / "prog";
        fs::create_directories(programDir / "VIG15");
        for (const auto& def : templateDefs()) templates::writeTemplate(def, programDir);
        for (const char* t : {"IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR", "IPMAE", "IPTRAIDC",
                              "IPMLQPRV", "IPAVALUO", "IPCONSEC", "IPCONCEP", "IPIMPRE"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        suite::placeReferenceTables(programDir, data());
        program.declare();
        program.setFolders(programDir, "VIG15");
        program.set("g_versionnuv", std::string("WIN"));
        program.set("g_origen", std::string("Predial"));
        program.clock = [] {
            return xbase::expr::ClockReading{xbase::Date::fromYmd(2015, 3, 10), 10 * 3600000};
        };
    }
    void TearDown() override {
        // Whatever a test billed, staged or handed over: every voucher balances.
        EXPECT_EQ(testsupport::unbalancedVouchers(program.dataFolder()),
                  std::vector<std::string>{});
        fs::remove_all(root);
    }
    fs::path data() const { return programDir / "VIG15"; }

    void setRounding(double liq, double general) {
        auto p = program.parameters();
        p.redlqdar = liq;
        p.redgnral = general;
        program.setParameters(p);
    }

    // The rate table of `code`, made afresh with these rows.
    void setRates(const std::string& code, const std::vector<Rate>& rates) {
        fs::path p = data() / ("IP" + code + ".DBF");
        if (fs::exists(p)) xbase::Table::removeFiles(p);
        xbase::Table::copyFiles(programDir / "IPIMPRE.ORG", p);
        auto t = xbase::Table::open(p);
        for (const auto& r : rates) {
            uint32_t n = t->appendBlank();
            t->put(n, t->fieldIndex("vigenciad"), xbase::Value(r.d));
            t->put(n, t->fieldIndex("vigenciah"), xbase::Value(r.h));
            t->put(n, t->fieldIndex("porcentaje"), xbase::Value(r.porcentaje));
            t->put(n, t->fieldIndex("valor"), xbase::Value(r.valor));
            t->put(n, t->fieldIndex("condicion"), xbase::Value(r.condicion));
            t->put(n, t->fieldIndex("base"), xbase::Value(r.base));
        }
    }
    // The liquidation lines, all marked for billing.
    void setLines(const std::vector<Line>& lines) {
        fs::path p = data() / "IPMLQPRV.DBF";
        xbase::Table::removeFiles(p);
        xbase::Table::copyFiles(programDir / "IPMLQPRV.ORG", p);
        auto t = xbase::Table::open(p);
        for (const auto& l : lines) {
            uint32_t n = t->appendBlank();
            t->put(n, t->fieldIndex("renglon"), xbase::Value(l.renglon));
            t->put(n, t->fieldIndex("actividad"), xbase::Value(l.actividad));
            t->put(n, t->fieldIndex("codcon"), xbase::Value(l.codcon));
            t->put(n, t->fieldIndex("genfac"), xbase::Value(true));
            t->put(n, t->fieldIndex("cxcvac"), xbase::Value(l.cxcvac));
            t->put(n, t->fieldIndex("cxcvan"), xbase::Value(l.cxcvan));
            t->put(n, t->fieldIndex("ingvac"), xbase::Value(l.ingvac));
            t->put(n, t->fieldIndex("cod_prc"), xbase::Value("PRC-" + l.codcon));
            t->put(n, t->fieldIndex("an_prc"), xbase::Value("ANPRC-" + l.codcon));
            t->put(n, t->fieldIndex("in_prc"), xbase::Value("INPRC-" + l.codcon));
        }
    }
    uint32_t addProperty(const std::string& account, const std::string& codpre,
                         const std::string& estrato = "01", const std::string& aux1 = "",
                         double cuotas = 1, bool activo = true) {
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("cuentapre"), xbase::Value(account));
        t->put(r, t->fieldIndex("codpre"), xbase::Value(codpre));
        t->put(r, t->fieldIndex("cod_estrat"), xbase::Value(estrato));
        t->put(r, t->fieldIndex("aux_1"), xbase::Value(aux1));
        t->put(r, t->fieldIndex("cuotas"), xbase::Value(cuotas));
        t->put(r, t->fieldIndex("activo"), xbase::Value(activo));
        t->put(r, t->fieldIndex("nombre_pre"), xbase::Value("LOTE " + account));
        t->put(r, t->fieldIndex("nombres"), xbase::Value("ANA MARIA"));
        t->put(r, t->fieldIndex("apellidos"), xbase::Value("PEREZ GOMEZ"));
        t->put(r, t->fieldIndex("direccion"), xbase::Value("CALLE 5 # 4-32"));
        return r;
    }
    void addAvaluo(const std::string& account, int year, double avaluo) {
        auto t = xbase::Table::open(data() / "IPAVALUO.DBF");
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("cuentapre"), xbase::Value(account));
        t->put(r, t->fieldIndex("periodo"), xbase::Value(year));
        t->put(r, t->fieldIndex("avaluo"), xbase::Value(avaluo));
    }
    // A ledger row of the fields the numbering and the already-billed test read.
    void addLedger(const std::string& account, const std::string& tipo, const std::string& numero,
                   const std::string& comproba, xbase::Date emision, int prdopago,
                   const std::string& codcon = "IMPRE", double monto = 0,
                   const std::string& detallBan = "", const std::string& tipoComp = "NC") {
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("apu_dir"), xbase::Value(account));
        t->put(r, t->fieldIndex("tipo"), xbase::Value(tipo));
        t->put(r, t->fieldIndex("numero"), xbase::Value(numero));
        t->put(r, t->fieldIndex("comproba"), xbase::Value(comproba));
        t->put(r, t->fieldIndex("emision"), xbase::Value(emision));
        t->put(r, t->fieldIndex("prdopago"), xbase::Value(prdopago));
        t->put(r, t->fieldIndex("codcon"), xbase::Value(codcon));
        t->put(r, t->fieldIndex("monto"), xbase::Value(monto));
        t->put(r, t->fieldIndex("detall_ban"), xbase::Value(detallBan));
        t->put(r, t->fieldIndex("tipo_comp"), xbase::Value(tipoComp));
    }
    void setConsec(const std::string& periodo, const std::string& numfc, const std::string& numnc) {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("periodo"), xbase::Value(periodo));
        t->put(r, t->fieldIndex("numfc"), xbase::Value(numfc));
        t->put(r, t->fieldIndex("numnc"), xbase::Value(numnc));
        t->put(r, t->fieldIndex("numin"), xbase::Value(numfc));
    }
    uint32_t visible(const std::string& table) { return testsupport::visibleRows(data() / table); }

    fs::path root, programDir;
    desk::ScriptedUi ui;
    shell::Program program{ui};
};

}  // namespace billing::testing
