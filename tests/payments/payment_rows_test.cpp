// The payment rows: the money received applied to interest, then capital, in priority order;
// discounts, the special discount, write-offs, forms of payment, and the rows' sums.
#include <gtest/gtest.h>

#include "payments/payment_rows.h"

namespace payments {
namespace {

using xbase::Date;

ConceptEntry entry(const std::string& codcon, double monto, double interes = 0,
                   double descuento = 0, const std::string& numero = "IP000010") {
    ConceptEntry e;
    e.codcon = codcon;
    e.cuenta = "1305" + codcon;
    e.cuentaInteres = "4105" + codcon;
    e.cuentaDescuento = "5305" + codcon;
    e.monto = monto;
    e.interes = interes;
    e.descuento = descuento;
    e.numero = numero;
    e.detalle = "Cobro " + codcon;
    e.base = monto;
    e.emision = Date::fromYmd(2014, 1, 1);
    e.vence = Date::fromYmd(2014, 3, 31);
    e.codes.prc = "PRC" + codcon;
    e.codes.prd = "PRD" + codcon;
    return e;
}

struct Case {
    std::vector<ConceptEntry> entries;
    double received = 0, shown = 0, special = 0;
    PaymentMode mode = PaymentMode::Payment;
};

struct Fixture {
    PaymentRequest req;
    RowSources src;
    explicit Fixture(const Case& c, int year = 2014) {
        YearVector v;
        v.fila = 1;
        v.year = year;
        v.entries = c.entries;
        req.vectors.push_back(v);
        req.marked.push_back({1, year});
        req.mode = c.mode;
        req.received = c.received;
        req.shown = c.shown;
        req.sumacum = c.received;
        req.specialDiscount = c.special;
        req.specialGiven = c.special != 0;
        req.account = "A0001";
        req.voucher = "IP000057";
        req.paymentDate = Date::fromYmd(2015, 6, 15);
        req.forms.push_back({"110505", "FE", c.received, "EFECTIVO", "EFECTIVO"});
        src.priorities = {"IMPRE", "CAS", "RECOF"};
        for (std::string c : {"IMPRE", "CAS", "RECOF", "SOBTA"}) {
            liquidation::ConceptLine l;
            l.codcon = c;
            l.ingvac = "4101" + c;
            l.actividad = "Linea " + c;
            l.cod.prc = "LC" + c;
            l.cod.prd = "LD" + c;
            l.in.prc = "IC" + c;
            src.lines.push_back(l);
        }
        src.parameterRow = true;
        src.prescriptionAccount = "PRESC";
        src.annulmentAccount = "ANULA";
        src.periodo = 2015;
        src.hora = "10:00:00";
    }
    PaymentRows build() const { return buildPaymentRows(req, src); }
};

const posting::LedgerRow* rowOf(const PaymentRows& p, const std::string& codcon) {
    for (const auto& r : p.rows)
        if (r.codcon == codcon) return &r;
    return nullptr;
}

TEST(PaymentRows, AppliesTheMoneyAsTheRulesSay) {
    struct Expect {
        std::string codcon;
        double monto, interes, de, neto;
    };
    struct Row {
        const char* name;
        Case c;
        std::vector<Expect> rows;  // exactly these, in this order
    };
    std::vector<Row> table = {
        {"partial: interest first, then capital in priority order",
         {{entry("IMPRE", 1000, 300), entry("CAS", 200, 60)}, 1400, 1560},
         {{"IMPRE", -1000, 300, 0, 1300}, {"CAS", -40, 60, 0, 100}}},
        {"money runs out in the interest step",
         {{entry("IMPRE", 1000, 300), entry("CAS", 200, 60)}, 250, 1560},
         {{"IMPRE", 0, 250, 0, 250}}},
        {"full payment with a prompt-payment discount",
         {{entry("IMPRE", 1000, 0, -100)}, 900, 900},
         {{"IMPRE", -1000, 0, 100, 900}}},
        {"a partial payment carries no discount",
         {{entry("IMPRE", 1000, 0, -100)}, 500, 900},
         {{"IMPRE", -500, 0, 0, 500}}},
        {"special discount over the entry's own",
         {{entry("IMPRE", 1000, 0, -100)}, 400, 400, -500},
         {{"IMPRE", -1000, 0, 600, 400}}},
        {"special discount carried to the next entry",
         {{entry("IMPRE", 300), entry("CAS", 700)}, 600, 600, -400},
         {{"IMPRE", -300, 0, 300, 0}, {"CAS", -700, 0, 100, 600}}},
        {"the last concept's discount taken with the money left",
         {{entry("IMPRE", 1000, 0, -100), entry("CAS", 200, 0, -20)}, 1080, 1080},
         {{"IMPRE", -1000, 0, 100, 900}, {"CAS", -200, 0, 20, 180}}},
        {"partial payment with interest and a discount",
         {{entry("IMPRE", 1000, 300, -100)}, 800, 1200},
         {{"IMPRE", -500, 300, 0, 800}}},
        {"interest and discount in whole pesos",
         {{entry("IMPRE", 1000, 5000.40, -99.6)}, 5900, 5900},
         {{"IMPRE", -1000, 5000, 100, 5900}}},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        Fixture f(t.c);
        PaymentRows p = f.build();
        ASSERT_TRUE(p.built) << p.stop.text;
        ASSERT_EQ(p.rows.size(), t.rows.size());
        for (size_t i = 0; i < t.rows.size(); ++i) {
            const auto& r = p.rows[i];
            const auto& e = t.rows[i];
            EXPECT_EQ(r.codcon, e.codcon);
            EXPECT_DOUBLE_EQ(r.monto, e.monto);
            EXPECT_DOUBLE_EQ(r.interes, e.interes);
            EXPECT_DOUBLE_EQ(r.de, e.de);
            EXPECT_DOUBLE_EQ(r.neto, e.neto);
            EXPECT_EQ(r.tipo, "CA");
            EXPECT_EQ(r.tipo_comp, "IN");
            EXPECT_EQ(r.comproba, "IP000057");
            EXPECT_EQ(r.rferen, "IP000057");
        }
        // What the rows collect is what was received.
        double net = 0;
        for (const auto& r : p.rows) net += r.neto;
        EXPECT_LE(net, t.c.received + 0.001);
    }
}

TEST(PaymentRows, RowsTakeTheFormsInOrderAndKeepAccounts) {
    Fixture f({{entry("IMPRE", 1000, 300), entry("CAS", 200)}, 1500, 1500});
    f.req.forms = {{"110505", "FE", 1000, "EFECTIVO", "EFECTIVO"},
                   {"111005", "CH", 500, "123", "CHEQUE"}};
    PaymentRows p = f.build();
    ASSERT_TRUE(p.built);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].codigo_ban, "110505");
    EXPECT_EQ(p.rows[0].detalle, "Pago Cobro IMPRE");
    EXPECT_EQ(p.rows[0].cod_int, "4105IMPRE");
    EXPECT_EQ(p.rows[0].cod.prc, "PRCIMPRE");  // interest-step row: the year's codes
    EXPECT_EQ(p.rows[0].in.prc, "ICIMPRE");
    EXPECT_EQ(p.rows[1].codigo_ban, "111005");
    EXPECT_EQ(p.rows[1].tipo_ban, "CH");
    EXPECT_EQ(p.rows[1].cod.prc, "LCCAS");  // capital-step row: the line's codes
    EXPECT_EQ(p.rows[1].codigo_org, "");
    EXPECT_EQ(p.rows[1].codigo, "1305CAS");
    EXPECT_TRUE(p.formsLeft.empty());

