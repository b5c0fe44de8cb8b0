// "Borrar asientos" and the ledger audit: which lines the prefix takes, the refusals, the
// differences each side reports, the missing month file, and the screens.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "../classlib/key_support.h"
#include "desk/screen_registry.h"
#include "integration/entry_deletion.h"
#include "integration/ledger_audit.h"
#include "integration/movement.h"
#include "integration/ui/frmauditoria.h"
#include "integration/ui/frmborrar.h"
#include "month_entries.h"
#include "platform/report_document.h"
#include "posting/suite_programs.h"
#include "xbase/index/structural.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

using desk::Icon;
using suite::MonthFile;
using testing::bill;
using testing::march;
using testing::payment;
using xbase::Date;

// Fills the accounting, budget and bank line files with the same six vouchers, each differing from
// a match in at most one respect. For type NC, prefix IP and 1 to 5 March, three match: IP000100,
// IP000101 and IPX00104. The first two sit on the two ends of the range, so both ends are tested
// as inclusive.
class Borrar : public testing::MonthEntries {
  protected:
    void SetUp() override {
        MonthEntries::SetUp();
        for (MonthFile f :
             {MonthFile::AccountingLines, MonthFile::BudgetLines, MonthFile::BankLines}) {
            monthLine(f, "IP000100", "NC", march(1), "Predial");  // this system's
            monthLine(f, "IP000101", "NC", march(5), "\x06");     // booked by the suite
            monthLine(f, "IP000102", "NC", march(6), "Predial");  // the day after the range
            monthLine(f, "IP000103", "IN", march(2), "Predial");  // the other type
            monthLine(f, "IPX00104", "NC", march(2), "Nomina");   // another module's "IP..."
            monthLine(f, "NM000001", "NC", march(2), "Nomina");   // another prefix
        }
        monthLine(MonthFile::VoucherHeaders, "IP000100", "NC", march(1), "Predial");
    }
    // The range and type are valid by default, so a refusal seen through this helper comes from
    // the prefix.
    AceptarResult erase(const std::string& prefijo, const char* tipo = "NC") {
        return EntryDeletion(program).aceptar({march(1), march(5), tipo}, prefijo);
    }
    std::vector<std::string> vouchers(MonthFile f) { return rows(f, {"COMPROBA"}); }
};

TEST_F(Borrar, ThePrefixTakesEveryOriginsVouchersOfTheTypeAndDates) {
    // Deletion works on the three line files and nothing else. The voucher header, the balances
    // and the ledger are compared byte by byte, so the amounts of deleted lines stay in the
    // balances and the header of IP000100 stays without its lines.
    const auto headers = bytes(month(MonthFile::VoucherHeaders));
    const auto daacon = bytes(month(MonthFile::AccountingBalances));
    const auto ledger = bytes(data() / "IPTRAIDC.DBF");
    // Compared exactly: the screen turns what is typed to upper case.
    AceptarResult r = erase("ip");
    EXPECT_TRUE(r.done);
    EXPECT_EQ(vouchers(MonthFile::AccountingLines).size(), 6u);
    ui.clear();
    // The origin field plays no part in the choice: "Predial", the suite's own mark and "Nomina"
    // all go when prefix, type and date match. The three rows left are out by date, by type and by
    // prefix.
    r = erase(" IP ");  // blanks around dropped
    EXPECT_TRUE(r.done);
    ASSERT_EQ(texts(), std::vector<std::string>{"Reorganizar y Reindexar los modulos de Bancos, "
                                                "Presupuesto y Contabilidad"});
    EXPECT_EQ(ui.messages()[0].icon, Icon::Information);
    EXPECT_EQ(ui.messages()[0].title, shell::kTitle);
    for (MonthFile f : {MonthFile::AccountingLines, MonthFile::BudgetLines, MonthFile::BankLines})
        EXPECT_EQ(vouchers(f), (std::vector<std::string>{"COMPROBA=IP000102", "COMPROBA=IP000103",
                                                         "COMPROBA=NM000001"}));
    EXPECT_EQ(bytes(month(MonthFile::VoucherHeaders)), headers);
    EXPECT_EQ(bytes(month(MonthFile::AccountingBalances)), daacon);
    EXPECT_EQ(bytes(data() / "IPTRAIDC.DBF"), ledger);
    // The marks went into the suite's indexes with the rows: the index files still check.
    auto t = suite::openMonthFile(data(), MonthFile::AccountingLines, "03", suite::Flavour::Win);
    // checkIndexes returns a list of problems, so an empty list means that the index files still
    // agree with the table after the rows were marked.
    EXPECT_EQ(xbase::checkIndexes(*t), std::vector<std::string>{});
}

