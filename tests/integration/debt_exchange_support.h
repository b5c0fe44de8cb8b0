#pragma once
// The integration folder with what the debt exchange needs besides: KL.EXE beside MELSAK.EXE,
// IPCONSEC with the counter IP000123 for 2015, the working date 5 March 2015; the rows the
// console stand-in hands back, placed as its fixture tables; and what the tests read back.

#include <fstream>
#include <string>
#include <vector>

#include "integration/debt_exchange.h"
#include "integration_support.h"
#include "posting/posting_session.h"
#include "suite/console_templates.h"
#include "templates/table_access.h"
#include "xbase/file.h"

namespace integration::testing {

class DebtExchangeFolder : public IntegrationFolder {
  protected:
    void SetUp() override {
        IntegrationFolder::SetUp();
        installStandIn("KL.EXE");
        Table::copyFiles(programDir / "IPCONSEC.ORG", data() / "IPCONSEC.DBF");
        setNumnc("IP000123");
        program.set("g_fecha", Date::fromYmd(2015, 3, 5));
    }
    void TearDown() override {
        // Whatever a test staged or handed over: every voucher balances.
        EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
        IntegrationFolder::TearDown();
    }

    // The working year's counter row, made afresh.
    void setNumnc(const std::string& numnc, const std::string& periodo = "2015") {
        const fs::path p = data() / "IPCONSEC.DBF";
        Table::removeFiles(p);
        Table::copyFiles(programDir / "IPCONSEC.ORG", p);
        auto t = Table::open(p);
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("periodo"), Value(periodo));
        t->put(r, t->fieldIndex("numfc"), Value("IP000001"));
        t->put(r, t->fieldIndex("numnc"), Value(numnc));
        t->put(r, t->fieldIndex("numin"), Value("IP000001"));
    }
    std::string numnc() {
        auto t = Table::open(data() / "IPCONSEC.DBF", xbase::OpenMode::ReadOnly);
        return templates::trimmed(t->get(1, t->fieldIndex("numnc")).str());
    }

    fs::path fixture() const { return programDir / suite::kExchangeFixture; }
    // `n` ledger rows of the voucher, as the console program gives them back in `name`.
    std::vector<posting::LedgerRow> placeRows(const std::string& name, const std::string& voucher,
                                              int n, double monto) {
        fs::create_directories(fixture());
        const fs::path p = fixture() / (name + ".DBF");
        if (fs::exists(p)) Table::removeFiles(p);
        Table::copyFiles(programDir / "IPTRAIDC.ORG", p);
        auto t = Table::open(p);
        posting::LedgerWriter w(*t);
        std::vector<posting::LedgerRow> rows;
        for (int i = 0; i < n; ++i) {
            posting::LedgerRow r = bill(voucher, monto + i);
            char account[8];
            std::snprintf(account, sizeof account, "A%04d", i % 10000);
            r.apu_dir = account;
            r.tipo = name == "IP_Deudas" ? "ND" : "CA";
            r.detalle = name == "IP_Deudas" ? "Deuda devuelta" : "Cancelación por devolución";
            w.append(r);
            rows.push_back(r);
        }
        return rows;
    }
    // Their accounting lines: per row a debit and a credit of the amount; `off` added to the last
    // credit.
    void placeLines(const std::string& name, const std::string& voucher, int n, double monto,
                    double off = 0) {
        fs::create_directories(fixture());
        const fs::path p = fixture() / (name + ".DBF");
        if (fs::exists(p)) Table::removeFiles(p);
        Table::copyFiles(programDir / "IPTRACON.ORG", p);
        auto t = Table::open(p);
        posting::LineLayout layout(*t);
        for (int i = 0; i < n; ++i)
            for (int side : {1, -1}) {
                posting::AccountingLine l;
                l.codigo = side > 0 ? "41050501" : "13050501";
                l.monto = side * (monto + i) - (side < 0 && i == n - 1 ? off : 0);
                l.tipo_comp = "NC";
                l.comproba = voucher;
                l.fecha_com = Date::fromYmd(2015, 3, 5);
                l.tipo = name.rfind("IP_Deudas", 0) == 0 ? "ND" : "CA";
                l.cta_dir = "A0001";
                l.detalle = "Devolución de deuda";
                l.origen = "Predial";
                t->append(layout.values(l));
            }
    }
    // Both ledger files and both line files, `n` rows each, with the vouchers of IP000123.
    void placeExchange(int n = 1) {
        placeRows("IP_Cancelaciones", "IP000124", n, 1000);
        placeRows("IP_Deudas", "IP000125", n, 2000);
        placeLines("IP_Cancelaciones_Tracon", "IP000124", n, 1000);
        placeLines("IP_Deudas_Tracon", "IP000125", n, 2000);
    }
    void pauseStandIn(int ms) {
        fs::create_directories(fixture());
        std::ofstream(fixture() / "ESPERA.TXT") << ms << "\n";
    }

    // Every visible row of a table as its values.
    static std::vector<std::vector<Value>> rowsOf(const fs::path& table) {
        auto t = Table::open(table, xbase::OpenMode::ReadOnly);
        std::vector<std::vector<Value>> out;
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r)) out.push_back(t->getRow(r));
        return out;
    }
    // The exchange's lock file, opened as another workstation opens it.
    std::unique_ptr<xbase::File> openLockFile() const {
        const fs::path p = programDir / kExchangeLock;
        return xbase::File::openRegular(
            p, fs::exists(p) ? xbase::File::Mode::ReadWrite : xbase::File::Mode::Create);
    }
    std::string fileText(const fs::path& file) const {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

}  // namespace integration::testing
