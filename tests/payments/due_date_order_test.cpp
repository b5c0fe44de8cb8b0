// The debt in the order of due dates, as the general receipt runs it: payments netted against
// bills only, the interest already paid taken row by row, each tax year closed once, the
// concepts charged at payment for every property that owes, and a year of several due dates
// liquidated once.

#include <gtest/gtest.h>

#include "payments_support.h"

namespace payments::testing {
namespace {

using S = DebtSettings;

S dueDateOrder() {
    S s;
    s.chargeOrder = S::ChargeOrder::DueDate;
    s.grouping = S::Grouping::DueDateRows;
    s.priorityCheck = false;
    return s;
}

double column(const Debt& d, int ano, const std::string& code) {
    double sum = 0;
    for (const auto& r : d.conceptRows)
        if (r.ano == ano) sum += r.amounts[size_t(d.column(code))];
    return sum;
}

class DueDateOrder : public DebtFolder {};

// A payment without a bill number nets against the first charge of its concept and due date:
// a debit note may take it, unless only bills may.
TEST_F(DueDateOrder, PaymentsNetAgainstBillsOnly) {
    add({"ND", "IP000000", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 50});
    bill("IP000001", 2014, D(2014, 3, 31), 100);
    add({"CA", "", "IMPRE", 2014, D(2014, 2, 1), D(2014, 3, 31), -50, {}, "IN"});
    close();
    S s = dueDateOrder();
    EXPECT_EQ(run(s).years.at(0).vlrliq, 100);
    s.netting = S::Netting::BillOnly;
    EXPECT_EQ(run(s).years.at(0).vlrliq, 50);
}

// A payment's interest row by row: its own payment date counts the months and nothing is
// deducted; no priority table is needed.
TEST_F(DueDateOrder, InterestAlreadyPaidRowByRow) {
    intean("2014", 2, "IMPRE");
    bill("IP000001", 2014, D(2014, 3, 31), 100);
    pay("", 2014, D(2014, 3, 31), 40, D(2014, 8, 10), "IMPRE", 5);
    close();
    S s = dueDateOrder();
    // By priority: months from the due date's latest emission (August), less the 5 paid.
    EXPECT_EQ(run(s).years.at(0).interes, 8);
    s.interestPaid = S::InterestPaid::RowByRow;
    Debt d = run(s);
    EXPECT_EQ(d.years.at(0).interes, 13);  // 60 × 2 % × 11 months
    ASSERT_EQ(d.losintereses1.size(), 1u);
    EXPECT_EQ(d.losintereses1[0].countFrom, D(2014, 8, 10));
    EXPECT_EQ(d.losintereses1[0].interes, 0);
    EXPECT_EQ(d.losintereses1[0].monto, -40);
    // Without the priority table the first rule finds no entry; row by row does not need one.
    xbase::Table::removeFiles(data() / "IPPRRIDA.DBF");
    xbase::Table::copyFiles(programDir / "IPPRRIDA.ORG", data() / "IPPRRIDA.DBF");
    EXPECT_EQ(run(s).years.at(0).interes, 13);
    s.interestPaid = S::InterestPaid::ByPriority;
    EXPECT_EQ(run(s).years.at(0).interes, 18);
}

// 2014's March and September charges with a 2013 balance due in June between them: closed once,
// the year keeps the interest of both its charges.
TEST_F(DueDateOrder, ASplitYearIsClosedOnce) {
    intean("2014", 2, "IMPRE");
    intean("2013", 2, "IMPRE");
    bill("IP000001", 2014, D(2014, 3, 31), 100);
    bill("IP000002", 2014, D(2014, 9, 30), 100);
    bill("IP000003", 2013, D(2014, 6, 30), 100);
    close();
    S s = dueDateOrder();
    auto interest = [&](const Debt& d, int year) { return d.year(year)->interes; };
    Debt split = run(s);
    EXPECT_EQ(interest(split, 2014), 30);  // March's 30; September's 18 went to its own row
    EXPECT_EQ(interest(split, 2013), 24);
    s.closeYearOnce = true;
    Debt once = run(s);
    EXPECT_EQ(interest(once, 2014), 30 + 18);
    EXPECT_EQ(interest(once, 2013), 24);
    EXPECT_EQ(once.years.size(), 3u);
    EXPECT_EQ(once.conceptRows.size(), 3u);
    // Concept rows in order of due date.
    EXPECT_EQ(once.conceptRows[1].ano, 2013);
}

// The concepts charged at payment run for every property that owes when asked, whatever the
// rate tables say; a year of several due dates gets them once.
TEST_F(DueDateOrder, ConceptsChargedAtPaymentOnceAYear) {
    setRates("CAS", {{"2010", "2020", 0, 500}});
    setRates("CORPO", {{"2010", "2020", 0, 0}});
    setRates("BOMBE", {{"2010", "2020", 0, 0}});
    setRates("IMPRE", {{"2010", "2020", 0, 120}});
    for (const auto& [due, n] :
         std::vector<std::pair<Date, const char*>>{{D(2015, 3, 31), "IP000001"},
                                                   {D(2015, 6, 30), "IP000002"},
                                                   {D(2015, 9, 30), "IP000003"}})
        bill(n, 2015, due, 100);
    addAvaluo("A0001", 2015, 1000000);
    close();
    S s = dueDateOrder();
    Debt onFlag = run(s);  // no rate row: the flag stays down
    EXPECT_FALSE(onFlag.otrosconceptos);
    EXPECT_EQ(column(onFlag, 2015, "CAS"), 0);
    s.atPaymentRun = S::AtPaymentRun::EveryOwing;
    Debt d = run(s);
    EXPECT_EQ(column(d, 2015, "CAS"), 500);
    // The current year re-liquidated at 120 with nothing paid, once for the year.
    EXPECT_EQ(column(d, 2015, "IMPRE"), 120);
    double neto = 0, vlrliq = 0;
    for (const auto& y : d.years) {
        neto += y.neto;
        vlrliq += y.vlrliq;
    }
    EXPECT_EQ(vlrliq, 300);
    EXPECT_EQ(neto, 300 + 500);
}

}  // namespace
}  // namespace payments::testing