// Finding nothing is not a refusal: the run is done and gives the same reorganise notice, but not
// a byte of the month changes.
TEST_F(Borrar, NoMatchChangesNothingAndStillSaysItsMessage) {
    const auto before = snapshot();
    EXPECT_TRUE(erase("ZZ").done);
    EXPECT_EQ(texts(), std::vector<std::string>{"Reorganizar y Reindexar los modulos de Bancos, "
                                                "Presupuesto y Contabilidad"});
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Borrar, APrefixThatIsNotTwoCharactersIsRefused) {
    const auto before = snapshot();
    // The length is judged after the surrounding blanks are dropped, so three spaces count as an
    // empty prefix, not as one of three characters. "IPX" is refused instead of being cut to "IP",
    // which would select far more vouchers.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Debe indicar el prefijo del comprobante"},
        {"   ", "Debe indicar el prefijo del comprobante"},
        {"I", "El prefijo del comprobante debe tener dos caracteres"},
        {"IPX", "El prefijo del comprobante debe tener dos caracteres"}};
    for (const auto& [prefijo, text] : cases) {
        SCOPED_TRACE(prefijo);
        ui.clear();
        AceptarResult r = erase(prefijo);
        EXPECT_FALSE(r.done);
        EXPECT_EQ(r.focus, Box::Prefijo);
        EXPECT_EQ(texts(), std::vector<std::string>{text});
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Borrar, TheScreenTurnsThePrefixToUpperCaseAndCloses) {
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    auto* w = new integration::ui::FrmBorrar(services);
    w->setAttribute(Qt::WA_DeleteOnClose);
    screens.add("frmborrar", w);
    w->show();
    auto* prefijo = w->findChild<QLineEdit*>("Prefijo");
    auto* aceptar = w->findChild<QPushButton*>("Aceptar");
    ASSERT_TRUE(prefijo && aceptar);
    w->findChild<desk::DateBox*>("Fec_desde")->setDate(march(1));
    w->findChild<desk::DateBox*>("Fec_hasta")->setDate(march(5));
    w->findChild<QComboBox*>("Tipo_comp")->setCurrentText("NC");
    // The first click is made with everything but the prefix filled in, so the cursor goes to that
    // box and the window stays open for the second try.
    aceptar->click();
    EXPECT_EQ(w->focusWidget(), prefijo);
    // Typed as key presses, the way a user enters it. The upper case matters because the deletion
    // compares exactly: "ip" would match none of the rows, whereas "IP" takes three of the six.
    classlib::testing::type(prefijo, "ip");
    EXPECT_EQ(prefijo->text(), "IP");
    aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screens.find("frmborrar"), nullptr);
    EXPECT_EQ(vouchers(MonthFile::AccountingLines).size(), 3u);
}

// Keeps the documents the audit previews, rendered to PDF.
class PdfUi : public testing::HoldCheckingUi {
  public:
    fs::path folder;
    std::vector<fs::path> pdfs;
    // The base class goes first and records the preview by name, then the same document is
    // rendered to a file. The number comes from the count of files so far, so the first is
    // preview0.pdf. folder has to be set before a preview is asked for.
    void preview(platform::ReportDocument& doc) override {
        HoldCheckingUi::preview(doc);
        pdfs.push_back(folder / ("preview" + std::to_string(pdfs.size()) + ".pdf"));
        platform::renderToPdf(doc, pdfs.back().string());
    }
};

// Swaps the fixture's message sink for one that also renders previews. Messages and previews then
// arrive in pdfUi, so these tests read pdfTexts() and not the fixture's texts().
class Audit : public testing::MonthEntries {
  protected:
    void SetUp() override {
        MonthEntries::SetUp();
        // The audit report needs its layout under the program folder, and the fixture's temporary
        // folder starts without it, so it is copied from the real program directory.
        fs::create_directories(programDir / "informes");
        fs::copy_file(fs::path(IP_PROGRAM_DIR) / "informes" / "auditoria.informe",
                      programDir / "informes" / "auditoria.informe");
        pdfUi.folder = root;
        pdfUi.staging = ui.staging;
        program.setUi(pdfUi);
    }
    // Flattens each row to one string with "|" between the values. Dates are written as
    // day/month/year, so 10 March 2015 reads "10/03/2015".
    std::vector<std::string> rowsOf(const xbase::Rowset& r) {
        std::vector<std::string> out;
        for (const auto& row : r.rows()) {
            std::string s;
            for (const auto& v : row) {
                if (!s.empty()) s += "|";
                s += v.isDate() ? posting::dateText(v.date()) : v.str();
            }
            out.push_back(s);
        }
        return out;
    }
    std::vector<std::string> pdfTexts() const {
        std::vector<std::string> out;
        for (const auto& m : pdfUi.messages()) out.push_back(m.text);
        return out;
    }
    PdfUi pdfUi;
};

