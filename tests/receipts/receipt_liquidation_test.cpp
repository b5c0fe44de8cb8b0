// The general receipt's liquidation: the debt engine with the receipt's settings, over small
// ledgers, read back as receipt rows.

#include <gtest/gtest.h>

#include "payments/payments_support.h"
#include "receipts/general_receipt.h"

namespace receipts {
namespace {

using payments::testing::D;
using xbase::Value;

class ReceiptLiquidation : public payments::testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        for (const char* c : {"CAS", "CORPO", "BOMBE", "IMPRE"}) setRates(c, {});
    }
    // The property's receipt rows as of `asOf`; empty when it owes nothing.
    std::vector<YearReceipt> receipt(xbase::Date asOf = D(2015, 6, 15)) {
        close();
        const ReceiptLiquidator liquidate = receiptLiquidator(program, asOf);
        PropertyRow p;
        p.cuentapre = "A0001";
        p.recno = property;
        Facturecibo f;
        f.concepts = {"IMPRE", "CAS", "BOMBE", "CORPO"};
        if (auto debt = liquidate(p)) foldLiquidation(*debt, "A0001", {}, f);
        rows = f;
        return f.rows;
    }
    void surcharge(double sobta, double fechaliq) {
        auto p = program.parameters();
        p.sobta = sobta;
        p.fechaliq = fechaliq;
        program.setParameters(p);
    }
    Facturecibo rows;
};

TEST_F(ReceiptLiquidation, WhatOwesAndWhatDoesNot) {
    // Only CORPO: nothing owed, whatever the data folder is called.
    bill("IP000001", 2014, D(2014, 3, 31), 300, "CORPO");
    EXPECT_TRUE(receipt().empty());

    // A payment booked to another receivable account still reduces its bill.
    add({"FC", "IP000002", "IMPRE", 2013, D(2013, 1, 1), D(2013, 3, 31), 100});
    set("IPTRAIDC", {{"apu_dir", Value("A0001")},
                     {"tipo", Value("CA")},
                     {"numero", Value("IP000002")},
                     {"codcon", Value("IMPRE")},
                     {"prdopago", Value(2013)},
                     {"emision", Value(D(2013, 5, 1))},
                     {"vence", Value(D(2013, 3, 31))},
                     {"monto", Value(-40.0)},
                     {"tipo_comp", Value("IN")},
                     {"codigo", Value("13050502")}});
    // Two tax years sharing one due date: two rows.
    bill("IP000003", 2014, D(2014, 3, 31), 70);
    bill("IP000004", 2012, D(2014, 3, 31), 20);
    auto r = receipt();
    ASSERT_EQ(r.size(), 3u);
    std::vector<std::pair<int, double>> years;
    for (const auto& y : r) years.push_back({y.ano, y.vlrliq});
    EXPECT_EQ(years, (std::vector<std::pair<int, double>>{{2012, 20}, {2013, 60}, {2014, 70}}));
    EXPECT_EQ(rows.amount(r[2], "CORPO"), 0);
    // The extra interest columns nothing fills.
    for (const auto& y : r) EXPECT_EQ(y.inimpre3 + y.incon3 + y.inimpre4 + y.incon4, 0);
}

// Payments in the ledger and an empty priority table: liquidated, nothing said.
TEST_F(ReceiptLiquidation, AnEmptyPriorityTableIsNotRead) {
    close();
    xbase::Table::removeFiles(data() / "IPPRRIDA.DBF");
    xbase::Table::copyFiles(programDir / "IPPRRIDA.ORG", data() / "IPPRRIDA.DBF");
    bill("IP000001", 2014, D(2014, 3, 31), 100);
    pay("", 2014, D(2014, 3, 31), 30, D(2014, 4, 2));  // a group of its own: netted
    auto r = receipt();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].vlrliq, 70);
    EXPECT_TRUE(ui.messages().empty());
}

// The environmental surcharge reaches the interest base only: 2 % a month from 31/03/2010 to
// 15/06/2015 is 63 months, on 100,000 plus 10,000,000 × 0.0015.
TEST_F(ReceiptLiquidation, TheSurchargeOnTheInterestBase) {
    intean("2010", 2, "IMPRE");
    intean("1999", 2, "IMPRE");
    addAvaluo("A0001", 2010, 10000000);
    addAvaluo("A0001", 1999, 10000000);
    add({"FC", "IP000001", "IMPRE", 2010, D(2010, 3, 31), D(2010, 3, 31), 100000});
    struct Case {
        double sobta;
        double interes2010;
    };
    for (const Case& c : {Case{2, 144900}, Case{1, 126000}}) {
        surcharge(c.sobta, 1);
        auto r = receipt();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].interes, c.interes2010) << c.sobta;
        EXPECT_EQ(r[0].vlrliq, 100000);
        EXPECT_EQ(r[0].neto, 100000 + c.interes2010);
    }
    // Before 2000 nothing is added: 195 months on 100,000.
    add({"FC", "IP000002", "IMPRE", 1999, D(1999, 3, 31), D(1999, 3, 31), 100000});
    surcharge(2, 1);
    auto r = receipt();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].ano, 1999);
    EXPECT_EQ(r[0].interes, 390000);
    EXPECT_EQ(r[1].interes, 144900);
}

// Three instalments, all past due: the year's interest once, in one receipt row.
TEST_F(ReceiptLiquidation, InstalmentsOfAYearAreOneRow) {
    intean("2014", 2, "IMPRE,CAS");
    bill("IP000001", 2014, D(2014, 3, 31), 100);
    bill("IP000002", 2014, D(2014, 6, 30), 100);
    bill("IP000003", 2014, D(2014, 9, 30), 100);
    auto r = receipt();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].vlrliq, 300);
    EXPECT_EQ(rows.amount(r[0], "IMPRE"), 300);
    EXPECT_EQ(r[0].interes, 30 + 24 + 18);
    EXPECT_EQ(r[0].neto, 300 + 72);
    EXPECT_EQ(r[0].vence, D(2014, 3, 31));

    // A CAS charged at payment with its interest enters the year's net once.
    setRates("CAS", {{"2010", "2020", 0, 500}});
    addAvaluo("A0001", 2014, 1000000);
    r = receipt();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(rows.amount(r[0], "CAS"), 500);
    EXPECT_EQ(r[0].interes, 72 + 150);  // CAS: 500 × 2 % × 15 months from the year's first due date
    EXPECT_EQ(r[0].neto, 300 + 72 + 150 + 500);
}

}  // namespace
}  // namespace receipts
