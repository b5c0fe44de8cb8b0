// Each report against sums made independently: the ledger read by dbfread (which leaves the rows
// marked deleted out, as a reversal leaves them), the spreadsheets by xlrd and the layouts' PDF
// by pdftotext. A reversed payment is in the fixture and in no total.

#include <gtest/gtest.h>

#include "reports/layout_reports.h"
#include "reports/money_distribution.h"
#include "reports/revenue_by_age.h"
#include "reports/write_off_report.h"
#include "reports_support.h"

namespace reports::testing {
namespace {

using posting::WriteOff;

// What the independent side reads: the ledger's live rows, a spreadsheet's sheets, a total of a
// PDF's text on the line holding a label.
const char* kReaders = R"(
import sys, re, xlrd, dbfread
from decimal import Decimal
def ledger(folder):
    return [r for r in dbfread.DBF(folder + '/IPTRAIDC.DBF', encoding='cp1252')]
def register(folder):
    return {r['CUENTAPRE'].strip(): r for r in dbfread.DBF(folder + '/IPMAE.DBF', encoding='cp1252')}
def sheet(path):
    b = xlrd.open_workbook(path)
    rows = []
    for s in b.sheets():
        head = s.row_values(0)
        rows += [dict(zip(head, s.row_values(r))) for r in range(1, s.nrows)]
    return rows
def pdf_total(path, label):
    for line in open(path, encoding='utf-8'):
        if label in line:
            return [float(n.replace(',', '')) for n in re.findall(r'-?[\d,]+\.\d\d', line)]
    return None
def c(v):
    return round(float(v), 2)
)";

// Each test runs a report over one fixed ledger, then has Python work out the same figures from
// the tables. The script prints "ok" when they agree and both results when they differ, so a
// failure message shows the two sides.
class Reconciliation : public ReportsFolder {
  protected:
    void SetUp() override {
        // The base goes first: it sets root, which the PDF path needs, and creates the tables that
        // the rows below are appended to.
        ReportsFolder::SetUp();
        ui.pdf = root / "preview.pdf";
        addProperty("A0001", "010100010000");
        addProperty("A0002", "010100020000", "ROJAS");
        addProperty("A0003", "010100030000", "DIAZ");
        // IMPRE runs from 3012 to 3015 and CAS from 103 to 106 (100 plus the year modulo 7), which
        // makes 12472 an account and 37416 in all.
        for (const char* a : {"A0001", "A0002", "A0003"})
            for (int y = 2012; y <= 2015; ++y) {
                // A0001 in 2015 gives IP012015. IMPRE and CAS share the number and so form one
                // document; payments and write-offs must quote it to lessen that document.
                const std::string n = "IP" + std::string(a).substr(3) + std::to_string(y);
                bill(a, y, "IMPRE", 1000 + y, n);
                bill(a, y, "CAS", 100 + y % 7, n);
            }
        pay("A0001", 2015, "IMPRE", 2015, 0, 201.5, ymd(2015, 2, 3), "IP012015");
        // Two part payments of one document: the distribution has to merge them into one row of
        // 1000 with interest 75.25.
        pay("A0001", 2014, "IMPRE", 600, 45.25, 0, ymd(2015, 2, 4), "IP012014");
        pay("A0001", 2014, "IMPRE", 400, 30, 0, ymd(2015, 2, 20), "IP012014");
        pay("A0002", 2013, "CAS", 105, 19.1, 0, ymd(2015, 2, 11), "IP022013");
        // Dated inside February, so nothing but the deletion mark keeps its 2015 out of the
        // totals.
        reverse(pay("A0003", 2015, "IMPRE", 2015, 0, 100, ymd(2015, 2, 12), "IP032015"));
        // Two write-offs under one number must come out as one line of 1117; the third is of the
        // other kind, so each report also has rows to leave out.
        writeOff("A0002", 2012, "IMPRE", 1012, WriteOff::Prescripcion, "IP022012",
                 ymd(2015, 2, 14));
        writeOff("A0002", 2012, "CAS", 105, WriteOff::Prescripcion, "IP022012", ymd(2015, 2, 14));
        writeOff("A0003", 2013, "IMPRE", 1013, WriteOff::Anulacion, "IP032013", ymd(2015, 2, 15));
    }
    // Runs the readers and `script`; "ok" lines, or what differs.
    std::string check(const std::string& script, const std::vector<std::string>& args) {
        // The data folder is sys.argv[1], so a script's own arguments start at sys.argv[2].
        std::vector<std::string> all{data().string()};
        all.insert(all.end(), args.begin(), args.end());
        return python(root, std::string(kReaders) + script, all);
    }
    // -layout keeps a printed row on one text line, which pdf_total needs to find the figures
    // beside their label. The file names are reused, so call this after the preview to be read and
    // before the next one.
    std::string pdfTextFile() {
        const fs::path txt = root / "preview.txt";
        capture("pdftotext -layout '" + ui.pdf.string() + "' '" + txt.string() + "'");
        return txt.string();
    }
};

// Payment rows hold MONTO as a negative, hence the sign change. Four February payments are live
// and two share A0001 and 2014, which gives three rows. The script's groups hold IMPRE and CAS
// only; a payment of another concept would stop it with a KeyError.
TEST_F(Reconciliation, DistributionOfMoney) {
    MoneyDistribution report(program, recorder());
    ASSERT_TRUE(report.aceptar(
        {"X", DistributionType::Detallado, ymd(2015, 2, 1), ymd(2015, 2, 28), {}, Years::Todas}));
    EXPECT_EQ(check(R"(
import datetime
d, xls = sys.argv[1], sheet(sys.argv[2])
want = {}
for r in ledger(d):
    if r['TIPO'] == 'CA' and r['TIPO_COMP'] == 'IN' and \
       datetime.date(2015, 2, 1) <= r['EMISION'] <= datetime.date(2015, 2, 28):
        k = (r['APU_DIR'].strip(), int(r['PRDOPAGO']))
        w = want.setdefault(k, {'IMPRE': 0, 'CAS': 0, 'INT': 0, 'DE': 0})
        w[r['CODCON'].strip()] += -r['MONTO']; w['INT'] += r['INTERES']; w['DE'] += r['DE']
got = {(x['Cuentapre'], int(x['Periodo'])): {'IMPRE': x['IMPRE'], 'CAS': x['CAS'],
       'INT': x['Interes'], 'DE': x['Dscto']} for x in xls}
print('ok' if {k: {n: c(v) for n, v in w.items()} for k, w in want.items()} ==
      {k: {n: c(v) for n, v in w.items()} for k, w in got.items()} else (want, got))
print('rows', len(xls))
)",
                    {(data() / "DistribucionDinero.XLS").string()}),
              "ok\nrows 3\n");
}