TEST_F(Audit, EachSideReportsThePaymentVouchersTheOtherLacks) {
    // Overrides the issue date of a ledger row, so that each payment can be placed on, off or
    // outside the date it was booked under.
    auto at = [](posting::LedgerRow r, Date d) {
        r.emision = d;
        return r;
    };
    // A match needs the voucher and its date to agree, which is why IP000200, issued on the 10th
    // and booked on the 11th, appears once from each side. The unbooked bill and the payment of
    // 2014 are outside the audit and must not be reported.
    addLedger({
        at(payment("IP000200"), march(10)),                   // booked on the 11th: both sides
        at(payment("IP000201"), march(12)),                   // booked the same day: sound
        bill("IP000100", 100),                                // a bill, never booked
        at(payment("IP000202"), march(13)),                   // written directly, "Predial"
        at(payment("IP000203"), Date::fromYmd(2014, 3, 14)),  // of another year
    });
    monthLine(MonthFile::AccountingLines, "IP000200", "IN", march(11), "\x06");
    monthLine(MonthFile::AccountingLines, "IP000201", "IN", march(12), "\x06");
    // A voucher normally has several accounting lines. The second line for IP000201 shows that the
    // repetition alone creates no difference.
    monthLine(MonthFile::AccountingLines, "IP000201", "IN", march(12), "\x06");
    // The line exists with the right date, yet its origin is "Predial" and not the suite's mark.
    // It does not count as booked, so the ledger side reports IP000202, and it is not reported
    // from the accounting side either.
    monthLine(MonthFile::AccountingLines, "IP000202", "IN", march(13), "Predial");
    monthLine(MonthFile::AccountingLines, "IP000300", "NC", march(14), "\x06");  // a note
    std::string missing;
    xbase::Rowset r = LedgerAudit(program).differences(3, 3, 2015, missing);
    EXPECT_EQ(missing, "");
    std::vector<std::string> names;
    for (const auto& f : r.columns()) names.push_back(f.name + f.type + std::to_string(f.width));
    // Each entry is name, type and width run together, so "TIPO_COMPC2" is TIPO_COMP, character,
    // width 2. The origin column is one character wide, which cuts "Predial" to "P". The last
    // column tells the sides apart: P for rows from the ledger, C for rows from accounting.
    EXPECT_EQ(names, (std::vector<std::string>{"TIPO_COMPC2", "COMPROBAC8", "EMISIOND8", "ORIGENC1",
                                               "ORIGENOC1"}));
    EXPECT_EQ(rowsOf(r),
              (std::vector<std::string>{"IN|IP000200|10/03/2015|P|P", "IN|IP000202|13/03/2015|P|P",
                                        "IN|IP000200|11/03/2015|\x06|C"}));

    EXPECT_TRUE(LedgerAudit(program).aceptar("03", "03", "2015"));
    EXPECT_EQ(pdfUi.previewed, std::vector<std::string>{"Auditoria"});
    ASSERT_EQ(pdfUi.pdfs.size(), 1u);
    const std::string text =
        testsupport::capture("pdftotext -layout '" + pdfUi.pdfs[0].string() + "' -");
    for (const char* part :
         {"AUDITORÍA DE COMPROBANTES CONTRA CONTABILIDAD", "Comprobante", "IP000200", "IP000202",
          "13/03/2015", "11/03/2015", "Comprobantes con diferencias:"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_NE(text.find("Comprobantes con diferencias:"), std::string::npos);
    // The total is looked for from its label onwards, because the dates printed above it contain a
    // 3 as well. Three is the number of rows listed earlier: two from the ledger and one from
    // accounting.
    EXPECT_NE(text.substr(text.find("Comprobantes con diferencias:")).find('3'), std::string::npos);
}

TEST_F(Audit, APaymentPostedThroughTheTransferGivesNoInconsistency) {
    auto p = payment("IP000200");
    addLedger({p, bill("IP000100", 100)});
    {
        // The session lives in its own block, so it has ended before the audit reads the month it
        // posted to.
        posting::PostingSession s(program);
        s.deferMessages();
        std::vector<posting::AccountingLine> lines;
        // The bill is handed over with the payment, as in a real month. The audit looks at
        // payments, so the bill must not turn up as a difference.
        for (const auto& m : {p, bill("IP000100", 100)}) resendLines(m, lines);
        for (auto& l : lines) s.line(posting::Staged::Tracon) = l;
        s.handOver("03", posting::kPaymentEmpties, {"Movimiento Integrado", std::nullopt});
    }
    EXPECT_TRUE(LedgerAudit(program).aceptar("03", "03", "2015"));
    EXPECT_EQ(pdfTexts(), std::vector<std::string>{"No se encontro inconsistencia alguna"});
    EXPECT_EQ(pdfUi.messages()[0].icon, Icon::None);
    EXPECT_EQ(pdfUi.messages()[0].title, shell::kTitle);
    EXPECT_TRUE(pdfUi.previewed.empty());
}

TEST_F(Audit, TheFirstMissingMonthFileStopsIt) {
    addLedger({payment("IP000200")});
    // Months 03 and 05 are present and 04 is the gap in the middle. The payment of March has no
    // accounting line and would be a difference, but the missing file ends the whole audit, so
    // nothing is previewed, not even for the month already covered.
    suite::openMonth(programDir, data(), "05", suite::Flavour::Win);
    EXPECT_FALSE(LedgerAudit(program).aceptar("03", "05", "2015"));
    EXPECT_EQ(pdfTexts(), std::vector<std::string>{"El archivo TRACON04.DBF no existe"});
    EXPECT_EQ(pdfUi.messages()[0].icon, Icon::None);
    EXPECT_TRUE(pdfUi.previewed.empty());
}

TEST_F(Audit, TheBoxesAreCheckedBeforeAnythingRuns) {
    struct Case {
        const char *desde, *hasta, *ano, *text;
        AuditBox box;
    };
    // The cases follow the order of the checks: each month is tested for being filled in and for
    // lying in 01 to 12, then the two are compared, then the year. When the months are reversed,
    // the cursor goes back to the first month.
    const Case cases[] = {
        {"", "03", "2015", "Debe indicar el mes desde", AuditBox::MesDesde},
        {"00", "03", "2015", "El mes desde debe ser un mes de 01 a 12", AuditBox::MesDesde},
        {"03", "", "2015", "Debe indicar el mes hasta", AuditBox::MesHasta},
        {"03", "13", "2015", "El mes hasta debe ser un mes de 01 a 12", AuditBox::MesHasta},
        {"04", "03", "2015", "El mes desde no puede ser posterior al mes hasta",
         AuditBox::MesDesde},
        {"03", "03", "", "Debe indicar el año a auditar", AuditBox::Ano},
        {"03", "03", "15", "El año a auditar debe tener cuatro dígitos", AuditBox::Ano},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pdfUi.clear();
        // The audit is kept in a variable because the box to return to is read from it after the
        // call, and not from the returned value.
        LedgerAudit audit(program);
        EXPECT_FALSE(audit.aceptar(c.desde, c.hasta, c.ano));
        EXPECT_EQ(audit.focus, c.box);
        EXPECT_EQ(pdfTexts(), std::vector<std::string>{c.text});
    }
}

TEST_F(Audit, TheScreenStaysOpenOnAMissingFileAndClosesAfterARun) {
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, pdfUi, screens, {}};
    auto* w = new integration::ui::FrmAuditoria(services);
    w->setAttribute(Qt::WA_DeleteOnClose);
    screens.add("frmauditoria", w);
    w->show();
    auto* desde = w->findChild<QLineEdit*>("Mes_desde");
    auto* hasta = w->findChild<QLineEdit*>("Mes_hasta");
    auto* ano = w->findChild<QLineEdit*>("Ano");
    auto* aceptar = w->findChild<QPushButton*>("Aceptar");
    ASSERT_TRUE(desde && hasta && ano && aceptar);
    // Typed key by key so that the box can drop the letter: "0x3" leaves "03".
    classlib::testing::type(desde, "0x3");
    EXPECT_EQ(desde->text(), "03");
    hasta->setText("04");
    ano->setText("2015");
    aceptar->click();
    EXPECT_EQ(pdfTexts(), std::vector<std::string>{"El archivo TRACON04.DBF no existe"});
    EXPECT_TRUE(w->isVisible());
    // Correcting the month is enough to run again from the same window. The ledger and the month
    // hold no payments here, so there is no difference to show, and a run with that outcome closes
    // the screen too.
    hasta->setText("03");
    aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screens.find("frmauditoria"), nullptr);
    EXPECT_EQ(pdfTexts().back(), "No se encontro inconsistencia alguna");
}

}  // namespace
}  // namespace integration
