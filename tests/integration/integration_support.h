#pragma once
// A program folder with every template and copies of the suite's stand-ins (the transfer program
// and the console program, run as real second processes), a data folder VIG15 with the staging,
// ledger and suite tables and the month files of March, working year 2015 and month "03"; a
// scripted Ui that fails a test when a message comes while the staging tables are held; helpers
// that write ledger rows and month-file lines and read tables back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "posting/accounting_line.h"
#include "posting/ledger_row.h"
#include "posting/posting_session.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace integration::testing {

namespace fs = std::filesystem;

using testsupport::capture;
using testsupport::dbfRows;
using testsupport::templateDefs;
using xbase::Date;
using xbase::Table;
using xbase::Value;

// Every message is checked to come while no one holds the staging tables.
class HoldCheckingUi : public desk::ScriptedUi {
  public:
    fs::path staging;  // IPTRACON.DBF
    desk::Answer message(const desk::Message& m) override {
        if (!staging.empty() && fs::exists(staging)) {
            auto t = Table::open(staging, xbase::OpenMode::Shared);
            t->setLockPolicy({0, std::chrono::milliseconds(1), {}});
            EXPECT_TRUE(t->lockTable()) << "message while the staging tables are held: " << m.text;
            t->unlockAll();
        }
        return ScriptedUi::message(m);
    }
};

// Ledger rows of a bill (two concepts) and of its payment with cash, interest and discount,
// and their own vouchers.
inline posting::LedgerRow bill(const std::string& comproba, double monto,
                               const std::string& codcon = "IMPRE", int day = 5) {
    posting::LedgerRow r;
    r.codigo = "13050501";
    r.apu_dir = "A0001";
    r.emision = Date::fromYmd(2015, 3, day);
    r.vence = Date::fromYmd(2015, 4, 30);
    r.tipo = "FC";
    r.numero = "IP000001";
    r.comproba = comproba;
    r.monto = monto;
    r.detalle = "Impuesto Predial";
    r.tipo_comp = "NC";
    r.conta_cont = "41050501";
    r.codcon = codcon;
    r.hora = "09:00:00";
    r.cod = {"P1", "P2", "", "", "", ""};
    posting::stampConstants(r);
    return r;
}
inline posting::LedgerRow payment(const std::string& comproba) {
    posting::LedgerRow r = bill(comproba, -100000, "IMPRE", 10);
    r.tipo = "CA";
    r.tipo_comp = "IN";
    r.conta_cont = "";
    r.detalle = "Pago Impuesto";
    r.cod_int = "42100501";
    r.interes = 5000;
    r.de = 2000;
    r.cod_de = "53050501";
    r.codigo_ban = "11050501";
    r.tipo_ban = "FE";
    r.numero_ban = "0001";
    r.detall_ban = "EFECTIVO";
    r.monto_ban = 103000;
    r.in = {"I1", "I2", "", "", "", ""};
    return r;
}
class IntegrationFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("integration_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        programDir = root / "prog";
        fs::create_directories(programDir / "VIG15");
        for (const auto& def : templateDefs()) templates::writeTemplate(def, programDir);
        for (const char* t : {"IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR", "IPMAE", "IPTRAIDC"})
            Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                             data() / (std::string(t) + ".DBF"));
        suite::placeReferenceTables(programDir, data());
        suite::openMonth(programDir, data(), "03", suite::Flavour::Win);
        installStandIn("MELSAK.EXE");
        fs::copy_file(fs::path(IP_PROGRAM_DIR) / "KVCONSE.EXE", programDir / "KVCONSE.EXE");
        program.declare();
        program.setFolders(programDir, "VIG15");
        program.set("g_versionnuv", std::string("WIN"));
        program.set("g_origen", std::string("Predial"));
        program.set("g_periodo", std::string("2015"));
        program.set("g_prefusua", std::string("AB"));
        program.set("xmes", std::string("03"));
        ui.staging = data() / "IPTRACON.DBF";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path data() const { return programDir / "VIG15"; }
    fs::path tracon() const { return data() / "TRACON03.DBF"; }

    // The transfer stand-in (a copy, so that its log lands in this folder).
    void installStandIn(const std::string& name) {
        fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / name,
                      fs::copy_options::overwrite_existing);
    }
    void installScript(const std::string& name, const std::string& body) {
        fs::path p = programDir / name;
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }

    void addLedger(const std::vector<posting::LedgerRow>& rows, const char* table = "IPTRAIDC") {
        auto t = Table::open(data() / (std::string(table) + ".DBF"));
        posting::LedgerWriter w(*t);
        for (const auto& r : rows) w.append(r);
    }

    // A line of a month file: account, amount, origin, voucher; deleted when `deleted`.
    void addMonthLine(const fs::path& file, const std::string& codigo, double monto,
                      const std::string& origen, const std::string& comproba,
                      bool deleted = false) {
        // A month file with its index files, as the suite keeps them.
        auto t = file.filename().string().rfind("TRA", 0) == 0
                     ? suite::openMonthFile(file.parent_path(),
                                            file.filename().string().rfind("TRAPRE", 0) == 0
                                                ? suite::MonthFile::BudgetLines
                                                : suite::MonthFile::AccountingLines,
                                            "03", suite::Flavour::Win)
                     : Table::open(file);
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("CODIGO"), Value(codigo));
        t->put(r, t->fieldIndex("MONTO"), Value(monto));
        t->put(r, t->fieldIndex("ORIGEN"), Value(origen));
        t->put(r, t->fieldIndex("TIPO_COMP"), Value("NC"));
        t->put(r, t->fieldIndex("COMPROBA"), Value(comproba));
        t->put(r, t->fieldIndex("FECHA_COM"), Value(Date::fromYmd(2015, 3, 1)));
        if (deleted) t->setDeleted(r, true);
    }

    // Every record of a table, raw, deleted flag first.
    static std::vector<std::string> rawRows(const fs::path& file) {
        auto t = Table::open(file, xbase::OpenMode::ReadOnly);
        std::vector<std::string> out;
        for (uint32_t r = 1; r <= t->recordCount(); ++r) out.push_back(t->rawRecord(r));
        return out;
    }
    static std::string bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    uint32_t visible(const std::string& table) { return testsupport::visibleRows(data() / table); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : ui.messages()) out.push_back(m.text);
        return out;
    }

    fs::path root, programDir;
    HoldCheckingUi ui;
    shell::Program program{ui};
};

}  // namespace integration::testing