// The ledger is added up by document before the sign is tested, so that an overpaid document is
// dropped and does not lessen the others. VIG_ACT plus VIG_ANT is compared because it does not
// depend on where the bands are cut. The totals row has an empty PREDIO, so it is left out there
// and checked alone.
TEST_F(Reconciliation, RevenueByAge) {
    RevenueByAge report(program, recorder());
    ASSERT_TRUE(report.aceptar({"1", "3", "4", "5", "5"}));
    EXPECT_EQ(check(R"(
d, xls = sys.argv[1], sheet(sys.argv[2])
reg = register(d)
docs = {}
for r in ledger(d):
    k = (r['APU_DIR'].strip(), r['NUMERO'].strip(), int(r['PRDOPAGO']))
    docs[k] = docs.get(k, 0) + r['MONTO']
owed = {}
for (a, n, y), v in docs.items():
    if round(v, 2) > 0 and a in reg and reg[a]['ACTIVO']:
        owed[reg[a]['CODPRE'].strip()] = owed.get(reg[a]['CODPRE'].strip(), 0) + v
got = {x['PREDIO']: x['VIG_ACT'] + x['VIG_ANT'] for x in xls if x['PREDIO']}
print('ok' if {k: c(v) for k, v in owed.items()} == {k: c(v) for k, v in got.items()} else (owed, got))
print('total', c(xls[-1]['TOTAL']) == c(sum(owed.values())))
)",
                    {(data() / "SALDOSRENTAS.XLS").string()}),
              "ok\ntotal True\n");
}

TEST_F(Reconciliation, WriteOffs) {
    for (auto kind : {WriteOffKind::Prescripcion, WriteOffKind::Anulacion}) {
        WriteOffReport report(program, kind, recorder());
        ASSERT_EQ(report.aceptar({"010100010000", "010100030000", "2000", "2015"}),
                  WriteOffReport::Result::Done);
        // The script finds a kind by this text in DETALL_BAN. It comes from writeOffTwin, so the
        // sums are independent of the program but the search text is not.
        const std::string sought(writeOffTwin(kind).sought);
        EXPECT_EQ(check(R"(
d, xls, sought = sys.argv[1], sheet(sys.argv[2]), sys.argv[3]
want = {}
for r in ledger(d):
    if r['TIPO'] == 'CA' and r['TIPO_COMP'] == 'NC' and sought in r['DETALL_BAN'].strip().upper():
        k = (r['APU_DIR'].strip(), int(r['PRDOPAGO']), r['NUMERO'].strip())
        want[k] = want.get(k, 0) + abs(r['MONTO'])
got = {(x['apu_dir'], int(x['vigencia']), x['factura']): x['total'] for x in xls[:-1]}
print('ok' if {k: c(v) for k, v in want.items()} == {k: c(v) for k, v in got.items()} else (want, got))
print('total', c(xls[-1]['total']) == c(sum(want.values())))
)",
                        {(data() / (std::string(writeOffTwin(kind).baseName) + ".XLS")).string(),
                         sought}),
                  "ok\ntotal True\n")
            << sought;
    }
}

