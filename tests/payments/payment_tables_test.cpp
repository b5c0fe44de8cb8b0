// The working tables of a built payment as another program reads them: the posting rows with
// the ledger's fields and tag, the summary by description, account and concept, and the rows
// summed by concept and year; a table that cannot be written is a line of the run log.
#include <gtest/gtest.h>

#include <fstream>

#include "payments/payment_tables.h"
#include "payments_support.h"
#include "shell/unexpected.h"

namespace payments::testing {
namespace {

namespace fs = std::filesystem;

class PaymentTablesTest : public DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        program.set("g_prefusua", Value("ZQ"));
    }
    PaymentRows rows() {
        PaymentRows p;
        p.built = true;
        p.rows = {paidRow("IMPRE", 1000, 50, 100, "Pago IMPUESTO", 2014, false),
                  paidRow("CAS", 200, 0, 0, "Pago CAS", 2014, false),
                  paidRow("IMPRE", 500, 0, 0, "Pago IMPUESTO", 2015, false)};
        return p;
    }
    std::vector<std::string> read(const std::string& table, std::vector<std::string> fields) {
        return testsupport::dbfRows(data() / (table + ".DBF"), fields);
    }
};

TEST_F(PaymentTablesTest, AnotherProgramReadsTheThreeTables) {
    PaymentTables t = PaymentTables::write(program, rows());
    ASSERT_FALSE(t.temtraidc1.empty());
    ASSERT_FALSE(t.relacion.empty());
    ASSERT_TRUE(t.detalle);
    EXPECT_EQ(program.text("temtraidc1"), t.temtraidc1);
    EXPECT_EQ(program.text("relacion"), t.relacion);

    // The posting rows: the ledger's fifty posting fields, with its types and widths.
    auto posted = xbase::Table::open(data() / (t.temtraidc1 + ".DBF"));
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    ASSERT_EQ(posted->fields().size(), 50u);
    for (const auto& f : posted->fields()) {
        int i = ledger->fieldIndex(f.name);
        ASSERT_GE(i, 0) << f.name;
        const auto& l = ledger->fields()[size_t(i)];
        EXPECT_EQ(std::tie(f.type, f.width, f.decimals), std::tie(l.type, l.width, l.decimals))
            << f.name;
    }
    ASSERT_NE(posted->indexes(), nullptr);
    EXPECT_NE(posted->indexes()->tag("CODIGO"), nullptr);
    EXPECT_EQ(read(t.temtraidc1, {"CODIGO", "CODCON", "PRDOPAGO", "MONTO", "COMPROBA"}),
              (std::vector<std::string>{
                  "CODIGO=1305IMPRE|CODCON=IMPRE|PRDOPAGO=2014|MONTO=-1000.0|COMPROBA=IP000057",
                  "CODIGO=1305CAS|CODCON=CAS|PRDOPAGO=2014|MONTO=-200.0|COMPROBA=IP000057",
                  "CODIGO=1305IMPRE|CODCON=IMPRE|PRDOPAGO=2015|MONTO=-500.0|COMPROBA=IP000057"}));

    // The summary by description, account and concept, in description order; amounts positive.
    EXPECT_EQ(read(t.relacion,
                   {"DETALLE", "MONTO", "INTERESES", "DESCUENTOS", "NETO", "CODIGO", "CODCON"}),
              (std::vector<std::string>{
                  "DETALLE=Pago CAS|MONTO=200.0|INTERESES=0.0|DESCUENTOS=0.0|NETO=200.0|"
                  "CODIGO=1305CAS|CODCON=CAS",
                  "DETALLE=Pago IMPUESTO|MONTO=1500.0|INTERESES=50.0|DESCUENTOS=100.0|"
                  "NETO=1450.0|CODIGO=1305IMPRE|CODCON=IMPRE"}));

    // By concept and year, in concept order.
    EXPECT_EQ(
        read(kDetalleTable, {"CODCON", "PRDOPAGO", "MONTO", "INTERESES", "DESCUENTOS", "NETO"}),
        (std::vector<std::string>{
            "CODCON=CAS|PRDOPAGO=2014|MONTO=200.0|INTERESES=0.0|DESCUENTOS=0.0|NETO=200.0",
            "CODCON=IMPRE|PRDOPAGO=2014|MONTO=1000.0|INTERESES=50.0|DESCUENTOS=100.0|"
            "NETO=950.0",
            "CODCON=IMPRE|PRDOPAGO=2015|MONTO=500.0|INTERESES=0.0|DESCUENTOS=0.0|"
            "NETO=500.0"}));

    // Every build rewrites the fixed table and gets working tables of its own.
    PaymentRows one = rows();
    one.rows.resize(1);
    PaymentTables again = PaymentTables::write(program, one);
    EXPECT_NE(again.temtraidc1, t.temtraidc1);
    EXPECT_EQ(read(kDetalleTable, {"CODCON", "PRDOPAGO"}),
              (std::vector<std::string>{"CODCON=IMPRE|PRDOPAGO=2014"}));
}

TEST_F(PaymentTablesTest, ATableThatCannotBeWrittenIsLogged) {
    // Another workstation has the fixed table open: it is not written; the others still are.
    PaymentTables::write(program, rows());
    auto other = xbase::Table::open(data() / (std::string(kDetalleTable) + ".DBF"));
    PaymentTables t = PaymentTables::write(program, rows());
    EXPECT_FALSE(t.detalle);
    EXPECT_FALSE(t.temtraidc1.empty());
    EXPECT_FALSE(t.relacion.empty());
    std::ifstream log(data() / shell::kRunLog);
    std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find(kDetalleTable), std::string::npos) << text;
    EXPECT_TRUE(ui.messages().empty());
}

}  // namespace
}  // namespace payments::testing