    // One row, two forms: the second form is left to be staged on its own.
    Fixture g({{entry("IMPRE", 1500)}, 1500, 1500});
    g.req.forms = f.req.forms;
    PaymentRows q = g.build();
    ASSERT_EQ(q.rows.size(), 1u);
    ASSERT_EQ(q.formsLeft.size(), 1u);
    EXPECT_EQ(q.formsLeft[0].entity, "111005");
}

TEST(PaymentRows, OneRowPerOpenChargeByDueDate) {
    ConceptEntry e = entry("IMPRE", 150);
    Charge a{
        "1305IMPRE", "IP000020", "Cobro", Date::fromYmd(2014, 6, 1), Date::fromYmd(2014, 9, 30), 50,
        0,           50,         {}};
    Charge b{"1305IMPRE",
             "IP000010",
             "Cobro",
             Date::fromYmd(2014, 1, 1),
             Date::fromYmd(2014, 3, 31),
             100,
             0,
             100,
             {}};
    e.charges = {a, b};
    Fixture f({{e}, 150, 150});
    PaymentRows p = f.build();
    ASSERT_TRUE(p.built);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].numero, "IP000010");
    EXPECT_DOUBLE_EQ(p.rows[0].monto, -100);
    EXPECT_EQ(p.rows[0].fec_fac, Date::fromYmd(2014, 1, 1));
    EXPECT_EQ(p.rows[1].numero, "IP000020");
    EXPECT_DOUBLE_EQ(p.rows[1].monto, -50);
    EXPECT_EQ(p.rows[1].vence, Date::fromYmd(2014, 9, 30));
}

