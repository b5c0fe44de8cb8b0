// The posting of a payment: the ledger rows under the voucher fixed at posting time, the staged
// lines (cash, bank, receivable, interest, discount, budget) summing to zero, the counter moved
// past the voucher, the refusals that write nothing, and "Cancelar".
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "payments/payment_posting.h"
#include "payments_support.h"
#include "posting/numbering.h"
#include "receipts/general_receipt.h"
#include "receipts/official_liquidation.h"
#include "templates/table_access.h"

namespace payments::testing {
namespace {

namespace fs = std::filesystem;

using posting::LedgerRow;

class PaymentPosting : public DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        suite::openMonth(programDir, data(), "06", suite::Flavour::Win);
        setConsec("2015", "IP000001", "IP000001");
        setNumin("IP000057");
        set("KVINTPRE", {{"conta_part", Value("4105")},
                         {"conta_co2", Value("PRE-IN2")},
                         {"conta_co3", Value("PRE-IN3")}});
        close();
        // The transfer fails: what was staged stays there to be read.
        installFailingTransfer();
        req.account = "A0001";
        req.voucher = "IP000057";
        req.paymentDate = req.lafecha = D(2015, 6, 15);
        req.stamp = ledgerStamp(program, "A0001");
        rows.built = true;
        rows.rows.push_back(example());
    }
    void TearDown() override {
        close();
        expectBooksHold();
        DebtFolder::TearDown();
    }
    void installFailingTransfer() {
        fs::path p = programDir / "MELSAK.EXE";
        FILE* f = std::fopen(p.c_str(), "w");
        std::fputs("#!/bin/sh\nexit 1\n", f);
        std::fclose(f);
        fs::permissions(p, fs::perms::owner_all);
    }
    void setNumin(const std::string& v) {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        t->put(1, t->fieldIndex("numin"), Value(v));
    }
    std::string numin() {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        return templates::trimmed(t->get(1, t->fieldIndex("numin")).str());
    }
    static LedgerRow example() {
        posting::Settlement s;
        s.codigo = "1305IMPRE";
        s.apu_dir = "A0001";
        s.numero = "IP000010";
        s.comproba = "IP000057";
        s.detalle = "Pago IMPUESTO";
        s.codcon = "IMPRE";
        s.emision = D(2015, 6, 15);
        s.prdopago = 2014;
        s.monto = 100000;
        s.interes = 5000;
        s.de = 2000;
        s.cod_int = "4105";
        s.cod_de = "5305";
        s.cod.prc = "PRC1";
        s.cod.prd = "PRD1";
        s.codigo_ban = "110505";
        s.tipo_ban = "FE";
        s.numero_ban = "EFECTIVO";
        s.detall_ban = "EFECTIVO";
        s.monto_ban = 103000;
        s.neto = 103000;
        return posting::paymentRow(s);
    }
    // "CODIGO=..|MONTO=.." of a staging table, in stored order.
    std::vector<std::string> lines(const std::string& table,
                                   std::vector<std::string> fields = {"CODIGO", "MONTO"}) {
        return testsupport::dbfRows(data() / (table + ".DBF"), fields);
    }
    double sum(const std::string& table) {
        double s = 0;
        auto t = xbase::Table::open(data() / (table + ".DBF"));
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r)) s += t->get(r, t->fieldIndex("monto")).num();
        return s;
    }
    // Nothing of a payment was written.
    void expectNothingPosted() {
        EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        EXPECT_EQ(visible("IPTRAPRE.DBF"), 0u);
        EXPECT_EQ(numin(), "IP000057");
    }

    // What every posting keeps, whatever it did: each voucher's lines sum to zero, every stored
    // voucher lies below the counter, and no voucher's lines are both staged and booked.
    void expectBooksHold() {
        EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
        const std::string counter = numin();
        std::set<std::string> stored;
        for (const auto& r : lines("IPTRAIDC", {"TIPO_COMP", "COMPROBA"}))
            if (r.rfind("TIPO_COMP=IN|", 0) == 0) stored.insert(r.substr(r.find("COMPROBA=") + 9));
        for (const auto& v : stored) EXPECT_LT(v, counter);
        if (fs::exists(data() / "TRACON06.DBF")) {
            std::set<std::string> booked;
            for (const auto& r : lines("TRACON06", {"COMPROBA"})) booked.insert(r);
            for (const auto& r : lines("IPTRACON", {"COMPROBA"}))
                EXPECT_EQ(booked.count(r), 0u) << r;
        }
    }

  public:
    PaymentRequest req;
    PaymentRows rows;
};

