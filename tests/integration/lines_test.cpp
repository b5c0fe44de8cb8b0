// The lines a movement gives in each re-send, the rows of a month (distinct, by code, the working
// year only), the voucher check, and the comma-delimited exchange files.

#include <gtest/gtest.h>

#include "integration/movement.h"
#include "integration_support.h"
#include "suite/delimited.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using posting::AccountingLine;
using testing::bill;
using testing::payment;
using xbase::Date;
using xbase::Table;
using xbase::Value;

// A line as "codigo monto tipo numero detalle | tip_nc tipo_cta nro_oper | budget prc,prd".
std::string show(const AccountingLine& l) {
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.0f", l.monto);
    return l.codigo + " " + amount + " " + l.tipo + " " + l.numero + " " + l.detalle + " | " +
           l.tip_nc + " " + l.tipo_cta + " [" + l.nro_oper + "] | " + l.cod.prc + "," + l.cod.prd;
}

struct LineCase {
    const char* name;
    Movement row;
    std::vector<std::string> staged;  // the re-send through the staging table
    std::vector<std::string> direct;  // the direct re-send: codigo monto tipo tipo_oper
};

Movement movement(Movement m, void (*edit)(Movement&)) {
    edit(m);
    return m;
}

TEST(MovementLines, EachKindOfRowGivesItsLinesInOrder) {
    const Movement aBill = bill("IP000100", 100000);
    const Movement pay = payment("IP000200");
    const LineCase cases[] = {
        {"bill",
         aBill,
         {"13050501 100000 FC IP000001 Impuesto Predial |  I [] | P1,P2",
          "41050501 -100000 FC IP000001 Impuesto Predial |  I [         0] | ,"},
         {"13050501 100000 FC FC", "41050501 -100000 FC FC"}},
        {"payment with cash, interest and discount",
         pay,
         {"11050501 103000 FE 0001 EFECTIVO | SC B [] | P1,P2",
          "13050501 -100000 CA IP000001 Pago Impuesto |  I [] | P1,P2",
          "42100501 -5000 IN IP000001 Interés Pago Impuesto |  I [      2000] | I1,I2",
          "53050501 2000 DE IP000001 Pago Impuesto |  I [] | ,"},
         {"11050501 103000 FE FE", "42100501 -5000 IN CA", "53050501 2000 DE CA",
          "13050501 -100000 CA CA"}},
        {"debit note below zero",
         movement(aBill,
                  [](Movement& m) {
                      m.tipo = "ND";
                      m.monto = -30000;
                  }),
         {"13050501 -30000 ND IP000001 Impuesto Predial |  I [] | P1,P2",
          "41050501 30000 FC IP000001 Impuesto Predial |  I [         0] | ,"},
         {"13050501 -30000 ND ND", "41050501 30000 ND ND"}},
        {"payment of zero amount without a form of payment",
         movement(pay,
                  [](Movement& m) {
                      m.monto = 0;
                      m.codigo_ban = "";
                      m.monto_ban = 0;
                  }),
         {"42100501 -5000 IN IP000001 Interés Pago Impuesto |  I [      2000] | I1,I2",
          "53050501 2000 DE IP000001 Pago Impuesto |  I [] | ,"},
         {"42100501 -5000 IN CA", "53050501 2000 DE CA", "13050501 0 CA CA"}},
        {"bill of zero amount",
         movement(aBill, [](Movement& m) { m.monto = 0; }),
         {"41050501 0 FC IP000001 Impuesto Predial |  I [         0] | ,"},
         {"13050501 0 FC FC", "41050501 0 FC FC"}},
        {"interest on an accounting note is not staged",
         movement(aBill, [](Movement& m) { m.interes = 700, m.cod_int = "42100501"; }),
         {"13050501 100000 FC IP000001 Impuesto Predial |  I [] | P1,P2",
          "41050501 -100000 FC IP000001 Impuesto Predial |  I [         0] | ,"},
         {"42100501 -700 IN FC", "13050501 100000 FC FC", "41050501 -100000 FC FC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AccountingLine> lines;
        resendLines(c.row, lines);
        std::vector<std::string> shown;
        for (const auto& l : lines) shown.push_back(show(l));
        EXPECT_EQ(shown, c.staged);
        lines.clear();
        directLines(c.row, lines);
        shown.clear();
        for (const auto& l : lines) {
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.0f", l.monto);
            shown.push_back(l.codigo + " " + amount + " " + l.tipo + " " + l.tipo_oper);
        }
        EXPECT_EQ(shown, c.direct);
    }
    // Every line of the staged kind carries the row's voucher and the fixed kinds; the direct
    // lines carry no budget code.
    std::vector<AccountingLine> lines;
    resendLines(pay, lines);
    directLines(pay, lines);
    for (const auto& l : lines) {
        EXPECT_EQ(l.tipo_comp + l.comproba, "INIP000200");
        EXPECT_EQ(l.fecha_com, Date::fromYmd(2015, 3, 10));
        EXPECT_EQ(l.fec_fac, Date::fromYmd(2015, 3, 10));
        EXPECT_EQ(l.cta_dir + l.codcon + l.origen + l.impr, "A0001IMPREPredialN");
        EXPECT_EQ(l.vence, Date::fromYmd(2015, 4, 30));
    }
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].forma_pre + lines[i].cta_natu + lines[i].hora, "DI09:00:00");
        EXPECT_EQ(lines[i].tipo_oper, "FC");
    }
    for (size_t i = 4; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].cod.empty());
        EXPECT_EQ(lines[i].hora, "");
    }
}

