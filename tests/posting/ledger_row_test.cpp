// Ledger rows: the values each kind of row carries, the constants of every row, the year rule
// of individual billing, the fixed time format, writing and reading back, and balances.

#include <gtest/gtest.h>

#include "posting_support.h"

namespace posting {
namespace {

using xbase::Date;

// Gives each account and each code group its own values, so a row builder that reads the wrong
// member produces a visibly wrong value. The tests call it again for their expected values instead
// of keeping a copy.
ConceptLine line() {
    ConceptLine l;
    l.codcon = "IMPRE";
    // The blanks at both ends matter: the range row must come out as "Impuesto Predial Unificado",
    // which shows the text is trimmed on its way into the row.
    l.actividad = "  Impuesto Predial Unificado  ";
    // For an individual bill the year picks between these two accounts: a 2015 document issued in
    // 2015 takes 130505, a 2014 document issued in 2015 takes 130510. A bill by ranges takes
    // 130505 in both cases.
    l.cxcvac = "130505";
    l.cxcvan = "130510";
    l.ingvac = "410505";
    l.cod = {"C1", "C2", "C3", "C4", "C5", "C6"};
    l.in = {"I1", "I2", "I3", "I4", "I5", "I6"};
    l.an = {"A1", "A2", "A3", "A4", "A5", "A6"};
    l.nocntblzar = true;
    return l;
}

// The values go in by position and several are strings, so a swapped pair would still compile. The
// rows expect IP000010 in numero and IP000020 in comproba.
BillDocument doc(int year, Date emision) {
    return {"A0001", "IP000010", "IP000020", emision, year, "09:05:07"};
}

// The amounts agree with each other: 100000 owed plus 5000 interest less 2000 discount is the
// 103000 of the bank. It is returned by value, so a test may change its own copy, as the balance
// test does with monto.
Settlement settlement() {
    Settlement s;
    s.codigo = "130505";
    s.apu_dir = "A0001";
    s.numero = "IP000010";
    s.comproba = "IP000500";
    s.detalle = "Pago Impuesto";
    s.codcon = "IMPRE";
    s.hora = "10:00:00";
    s.emision = Date::fromYmd(2015, 3, 10);
    s.vence = Date::fromYmd(2015, 2, 28);
    s.fec_fac = Date::fromYmd(2015, 1, 5);
    s.prdopago = 2015;
    s.monto = 100000;
    s.interes = 5000;
    s.de = 2000;
    s.cod_int = "421005";
    s.cod_de = "530505";
    s.codigo_ban = "110505";
    s.monto_ban = 103000;
    s.tipo_ban = "FE";
    return s;
}

// One case: the row a builder returned, then what it must hold. The cases are filled by position
// and nine neighbouring members are strings, so a new member has to be added at the same place in
// every case.
struct Expected {
    const char* kind;
    LedgerRow row;
    std::string tipo, tipo_comp, orden_mov, codigo, conta_cont, numero, comproba, rferen, origen;
    double monto;
    Date emision, vence;
    int prdopago;
};

TEST(LedgerRow, EveryKindCarriesItsValuesAndTheConstants) {
    // Issue and due dates differ on purpose, so a builder that exchanged them would fail.
    Date e15 = Date::fromYmd(2015, 3, 10), v15 = Date::fromYmd(2015, 6, 30);
    // Opening balances are dated the first of January of their tax year, whatever the document
    // says: a 2014 document issued on 2015-03-10 gives 2014-01-01 for both dates.
    Date jan14 = Date::fromYmd(2014, 1, 1);
    std::vector<Expected> cases = {
        {"bill, individual", individualBillRow(line(), doc(2015, e15), "Impuesto", 1000, v15), "FC",
         "NC", "1", "130505", "410505", "IP000010", "IP000020", "", "Predial", 1000, e15, v15,
         2015},
        {"bill, individual, earlier year", individualBillRow(line(), doc(2014, e15), "x", 10, v15),
         "FC", "NC", "1", "130510", "410505", "IP000010", "IP000020", "", "Predial", 10, e15, v15,
         2014},
        {"bill, by ranges", rangeBillRow(line(), doc(2014, e15), 500, v15), "FC", "NC", "1",
         "130505", "410505", "IP000010", "IP000020", "IP000020", "Predial", 500, e15, v15, 2014},
        {"opening balance, import", openingImportRow(line(), doc(2014, e15), 700), "FC", "NC", "1",
         "130505", "410505", "IP000010", "IP000020", "", "Predial", 700, jan14, jan14, 2014},
        {"opening balance, capture",
         openingCaptureRow("130510", "A0001", 2014, "IP000077", 300, "IMPRE", "Impuesto",
                           "08:00:00"),
         "FC", "NC", "1", "130510", "", "IP000077", "IP000077", "IP000077", kCapturedOrigin, 300,
         jan14, jan14, 2014},
        {"voided bill number", voidedNumberRow(" IP000043 ", "IP000044", e15, "08:00:00"), "FC",
         "NC", "1", "", "", "IP000043", "IP000044", "", "Predial", 0, e15, e15, 0},
        {"payment", paymentRow(settlement()), "CA", "IN", "2", "130505", "", "IP000010", "IP000500",
         "IP000500", "Predial", -100000, e15, Date::fromYmd(2015, 2, 28), 2015},
        {"prescription", writeOffRow(settlement(), WriteOff::Prescripcion), "CA", "NC", "2",
         "130505", "", "IP000010", "IP000500", "IP000500", "Predial", -100000, e15,
         Date::fromYmd(2015, 2, 28), 2015},
        {"certificate payment",
         certificatePaymentRow(line(), "A0001", "PZ000003", e15, 15000, "110505", "11:00:00"), "CA",
         "IN", "2", "410505", "", "PZ000003", "PZ000003", "PZ000003", "Predial", -15000, e15, e15,
         2015},
    };
    for (const auto& c : cases) {
        // The checks below do not stop at a failure, so the trace is what tells which kind of row
        // a message belongs to.
        SCOPED_TRACE(c.kind);
        const LedgerRow& r = c.row;
        EXPECT_EQ(r.tipo, c.tipo);
        EXPECT_EQ(r.tipo_comp, c.tipo_comp);
        EXPECT_EQ(r.orden_mov, c.orden_mov);
        EXPECT_EQ(r.codigo, c.codigo);
        EXPECT_EQ(r.conta_cont, c.conta_cont);
        EXPECT_EQ(r.numero, c.numero);
        EXPECT_EQ(r.comproba, c.comproba);
        EXPECT_EQ(r.rferen, c.rferen);
        EXPECT_EQ(r.origen, c.origen);
        // Bills carry the amount as given and settlements carry it negated: a monto of 100000
        // becomes -100000, which lets a plain sum give the balance.
        EXPECT_DOUBLE_EQ(r.monto, c.monto);
        EXPECT_EQ(r.emision, c.emision);
        EXPECT_EQ(r.vence, c.vence);
        EXPECT_EQ(r.prdopago, c.prdopago);
        // Every row the system writes.
        EXPECT_EQ(r.cruzar, "S");
        EXPECT_EQ(r.autm, "S");
        EXPECT_EQ(r.impr, "N");
        EXPECT_EQ(r.tipo_oper, "FC");
        EXPECT_EQ(r.recorre, 1);
        EXPECT_EQ(r.forma_pre, "D");
        EXPECT_EQ(r.cta_natu, "I");
        // The time itself differs from kind to kind, so only the width of hh:mm:ss is common to
        // all of them.
        EXPECT_EQ(r.hora.size(), 8u);
    }
}

TEST(LedgerRow, KindSpecificFields) {
    Date e15 = Date::fromYmd(2015, 3, 10);
    // The year rule: a tax year billed late takes the previous-year codes in both groups.
    LedgerRow late = individualBillRow(line(), doc(2014, e15), "x", 10, e15);
    // For 2014 billed in 2015 the an group is written twice, into cod and into an, while the in
    // group stays as it was.
    EXPECT_EQ(late.cod, line().an);
    EXPECT_EQ(late.an, line().an);
    EXPECT_EQ(late.in, line().in);
    LedgerRow current = individualBillRow(line(), doc(2015, e15), "x", 10, e15);
    EXPECT_EQ(current.cod, line().cod);
    // When the tax year is the year of issue there is no previous-year group at all: an is left
    // empty, not filled with a copy of cod.
    EXPECT_TRUE(current.an.empty());
    EXPECT_DOUBLE_EQ(current.base_imp, 10);
    EXPECT_TRUE(current.nocntblzar);
    // By ranges: the current codes whatever the year, the trimmed line text.
    LedgerRow range = rangeBillRow(line(), doc(2014, e15), 5, e15);
    EXPECT_EQ(range.cod, line().cod);
    EXPECT_TRUE(range.an.empty());
    EXPECT_EQ(range.detalle, "Impuesto Predial Unificado");
    // Voided number: "ANULA", no tax year, no amount.
    LedgerRow voided = voidedNumberRow("IP000043", "IP000044", e15, "08:00:00");
    EXPECT_EQ(voided.apu_dir, "ANULA");
    EXPECT_EQ(voided.codcon, "ANULA");
    EXPECT_EQ(voided.detalle, "Anulación Impuesto Predial");
    EXPECT_DOUBLE_EQ(voided.base_imp, 0);
    // Payments keep the discount positive and copy its account; write-offs are marked.
    LedgerRow pay = paymentRow(settlement());
    EXPECT_DOUBLE_EQ(pay.de, 2000);
    // codigo_org comes from cod_de, the account of the discount, and not from codigo, which is
    // 130505 in this settlement.
    EXPECT_EQ(pay.codigo_org, "530505");
    EXPECT_EQ(pay.fec_fac, Date::fromYmd(2015, 1, 5));
    EXPECT_EQ(writeOffRow(settlement(), WriteOff::Anulacion).detall_ban, "ANULACION");
    EXPECT_EQ(writeOffRow(settlement(), WriteOff::Prescripcion).detall_ban, "PRESCRIPCION");
    LedgerRow cert = certificatePaymentRow(line(), "A0001", "PZ000003", e15, 15000, "110505", "x");
    EXPECT_EQ(cert.detalle, "Pago de Impuesto Predial Unificado");
    EXPECT_EQ(cert.numero_ban, "EFECTIVO");
    EXPECT_EQ(cert.detall_ban, "EFECTIVO");
}

// horaText takes milliseconds since midnight, either as a number or inside a clock reading.
TEST(LedgerRow, TimeHasAFixedFormat) {
    EXPECT_EQ(horaText(0), "00:00:00");
    // The value is 47109999: 47109 whole seconds and 999 milliseconds. The fraction is cut off,
    // not rounded, or the text would end in 10.
    EXPECT_EQ(horaText(((13 * 60 + 5) * 60 + 9) * 1000 + 999), "13:05:09");
    // The last millisecond of the day must stay on that day; rounding up would give 24:00:00.
    EXPECT_EQ(horaText(xbase::expr::ClockReading{Date::fromYmd(2015, 1, 1), 86399999}), "23:59:59");
}

TEST(LedgerRow, BalanceSumsRoundedAmounts) {
    Date e15 = Date::fromYmd(2015, 3, 10);
    LedgerRow bill = rangeBillRow(line(), doc(2015, e15), 100, e15);
    Settlement s = settlement();
    s.monto = 100;
    // A bill of 100 and its payment, which paymentRow turns into -100, cancel out.
    EXPECT_DOUBLE_EQ(balance({bill, paymentRow(s)}), 0);
    // Amounts compared as the ledger stores them: 0.1 + 0.2 is 0.3.
    LedgerRow a = bill, b = bill, c = bill;
    a.monto = 0.1;
    b.monto = 0.2;
    c.monto = -0.3;
    // In binary doubles 0.1 + 0.2 - 0.3 leaves about 5.5e-17. The comparison is exact, so it holds
    // only if balance rounds.
    EXPECT_EQ(balance({a, b, c}), 0.0);
    // The double nearest to 2.675 lies slightly below it, so rounding the raw value would give
    // 2.67. roundTo must still give the decimal result.
    EXPECT_DOUBLE_EQ(roundTo(2.675, 2), 2.68);
}

class LedgerTable : public testing::PostingFolder {};

TEST_F(LedgerTable, RowsWriteAndReadBackWithEveryField) {
    Date e15 = Date::fromYmd(2015, 3, 10);
    // Three rows that differ where storage could lose something: both code groups filled, a
    // negative amount with interest, and a row without a tax year.
    std::vector<LedgerRow> rows = {
        individualBillRow(line(), doc(2014, e15), "Impuesto", 1234.5, e15),
        writeOffRow(settlement(), WriteOff::Prescripcion),
        voidedNumberRow("IP000043", "IP000044", e15, "08:00:00")};
    {
        // The block closes the table before it is opened again below, so the values come back from
        // the file and not from the writer's open table. The writer is declared after the table
        // and so goes first.
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        LedgerWriter w(*t);
        for (const auto& r : rows) w.append(r);
    }
    auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
    // Record numbers start at 1 and follow the order of appending, so record 2 is the write-off.
    LedgerRow back = LedgerRow::read(*t, 1);
    EXPECT_EQ(back.an, line().an);
    EXPECT_EQ(back.cod, line().an);
    EXPECT_DOUBLE_EQ(back.monto, 1234.5);
    EXPECT_TRUE(back.nocntblzar);
    EXPECT_EQ(back.hora, "09:05:07");
    LedgerRow wo = LedgerRow::read(*t, 2);
    EXPECT_EQ(wo.detall_ban, "PRESCRIPCION");
    EXPECT_DOUBLE_EQ(wo.interes, 5000);
    // An independent reader sees the same: dates, signs, the voided row's empty tax year.
    auto dump = testing::dbfRows(
        data() / "IPTRAIDC.DBF",
        {"TIPO", "TIPO_COMP", "MONTO", "EMISION", "PRDOPAGO", "HORA", "RECORRE", "APU_DIR"});
    // This one has to stop the test, because the lines after it index the vector.
    ASSERT_EQ(dump.size(), 3u);
    EXPECT_EQ(dump[0],
              "TIPO=FC|TIPO_COMP=NC|MONTO=1234.5|EMISION=2015-03-10|PRDOPAGO=2014|"
              "HORA=09:05:07|RECORRE=1|APU_DIR=A0001");
    EXPECT_EQ(dump[1],
              "TIPO=CA|TIPO_COMP=NC|MONTO=-100000.0|EMISION=2015-03-10|PRDOPAGO=2015|"
              "HORA=10:00:00|RECORRE=1|APU_DIR=A0001");
    EXPECT_EQ(dump[2],
              "TIPO=FC|TIPO_COMP=NC|MONTO=0.0|EMISION=2015-03-10|PRDOPAGO=0|"
              "HORA=08:00:00|RECORRE=1|APU_DIR=ANULA");
}

TEST_F(LedgerTable, AnOlderLedgerWithoutTheBudgetGroupsTakesTheRest) {
    auto path = data() / "OLDLEDG.DBF";
    {
        auto full = xbase::Table::open(data() / "IPTRAIDC.DBF");
        xbase::FieldList fields;
        // rfind with position 0 tests for a prefix only. Fields that start with IN_ or AN_ are
        // dropped and the others keep their order and definition.
        for (const auto& f : full->fields())
            if (f.name.rfind("IN_", 0) != 0 && f.name.rfind("AN_", 0) != 0) fields.push_back(f);
        xbase::Table::create(path, fields);
    }
    auto t = xbase::Table::open(path);
    // A 2014 bill issued in 2015 is chosen because its row does have an an group, so the writer
    // really meets values with no field to go to.
    LedgerWriter(*t).append(individualBillRow(line(), doc(2014, Date::fromYmd(2015, 1, 2)), "x", 5,
                                              Date::fromYmd(2015, 1, 2)));
    LedgerRow back = LedgerRow::read(*t, 1);
    // The previous-year account proves the late-billing rule ran; an is empty only because the
    // table has nowhere to keep it.
    EXPECT_EQ(back.codigo, "130510");
    EXPECT_TRUE(back.an.empty());
}

}  // namespace
}  // namespace posting
