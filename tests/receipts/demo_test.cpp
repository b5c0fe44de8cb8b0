// The general receipt over the demo register billed for two years: the stored layout printed to
// PDF and read back, and the receipts' balances against the ledger read by an independent
// reader.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "billing/range_billing.h"
#include "receipts/general_receipt.h"
#include "receipts_support.h"

namespace receipts::testing {
namespace {

class DemoReceipt : public ReceiptFolder {};

TEST_F(DemoReceipt, TheStoredLayoutOverTheBilledRegister) {
    fs::copy(fs::path(IP_PROGRAM_DIR) / "defs", programDir / "defs", fs::copy_options::recursive);
    fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / "MELSAK.EXE");
    int status = -1;
    testsupport::capture(std::string(IP_MAKE_DEMO) + " '" + programDir.string() + "' DEMO15 2>&1",
                         &status);
    ASSERT_EQ(status, 0);
    program.setFolders(programDir, "DEMO15");
    program.setParameters(shell::ParameterRecord::read(program.dataFolder()));
    program.set("g_versionnuv", Value("WIN"));
    program.set("g_origen", Value("Predial"));
    for (const int year : {2014, 2015}) {
        setWorkingDate(ymd(year, 3, 10));
        billing::RangeBilling b(program);
        ui.answer(shell::Answer::Yes);  // the year's numbers start at IP000001
        ASSERT_EQ(b.run({std::to_string(year), ymd(year, 3, 10), "", ""}),
                  billing::RangeBilling::Outcome::Billed);
    }
    ui.clear();

    // As of a date before every due date: the receipts hold the ledger's balances.
    ClientPrograms none;
    GeneralReceipt run(program, none);
    GeneralReceiptInput in;
    in.desde = "A0001";
    in.hasta = "Z9999";
    in.reporte = "MODELO";
    in.vencimiento = ymd(2014, 1, 2);
    ui.pdf = root / "demo.pdf";
    ASSERT_EQ(run.aceptar(in), GeneralReceipt::Result::Done);
    ASSERT_EQ(ui.previewed.size(), 1u) << (ui.messages().empty() ? "" : ui.lastMessage().text);

    // The ledger's year balances of every account, summed where positive.
    const std::string script =
        "import sys, dbfread, collections\n"
        "s = collections.defaultdict(float)\n"
        "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
        "    if r['CODCON'].strip() != 'CORPO':\n"
        "        s[(r['APU_DIR'].strip(), int(r['PRDOPAGO']))] += float(r['MONTO'])\n"
        "print(round(sum(v for v in s.values() if v > 0)))\n";
    const fs::path py = root / "balances.py";
    { std::ofstream(py) << script; }
    const std::string ledger =
        testsupport::capture(std::string(IP_DEBIAN_PYTHON) + " '" + py.string() + "' '" +
                             (program.dataFolder() / "IPTRAIDC.DBF").string() + "'");
    double vlrliq = 0;
    for (const auto& r : run.data().facturecibo.rows) vlrliq += r.vlrliq;
    ASSERT_GT(vlrliq, 0);
    EXPECT_EQ(std::to_string(std::llround(vlrliq)) + "\n", ledger);

    // Each property's printed total is the sum of its rows.
    std::map<std::string, double> totals;
    const DataTable& cr = run.data().crFacturaip;
    for (size_t i = 0; i < cr.rows.size(); ++i)
        totals[cr.at(i, "cuenta").str()] += cr.at(i, "neto").num() + cr.at(i, "descuen").num();
    const std::string text = testsupport::capture("pdftotext -layout '" + ui.pdf.string() + "' -");
    std::istringstream lines(text);
    std::string line, account;
    int checked = 0;
    const std::regex cuenta("Cuenta: +([A-Z][0-9]{4})"), total("Total del predio: +([0-9,]+)");
    for (std::smatch m; std::getline(lines, line);) {
        if (std::regex_search(line, m, cuenta)) account = m[1];
        if (std::regex_search(line, m, total)) {
            std::string digits = m[1];
            std::erase(digits, ',');
            EXPECT_EQ(std::stod(digits), totals[account]) << account;
            ++checked;
        }
    }
    EXPECT_EQ(checked, int(totals.size()));
}

}  // namespace
}  // namespace receipts::testing