TEST_F(PaymentPosting, StagesBalancedLinesAndMovesTheCounter) {
    auto r = postPayment(program, req, rows);
    ASSERT_EQ(r.outcome, PostOutcome::Posted);
    EXPECT_EQ(r.voucher, "IP000057");
    EXPECT_EQ(lines("IPTRACON", {"CODIGO", "MONTO", "TIPO", "NRO_OPER"}),
              (std::vector<std::string>{"CODIGO=110505|MONTO=103000|TIPO=FE|NRO_OPER=",
                                        "CODIGO=1305IMPRE|MONTO=-100000|TIPO=CA|NRO_OPER=",
                                        "CODIGO=4105|MONTO=-5000|TIPO=IN|NRO_OPER=      2000",
                                        "CODIGO=5305|MONTO=2000|TIPO=DE|NRO_OPER="}));
    EXPECT_DOUBLE_EQ(sum("IPTRACON"), 0);
    EXPECT_EQ(lines("IPTRABAN", {"CODIGO", "MONTO", "DIA", "MES", "ANO"}),
              (std::vector<std::string>{"CODIGO=110505|MONTO=103000|DIA=15|MES=06|ANO=2015"}));
    EXPECT_EQ(lines("IPTRAPRE"), (std::vector<std::string>{
                                     "CODIGO=PRD1|MONTO=98000", "CODIGO=PRC1|MONTO=-98000",
                                     "CODIGO=PRE-IN2|MONTO=5000", "CODIGO=PRE-IN3|MONTO=-5000"}));
    EXPECT_EQ(lines("IPTRAIDC", {"COMPROBA", "RFEREN", "TIPO_COMP", "EMISION"}),
              (std::vector<std::string>{
                  "COMPROBA=IP000057|RFEREN=IP000057|TIPO_COMP=IN|EMISION=2015-06-15"}));
    EXPECT_EQ(visible("IPDIR.DBF"), 1u);
    EXPECT_EQ(numin(), "IP000058");
}

TEST_F(PaymentPosting, PrescriptionInterestOnlyAndTwoForms) {
    // A prescription: "NC", no cash, interest or budget line; the write-off debits its account.
    {
        LedgerRow w = rows.rows[0];
        w.codigo_ban.clear();
        w.monto_ban = 0;
        w.de = 100000;
        w.cod_de = "PRESC";
        w.detall_ban = "PRESCRIPCION";
        req.mode = PaymentMode::Prescription;
        PaymentRows p{true, {}, {w}, {}};
        ASSERT_EQ(postPayment(program, req, p).outcome, PostOutcome::Posted);
        EXPECT_EQ(lines("IPTRACON", {"CODIGO", "MONTO", "TIPO_COMP"}),
                  (std::vector<std::string>{"CODIGO=1305IMPRE|MONTO=-100000|TIPO_COMP=NC",
                                            "CODIGO=PRESC|MONTO=100000|TIPO_COMP=NC"}));
        EXPECT_EQ(visible("IPTRAPRE.DBF"), 0u);
    }
    for (auto t : {"IPTRACON", "IPTRABAN", "IPTRAPRE", "IPDIR"})
        xbase::Table::open(data() / (std::string(t) + ".DBF"), xbase::OpenMode::Exclusive)->zap();
    req.mode = PaymentMode::Payment;
    req.stamp = ledgerStamp(program, "A0001");
    // Interest only, paid with two forms: the second form staged on the row's values.
    LedgerRow i = rows.rows[0];
    i.monto = 0;
    i.de = 0;
    i.monto_ban = 3000;
    PaymentRows p{true, {}, {i}, {{"111005", "CH", 2000, "123", "CHEQUE"}}};
    ASSERT_EQ(postPayment(program, req, p).outcome, PostOutcome::Posted);
    EXPECT_EQ(lines("IPTRACON"),
              (std::vector<std::string>{"CODIGO=110505|MONTO=3000", "CODIGO=4105|MONTO=-5000",
                                        "CODIGO=111005|MONTO=2000"}));
    EXPECT_EQ(visible("IPTRABAN.DBF"), 2u);
}

TEST_F(PaymentPosting, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(PaymentPosting&)> change;
        PostOutcome outcome;
        std::string message;
    };
    std::vector<Case> cases = {
        {"the ledger moved after the liquidation", [](PaymentPosting& f) { f.req.stamp.rows += 1; },
         PostOutcome::Stale, kStaleText},
        {"an unbalanced voucher", [](PaymentPosting& f) { f.rows.rows[0].monto_ban = 102999; },
         PostOutcome::Refused,
         "El comprobante IN IP000057 no está balanceado: sus líneas de IPTRACON suman -1.00 y "
         "deben sumar cero. No se registró nada del movimiento."},
        {"the voucher has no next number", [](PaymentPosting& f) { f.req.voucher = "IP999999"; },
         PostOutcome::Refused, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentPosting& f = *this;
        PaymentRequest keepReq = req;
        PaymentRows keepRows = rows;
        c.change(f);
        ui.clear();
        EXPECT_EQ(postPayment(program, req, rows).outcome, c.outcome);
        ASSERT_FALSE(ui.messages().empty());
        if (!c.message.empty()) {
            EXPECT_EQ(ui.messages().back().text, c.message);
        }
        expectNothingPosted();
        EXPECT_EQ(visible("IPDIR.DBF"), 0u);
        req = keepReq;
        rows = keepRows;
    }
    // The caller's own check comes before any write.
    PostingCaller caller{[] { return false; }, {}, {}};
    EXPECT_EQ(postPayment(program, req, rows, caller).outcome, PostOutcome::Refused);
    expectNothingPosted();
}