TEST(MovementLines, UnbalancedVouchersAreNamedWithTheirDifference) {
    std::vector<AccountingLine> lines;
    resendLines(bill("IP000100", 100000), lines);
    Movement noIncome = bill("IP000101", 2500.5);
    noIncome.conta_cont = "";
    resendLines(noIncome, lines);
    // A payment voucher of two rows balances as a whole, though neither row does alone.
    Movement a = payment("IP000200"), b = payment("IP000200");
    a.monto_ban = 206000;
    b.codigo_ban = "";
    resendLines(a, lines);
    resendLines(b, lines);
    auto bad = unbalancedVouchers(lines);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].tipo_comp + bad[0].comproba, "NCIP000101");
    EXPECT_DOUBLE_EQ(bad[0].difference, 2500.5);
    EXPECT_NE(unbalancedText(bad, "03").find("\nNC IP000101: diferencia 2,500.50"),
              std::string::npos);
}

class MonthRows : public testing::IntegrationFolder {};

TEST_F(MonthRows, TheMonthOfTheWorkingYearDistinctByCode) {
    auto twin = payment("IP000200");
    twin.neto = 99;  // not one of the 35 fields
    auto otherBudget = bill("IP000100", 5000, "CAS");
    otherBudget.in.prc = "X";  // past the first 21 fields
    auto early = bill("IP000100", 5000, "CAS");
    early.codigo = "13050499";
    addLedger(
        {bill("IP000100", 100000), payment("IP000200"), twin, otherBudget,
         bill("IP000100", 5000, "CAS"), early,
         movement(bill("IP000300", 7), [](Movement& m) { m.emision = Date::fromYmd(2014, 3, 5); }),
         movement(bill("IP000301", 7), [](Movement& m) { m.emision = Date::fromYmd(2015, 2, 28); }),
         movement(bill("IP000302", 7), [](Movement& m) { m.emision = {}; })});
    {
        auto t = Table::open(data() / "IPTRAIDC.DBF");
        t->append(t->getRow(1));
        t->setDeleted(t->recordCount(), true);
    }
    auto t = Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::ReadOnly);
    auto rows = monthMovements(*t, 3, 2015);
    std::vector<std::string> seen;
    for (const auto& m : rows) seen.push_back(m.codigo + " " + m.comproba + " " + m.codcon);
    EXPECT_EQ(seen, (std::vector<std::string>{"13050499 IP000100 CAS", "13050501 IP000100 IMPRE",
                                              "13050501 IP000200 IMPRE", "13050501 IP000100 CAS",
                                              "13050501 IP000100 CAS"}));
    // Over the first 21 fields, in the ledger's order, the two CAS rows are one.
    EXPECT_EQ(monthMovements(*t, 3, 2015, kDirectDistinctFields, false).size(), 4u);
    EXPECT_TRUE(monthMovements(*t, 3, 2016).empty());
    EXPECT_EQ(rows[2].in.prc, "I1");
    EXPECT_EQ(rows[2].detall_ban, "EFECTIVO");
}

// The exchange files: what is written reads back as it was; a line that does not read is named
// by its number and nothing of the file is taken.
TEST_F(MonthRows, ExchangeFilesReadBackAndRefuseWholeFilesWithABadLine) {
    auto ledger = Table::open(data() / "IPTRAIDC.DBF");
    posting::LedgerWriter w(*ledger);
    auto p = payment("IP000200");
    p.detalle = "Pago \"especial\" de José";
    w.append(p);
    w.append(bill("IP000100", -0.0));
    fs::path file = data() / "AB000001";
    suite::writeDelimited(file, ledger->fields(), {ledger->getRow(1), ledger->getRow(2)});
    std::string text = bytes(file);
    EXPECT_NE(text.find(",20150310,"), std::string::npos);
    EXPECT_NE(text.find("\"Pago \"\"especial\"\" de Jos\xe9\""), std::string::npos);
    EXPECT_NE(text.find(",-100000.00,"), std::string::npos);
    Table::copyFiles(programDir / "IPTRAIDC.ORG", data() / "COPIA.DBF");
    auto copy = Table::open(data() / "COPIA.DBF");
    ASSERT_EQ(suite::appendDelimited(*copy, file), 2u);
    EXPECT_EQ(copy->rawRecord(1), ledger->rawRecord(1));
    EXPECT_EQ(copy->rawRecord(2), ledger->rawRecord(2));

    const std::string good = suite::delimitedLine(ledger->fields(), ledger->getRow(1));
    struct Bad {
        std::string line;
        const char* why;
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const Bad bad[] = {
        {good + ",1", "valores"},
        {good.substr(0, good.rfind(',')), "valores"},
        {replaced("20150310", "20150231"), "EMISION"},
        {replaced("-100000.00", "-1O0000.00"), "MONTO"},
        {replaced("\"A0001\"", "A0001"), "APU_DIR"},
        {replaced("\"A0001\"", "\"A0001"), "comilla"},
        {replaced("\"A0001\"", "\"A000100\""), "APU_DIR"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.line);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << good << "\r\n\r\n"
                                                                << b.line << "\r\n";
        auto target = Table::open(data() / "IPTRAIDC.DBF");
        uint32_t before = target->recordCount();
        try {
            suite::appendDelimited(*target, file);
            ADD_FAILURE() << "read";
        } catch (const suite::DelimitedError& e) {
            EXPECT_EQ(e.line(), 3u);
            EXPECT_NE(std::string(e.what()).find(b.why), std::string::npos) << e.what();
        }
        EXPECT_EQ(target->recordCount(), before);
    }
}

}  // namespace
}  // namespace integration
