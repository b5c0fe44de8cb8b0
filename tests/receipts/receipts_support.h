/*
 * Receipt tests get their input here in two ways. For calculations, liquidation() turns a list of
 * YearDebt entries into year and concept rows in memory. For code that reads tables, ReceiptFolder
 * builds a fresh folder before each test and deletes it afterwards, and its add functions append
 * records to the tables there. The working date and the clock both start at 10 March 2015, so
 * results do not depend on the day of the run.
 */
#pragma once
// A program folder with every template and the shipped layouts, a data folder VIG15 with the
// tables the general receipt reads, a scripted Ui that also prints each previewed document to a
// PDF, a fixed clock, and liquidations written by hand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "platform/report_document.h"
#include "receipts/receipt_data.h"
#include "shell/program.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace receipts::testing {

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

inline Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// Prints every previewed document to `pdf` besides recording it.
class PdfUi : public desk::ScriptedUi {
  public:
    // While this is empty, previews are only recorded. The same path serves every preview, so a
    // test wanting two files must change it in between.
    fs::path pdf;
    void preview(platform::ReportDocument& doc) override {
        ScriptedUi::preview(doc);
        if (!pdf.empty()) platform::renderToPdf(doc, pdf.string());
    }
};

// A year row and its concept row, of a liquidation with the columns `cols`.
struct YearDebt {
    int ano;
    double vlrliq;
    Date vence;
    // One amount per entry of `cols`, in the same order; nothing here checks that the lengths
    // agree.
    std::vector<double> amounts;
    // A discount is given as a negative number, because it is added to the net.
    double interes = 0, descuen = 0, neto = -1;  // neto -1: vlrliq + interes + descuen
    int dias = 0;
    double inimpre = 0, incon2 = 0;
};

// Each entry gives one year row and one concept row at the same index, with the same year and due
// date. Instalments are entries that repeat the year.
inline Liquidation liquidation(const std::vector<std::string>& cols,
                               const std::vector<YearDebt>& years) {
    Liquidation l;
    l.columns = cols;
    for (const auto& y : years) {
        Liquidation::Year r;
        r.ano = y.ano;
        r.vlrliq = y.vlrliq;
        r.emision = ymd(y.ano, 1, 15);
        r.vence = y.vence;
        r.interes = y.interes;
        r.descuen = y.descuen;
        // Any negative net counts as not given: 100 with interest 30 and discount -6 becomes 124.
        // A negative net therefore cannot be entered directly.
        r.neto = y.neto < 0 ? y.vlrliq + y.interes + y.descuen : y.neto;
        r.dias = y.dias;
        r.inimpre = y.inimpre;
        r.incon2 = y.incon2;
        l.years.push_back(r);
        l.conceptRows.push_back({y.ano, y.vence, y.amounts});
    }
    return l;
}

class ReceiptFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the test name
        // separates the tests within one.
        root = fs::temp_directory_path() /
               ("receipts_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(root);
        programDir = root / "prog";
        fs::create_directories(programDir / "VIG15");
        // The templates must be written before the table copies below, which take their .ORG files
        // from this folder.
        for (const auto& def : testsupport::templateDefs())
            templates::writeTemplate(def, programDir);
        fs::copy(fs::path(IP_TEST_SOURCE_DIR) / ".." / "informes", programDir / "informes",
                 fs::copy_options::recursive);
        // Only these tables are put in the data folder; a test that needs another must copy it
        // itself.
        for (const char* t :
             {"IPMAE", "IPAVALUO", "IPCONCEP", "IPEBADE", "IPTRAIDC", "IPMLQPRV", "IPPARAME"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        program.declare();
        program.setFolders(programDir, "VIG15");
        program.set("g_empresa", Value("MUNICIPIO DE PRUEBA"));
        setWorkingDate(ymd(2015, 3, 10));
        // The clock stands at ten in the morning, in milliseconds. setWorkingDate() does not move
        // it.
        program.clock = [] { return xbase::expr::ClockReading{ymd(2015, 3, 10), 10 * 3600000}; };
        setConcepts({"IMPRE", "CAS", "RECIB", "BOMBE", "RECOF", "SOBRE", "PAZSA"});
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path data() const { return programDir / "VIG15"; }

    // Sets the date and the period together so they cannot disagree; the period is the year as
    // text, such as "2015".
    void setWorkingDate(Date d) {
        program.set("g_fecha", Value(d));
        program.set("g_periodo", Value(std::to_string(d.year())));
    }
    void setConcepts(const std::vector<std::string>& codes) {
        std::vector<std::vector<Value>> rows;
        for (const auto& c : codes) rows.push_back({Value(c), Value("CONCEPTO " + c)});
        testsupport::makeTable(data(), "IPCONCEP", rows);
    }
    void addProperty(const std::string& account, bool activo = true) {
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("cuentapre"), Value(account));
        // The account's first letter is dropped: A0001 gives 0101000 + 0001 + 0000. B0001 would
        // get the same code, and an empty account makes substr throw.
        t->put(r, t->fieldIndex("codpre"), Value("0101000" + account.substr(1) + "0000"));
        t->put(r, t->fieldIndex("activo"), Value(activo));
        t->put(r, t->fieldIndex("cuotas"), Value(1));
        t->put(r, t->fieldIndex("nombre_pre"), Value("LOTE " + account));
        t->put(r, t->fieldIndex("nombres"), Value("ANA MARIA"));
        t->put(r, t->fieldIndex("apellidos"), Value("PEREZ GOMEZ"));
        t->put(r, t->fieldIndex("direccion"), Value("CALLE 5 # 4-32"));
        t->put(r, t->fieldIndex("numero_ide"), Value(79000000.0));
    }
    // Appends without looking for an existing row, so calling it twice with the same year makes a
    // duplicate.
    void addAvaluo(const std::string& account, int year, double avaluo) {
        auto t = xbase::Table::open(data() / "IPAVALUO.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("cuentapre"), Value(account));
        t->put(r, t->fieldIndex("periodo"), Value(year));
        t->put(r, t->fieldIndex("avaluo"), Value(avaluo));
    }
    void addBank(const std::string& nombre, const std::string& cuenta, bool recibo) {
        auto t = xbase::Table::open(data() / "IPEBADE.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("tipo"), Value("DP"));
        t->put(r, t->fieldIndex("nombre"), Value(" " + nombre + " "));
        t->put(r, t->fieldIndex("cuenta"), Value(cuenta));
        t->put(r, t->fieldIndex("recibo"), Value(recibo));
    }

    fs::path root, programDir;
    // Must stay declared before `program`, which takes a reference to it: members are built in
    // this order and destroyed in reverse.
    PdfUi ui;
    shell::Program program{ui};
};

}  // namespace receipts::testing