TEST_F(PaymentPosting, ClosedMonthKeepsThePayerRow) {
    req.lafecha = D(2015, 7, 1);
    ui.clear();
    bool reset = false;
    PostingCaller caller{{}, {}, [&] { reset = true; }};
    EXPECT_EQ(postPayment(program, req, rows, caller).outcome, PostOutcome::MonthClosed);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Mes 07 inexistente o no está en línea.");
    expectNothingPosted();
    EXPECT_EQ(visible("IPDIR.DBF"), 1u);
    EXPECT_FALSE(reset);
}

TEST_F(PaymentPosting, AnotherWorkstationTookTheVoucherShown) {
    setNumin("IP000060");
    ui.clear();
    bool reset = false;
    PostingCaller caller{{}, {}, [&] { reset = true; }};
    auto r = postPayment(program, req, rows, caller);
    ASSERT_EQ(r.outcome, PostOutcome::Posted);
    EXPECT_EQ(r.voucher, "IP000060");
    EXPECT_EQ(ui.messages().back().text, "El comprobante quedó registrado con el número IP000060");
    EXPECT_EQ(numin(), "IP000061");
    EXPECT_TRUE(reset);
    // No interest budget mapping: the notice comes after the hand-over, once per account.
    auto t = xbase::Table::open(data() / "KVINTPRE.DBF", xbase::OpenMode::Exclusive);
    t->zap();
    t.reset();
    req.stamp = ledgerStamp(program, "A0001");
    ui.clear();
    ASSERT_EQ(postPayment(program, req, rows).outcome, PostOutcome::Posted);
    auto m = ui.messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[m.size() - 2].text.rfind("No existe tabla de integración para la cuenta de "
                                         "interés 4105",
                                         0),
              0u);
}

// A year of two bills paid in full through the posting: the screen, the general receipt and the
// official liquidation then find nothing owing.
TEST_F(PaymentPosting, PaidInFullOwesNothingToAnyCaller) {
    intean("2014", 2, "IMPRE");
    bill("IP000010", 2014, D(2014, 3, 31), 100);
    bill("IP000020", 2014, D(2014, 6, 30), 50);
    close();
    Debt before = run();
    ASSERT_EQ(before.years.size(), 1u);
    const YearRow& y = before.years[0];
    ASSERT_GT(y.interes, 0);
    PaymentRequest p;
    p.account = "A0001";
    p.voucher = "IP000057";
    p.paymentDate = p.lafecha = D(2015, 6, 15);
    p.stamp = before.stamp;
    p.marked = {{y.fila, 2014}};
    p.vectors = before.vectors;
    p.received = p.shown = y.neto;
    p.forms = {{"110505", "FE", y.neto, "EFECTIVO", "EFECTIVO"}};
    PaymentRows built = buildPaymentRows(p, readRowSources(program, p));
    ASSERT_TRUE(built.built) << built.stop.text;
    ASSERT_EQ(postPayment(program, p, built).outcome, PostOutcome::Posted);
    EXPECT_DOUBLE_EQ(sum("IPTRACON"), 0);

    struct Caller {
        const char* name;
        DebtSettings settings;
    };
    for (const auto& c :
         {Caller{"payments screen", DebtSettings{}},
          Caller{"general receipt", receipts::receiptSettings(program, {})},
          Caller{"official liquidation", receipts::officialSettings(program, D(2015, 6, 15))}}) {
        SCOPED_TRACE(c.name);
        Debt after = run(c.settings);
        EXPECT_TRUE(after.years.empty());
        EXPECT_DOUBLE_EQ(after.total(), 0);
    }
}

// Without a suite program in the program folder the payment is posted all the same: the lines
// are emptied as after a transfer and the cashier is told that nothing reached the accounting.
TEST_F(PaymentPosting, NoSuiteProgramStillPostsAndSaysSo) {
    fs::remove(programDir / "MELSAK.EXE");
    fs::remove(programDir / "KL.EXE");
    ui.clear();
    ASSERT_EQ(postPayment(program, req, rows).outcome, PostOutcome::Posted);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 1u);
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
    EXPECT_EQ(numin(), "IP000058");
    auto m = ui.messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0].text, "Movimiento Integrado satisfactoriamente");
    EXPECT_EQ(m[1].text.rfind("No se encontró el programa de contabilidad", 0), 0u) << m[1].text;
}

TEST_F(PaymentPosting, CancelFreesTheShownVoucher) {
    xbase::Table::copyFiles(programDir / "IPCONSE.ORG", data() / "IPCONSE.DBF");
    set("IPCONSE", {{"numerocon", Value("IP000057")}, {"estado", Value("I")}});
    close();
    releaseShownVoucher(program, "IP000057");
    EXPECT_EQ(lines("IPCONSE", {"NUMEROCON", "ESTADO"}),
              (std::vector<std::string>{"NUMEROCON=IP000057|ESTADO=E"}));
}

}  // namespace
}  // namespace payments::testing