TEST_F(Reconciliation, CashBalancesDebtorsAndCancellations) {
    // The cash of February.
    showLayout(program, "frmcaja", cashCall({ymd(2015, 2, 1), ymd(2015, 2, 28), ""}));
    // The second argument picks the branch. Cash takes payments only: 3120, interest 94.35,
    // discount 201.5, net 3012.85. The last branch does not test TIPO_COMP, so it takes write-offs
    // too. Comparing whole lists also checks the order and number of the printed figures.
    const std::string sums = R"(
import datetime
d, what, txt = sys.argv[1], sys.argv[2], sys.argv[3]
rows = ledger(d)
feb = lambda r: datetime.date(2015, 2, 1) <= r['EMISION'] <= datetime.date(2015, 2, 28)
if what == 'cash':
    pays = [r for r in rows if r['TIPO'] == 'CA' and r['TIPO_COMP'] == 'IN' and feb(r)]
    want = [c(sum(-r['MONTO'] for r in pays)), c(sum(r['INTERES'] for r in pays)),
            c(sum(r['DE'] for r in pays)),
            c(sum(-r['MONTO'] + r['INTERES'] - r['DE'] for r in pays))]
    print('ok' if pdf_total(txt, 'Total de caja:') == want else (pdf_total(txt, 'Total de caja:'), want))
elif what == 'saldos':
    want = [c(sum(r['MONTO'] for r in rows if r['EMISION'] <= datetime.date(2015, 12, 31)))]
    print('ok' if pdf_total(txt, 'Total saldos:') == want else (pdf_total(txt, 'Total saldos:'), want))
elif what == 'deudores':
    reg = register(d)
    bal = {}
    for r in rows:
        bal[r['APU_DIR'].strip()] = bal.get(r['APU_DIR'].strip(), 0) + r['MONTO']
    want = [c(sum(v for a, v in bal.items() if a in reg and c(v) != 0))]
    xls = sheet(sys.argv[4])
    print('ok' if pdf_total(txt, 'Total:') == want else (pdf_total(txt, 'Total:'), want))
    print('xls', {x['apu_dir']: c(x['Saldo']) for x in xls} ==
          {a: c(v) for a, v in bal.items() if a in reg and c(v) != 0})
else:
    ca = [r for r in rows if r['TIPO'] == 'CA' and feb(r)]
    want = [c(sum(-r['MONTO'] for r in ca)), c(sum(r['INTERES'] for r in ca)),
            c(sum(-r['DE'] for r in ca))]
    xls = sheet(sys.argv[4])
    print('ok' if pdf_total(txt, 'Total cancelaciones:') == want else (pdf_total(txt, 'Total cancelaciones:'), want))
    print('xls', len(xls) == len(ca), c(sum(x['MONTO'] for x in xls)) == want[0])
)";
    EXPECT_EQ(check(sums, {"cash", pdfTextFile()}), "ok\n");

    // The script tests only the closing date, so bills of earlier years count: 37416 less 3120
    // paid and 2130 written off leaves 32166.
    showLayout(program, "frmopcreporte",
               balanceCall({ymd(2015, 1, 1), ymd(2015, 12, 31), "", "", "SALDOS", 1}));
    EXPECT_EQ(check(sums, {"saldos", pdfTextFile()}), "ok\n");

    // The accounts owe 9457, 11250 and 11459, again 32166 together. The script drops just the
    // balances that round to zero, so a credit balance would count.
    const DebtorInput debtors{true, "-999999999", "", "DEUDORES", "deudores"};
    ASSERT_TRUE(exportDebtors(program, debtors));
    const ReportRows balances = debtorBalances(data());
    showLayout(program, "frmminimo", debtorCall(debtors), &balances);
    EXPECT_EQ(check(sums, {"deudores", pdfTextFile(), (data() / "deudores.XLS").string()}),
              "ok\nxls True\n");

    // The two booleans say that the sheet has one row for each ledger row, with no totals row, and
    // that its MONTO column adds up to the ledger's amount.
    runCancellations(program, {ymd(2015, 2, 1), ymd(2015, 2, 28), "", ""});
    EXPECT_EQ(check(sums, {"cancel", pdfTextFile(), (data() / "CANCELACIONES.XLS").string()}),
              "ok\nxls True True\n");
}

}  // namespace
}  // namespace reports::testing