TEST(PaymentRows, WriteOffsAndTheWorkingYear) {
    ConceptEntry zeroBase = entry("CAS", 200, 10);
    zeroBase.base = 0;
    Fixture f({{entry("IMPRE", 1000, 50), zeroBase, entry("RECIB", 30)},
               1290,
               1290,
               0,
               PaymentMode::Prescription});
    f.src.priorities.push_back("RECIB");
    PaymentRows p = f.build();
    ASSERT_TRUE(p.built) << p.stop.text;
    ASSERT_EQ(p.rows.size(), 2u);  // RECIB removed; a base-0 entry written off too
    for (const auto& r : p.rows) {
        EXPECT_EQ(r.tipo_comp, "NC");
        EXPECT_EQ(r.detall_ban, "PRESCRIPCION");
        EXPECT_EQ(r.cod_de, "PRESC");
        EXPECT_DOUBLE_EQ(r.de, -r.monto);
        EXPECT_TRUE(r.codigo_ban.empty());
        EXPECT_TRUE(r.cod.empty());
    }
    EXPECT_DOUBLE_EQ(rowOf(p, "IMPRE")->neto, 1050);
    EXPECT_DOUBLE_EQ(rowOf(p, "CAS")->neto, 210);

    // The working year's rows say so.
    Fixture g({{entry("IMPRE", 100)}, 100, 100}, 2015);
    EXPECT_EQ(g.build().rows.at(0).detalle, "Pago Cobro IMPRE Vigencia actual");
}

TEST(PaymentRows, StopsWithNothingBuilt) {
    struct Stop {
        const char* name;
        std::function<void(Fixture&)> change;
        std::string text;
    };
    std::vector<Stop> table = {
        {"no priorities", [](Fixture& f) { f.src.priorities.clear(); },
         "No se ha parametrizado la tabla de prioridades"},
        {"no income account", [](Fixture& f) { f.req.vectors[0].entries[1].cuenta.clear(); },
         "Debe llenar la cuenta de ingresos en la tabla de conceptos a liquidar para el concepto "
         "CAS"},
        {"no prescription account",
         [](Fixture& f) {
             f.req.mode = PaymentMode::Prescription;
             f.src.prescriptionAccount.clear();
         },
         "Debe llenar la cuenta de Prescripción"},
        {"no parameter row",
         [](Fixture& f) {
             f.req.mode = PaymentMode::Annulment;
             f.src.parameterRow = false;
         },
         "Debe llenar la cuenta de Anulación"},
        {"receipt below the official-receipt fee",
         [](Fixture& f) {
             f.req.vectors[0].entries = {entry("IMPRE", 100, 0, -10), entry("RECOF", 500, 0, -50)};
             f.req.received = f.req.shown = 200;
         },
         "El Abono NO Puede ser MENOR al Valor del Recibo Oficial"},
        // The discount noted is the entry's own, before a partial payment cancels it.
        {"a partial payment below the official-receipt fee",
         [](Fixture& f) {
             f.req.vectors[0].entries = {entry("IMPRE", 100, 0, -10), entry("RECOF", 500, 0, -50)};
             f.req.received = 200;
             f.req.shown = 540;
         },
         "El Abono NO Puede ser MENOR al Valor del Recibo Oficial"},
        {"nothing to post", [](Fixture& f) { f.req.received = f.req.shown = 0; },
         "No hay valores para registrar en este pago."},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        Fixture f({{entry("IMPRE", 1000), entry("CAS", 200)}, 1200, 1200});
        t.change(f);
        PaymentRows p = f.build();
        EXPECT_FALSE(p.built);
        EXPECT_TRUE(p.rows.empty());
        EXPECT_EQ(p.stop.text, t.text);
    }
}

TEST(PaymentRows, ASecondBuildEqualsTheFirst) {
    Fixture f({{entry("IMPRE", 1000, 0, -100), entry("CAS", 200, 0, -20)}, 680, 680, -400});
    PaymentRows a = f.build(), b = f.build();
    ASSERT_EQ(a.rows.size(), b.rows.size());
    for (size_t i = 0; i < a.rows.size(); ++i) {
        EXPECT_DOUBLE_EQ(a.rows[i].de, b.rows[i].de);
        EXPECT_DOUBLE_EQ(a.rows[i].neto, b.rows[i].neto);
    }
    EXPECT_DOUBLE_EQ(f.req.vectors[0].entries[0].descuento, -100);
    auto rel = a.relacion();
    double neto = 0;
    for (const auto& r : rel) neto += r.neto;
    EXPECT_DOUBLE_EQ(neto, 680);
}

}  // namespace
}  // namespace payments
