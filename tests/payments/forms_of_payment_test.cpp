// The forms of payment: cash with its change, card, cheque, deposit, the special discount, the
// limits, Esc and the close box, and what each records in the table, the record and the totals.
#include <gtest/gtest.h>

#include <cmath>

#include "payments/forms_of_payment.h"
#include "payments_support.h"
#include "templates/table_access.h"
#include "xbase/table.h"

namespace payments {
namespace {

using testing::DebtFolder;
using xbase::Value;

struct Step {
    FormKind kind;
    std::string amount;  // the amount box, or the discount box
    DialogEnd end = DialogEnd::Completed;
    double proposes = -1;  // checked when not negative
    std::string entity = "110505";
};

struct Case {
    const char* name;
    double net;  // the marked years' net
    std::vector<Step> steps;
    double suma, saldo, totalneto;
    std::string rows;                   // "FE 85000, TJ 40000"
    std::vector<std::string> messages;  // every box, in order
    std::string record = "";            // the record's types, "FE,TJ"; empty: its empty row
    int redondeo = 0;
};

class FormsOfPaymentTest : public DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        for (const char* t : {"IPEBADE", "IPFRMPGO"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        set("IPEBADE", {{"tipo", Value("FE")}, {"codigo", Value("110505")}});
        close();
        program.set("g_prefusua", Value("ZZ"));
    }

    std::string rowsOf(const FormsOfPayment& f) {
        std::string s;
        for (const auto& r : f.rows())
            s += (s.empty() ? "" : ", ") + r.tipo + " " + std::to_string(std::llround(r.monto));
        return s;
    }
    std::string recordOf(const FormsOfPayment& f) {
        std::string s;
        for (const auto& r : f.recorded()) s += (s.empty() ? "" : ",") + r.tipo;
        return s;
    }

    // One dialog as the screen runs it: the step before, the check, the step after.
    void run(FormsOfPayment& forms, const Step& s) {
        auto proposed = forms.open(s.kind);
        if (!proposed) return;
        if (s.proposes >= 0) {
            EXPECT_EQ(*proposed, s.proposes) << "proposed";
        }
        if (s.end == DialogEnd::Completed) {
            DialogEntry e{s.entity, "BANCO UNO", "123", s.amount};
            if (s.kind == FormKind::Discount) e = {s.amount, "", "", ""};
            if (forms.complete(s.kind, e) == DialogNext::StayOpen) {
                forms.close(s.kind, DialogEnd::CloseBox);
                return;
            }
        } else if (s.end == DialogEnd::Escape) {
            forms.escape();
        }
        forms.close(s.kind, s.end);
    }
};

TEST_F(FormsOfPaymentTest, EachFormRecordsInTheTableTheRecordAndTheTotals) {
    using K = FormKind;
    const std::string neto = "El monto debe ser menor o igual al Neto a Pagar";
    const std::string deuda = "El monto debe ser menor o igual a la Deuda Total";
    const std::string menorNeto = "El descuento debe ser menor al Neto a Pagar";
    const Case cases[] = {
        {"cash above the net gives change",
         85000,
         {{K::Cash, "100000", DialogEnd::Completed, 85000}},
         -15000,
         -15000,
         85000,
         "FE 85000",
         {"los vueltos son : 15000"},
         "FE"},
        {"a second cash entry changes the one row",
         100000,
         {{K::Cash, "50000"}, {K::Cash, "60000", DialogEnd::Completed, 100000}},
         40000,
         40000,
         100000,
         "FE 60000",
         {},
         "FE"},
        {"card then cash proposing what is left",
         100000,
         {{K::Card, "40000"}, {K::Cash, "60000", DialogEnd::Completed, 60000}},
         0,
         0,
         100000,
         "TJ 40000, FE 60000",
         {},
         "TJ,FE"},
        {"two cards are two rows",
         100000,
         {{K::Card, "10000"}, {K::Card, "20000"}},
         70000,
         70000,
         100000,
         "TJ 10000, TJ 20000",
         {},
         "TJ,TJ"},
        {"a second deposit replaces the first",
         100000,
         {{K::Deposit, "30000"}, {K::Deposit, "50000"}},
         50000,
         50000,
         100000,
         "DP 50000",
         {},
         "DP"},
        {"a new deposit above the balance",
         100000,
         {{K::Deposit, "120000"}},
         100000,
         100000,
         100000,
         "",
         {deuda}},
        {"a card above the net", 100000, {{K::Card, "100001"}}, 100000, 100000, 100000, "", {neto}},
        {"a cheque on top of a card above the net",
         100000,
         {{K::Card, "60000"}, {K::Cheque, "50000"}},
         40000,
         40000,
         100000,
         "TJ 60000",
         {neto},
         "TJ"},
        {"card and deposit up to the net",
         100000,
         {{K::Card, "30000"}, {K::Deposit, "70000"}},
         0,
         0,
         100000,
         "TJ 30000, DP 70000",
         {},
         "TJ,DP"},
        {"a replaced deposit is held to the net less the others",
         100000,
         {{K::Card, "30000"}, {K::Deposit, "50000"}, {K::Deposit, "80000"}},
         20000,
         20000,
         100000,
         "TJ 30000, DP 50000",
         {neto},
         "TJ,DP"},
        {"ten per cent", 90000, {{K::Discount, "10%"}}, 90000, 81000, 81000, "", {}},
        {"five per cent after ten is on the net without it",
         90000,
         {{K::Discount, "10%"}, {K::Discount, "5%"}},
         90000,
         85500,
         85500,
         "",
         {}},
        {"zero takes the discount away",
         90000,
         {{K::Discount, "10%"}, {K::Discount, "5%"}, {K::Discount, "0"}},
         90000,
         90000,
         90000,
         "",
         {}},
        {"above a hundred per cent",
         100000,
         {{K::Discount, "150%"}},
         100000,
         100000,
         100000,
         "",
         {"El descuento debe ser menor al 100%"}},
        {"an amount above the net",
         100000,
         {{K::Discount, "150000"}},
         100000,
         100000,
         100000,
         "",
         {menorNeto}},
        {"an amount", 100000, {{K::Discount, "2500"}}, 100000, 97500, 97500, "", {}},
        {"leading blanks and a blank before the sign",
         100000,
         {{K::Discount, "  15 %"}},
         100000,
         85000,
         85000,
         "",
         {}},
        {"rounded to thousands",
         100500,
         {{K::Discount, "15%"}},
         100500,
         85500,
         85500,
         "",
         {},
         "",
         -3},
        {"no discount below the cash recorded",
         100000,
         {{K::Cash, "50000"}, {K::Discount, "60%"}},
         50000,
         100000,
         100000,
         "FE 50000",
         {menorNeto},
         "FE"},
        {"the mark makes cash propose the net to pay",
         100000,
         {{K::Card, "40000"},
          {K::Discount, "", DialogEnd::Escape},
          {K::Cash, "0", DialogEnd::Completed, 100000}},
         60000,
         100000,
         100000,
         "TJ 40000",
         {},
         "TJ"},
        {"Esc records nothing",
         100000,
         {{K::Card, "40000"}, {K::Cheque, "10000", DialogEnd::Escape}},
         60000,
         60000,
         100000,
         "TJ 40000",
         {},
         "TJ"},
        {"the close box records nothing and gives the cash back",
         100000,
         {{K::Cash, "30000"}, {K::Cash, "50000", DialogEnd::CloseBox, 100000}},
         70000,
         70000,
         100000,
         "FE 30000",
         {},
         "FE"},
        {"zero amounts record nothing",
         100000,
         {{K::Cash, "0"}, {K::Card, "0"}, {K::Cheque, ""}, {K::Deposit, "0"}},
         100000,
         100000,
         100000,
         "",
         {}},
        {"an empty first box",
         100000,
         {{K::Card, "5000", DialogEnd::Completed, -1, ""}},
         100000,
         100000,
         100000,
         "",
         {"Debe Llenar el Código de la Entidad Bancaria y/o Caja"}},
        {"an empty discount box",
         100000,
         {{K::Discount, ""}},
         100000,
         100000,
         100000,
         "",
         {"Debe Llenar el Código de la Entidad Bancaria y/o Caja"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program.set("g_redondeo", Value(double(c.redondeo)));
        RunningTotals t;
        t.totalneto = t.sumacum = t.suma = t.saldo = t.deudaTotal = c.net;
        FormsOfPayment forms(program, t);
        ui.clear();
        for (const Step& s : c.steps) run(forms, s);
        EXPECT_EQ(t.suma, c.suma);
        EXPECT_EQ(t.saldo, c.saldo);
        EXPECT_EQ(t.totalneto, c.totalneto);
        EXPECT_EQ(rowsOf(forms), c.rows);
        EXPECT_EQ(recordOf(forms), c.record);
        std::vector<std::string> texts;
        for (const auto& m : ui.messages()) texts.push_back(m.text);
        EXPECT_EQ(texts, c.messages);
    }
}

// The boxes' icons and titles, the change as a whole number, Esc's received total, and the
// record's columns for each form.
TEST_F(FormsOfPaymentTest, RecordColumnsAndTheBoxesAsShown) {
    RunningTotals t;
    t.totalneto = t.sumacum = t.suma = t.saldo = 100000;
    FormsOfPayment forms(program, t);
    forms.newTable();
    forms.open(FormKind::Card);
    forms.complete(FormKind::Card, {"TJ01", "", "4111", "30000"});
    forms.close(FormKind::Card, DialogEnd::Completed);
    EXPECT_EQ(t.ttalrecibido, 30000);
    forms.open(FormKind::Cheque);
    forms.complete(FormKind::Cheque, {"110505", "BANCO UNO", "998", "20000"});
    forms.close(FormKind::Cheque, DialogEnd::Completed);
    forms.open(FormKind::Deposit);
    forms.complete(FormKind::Deposit, {"DP01", "", "D-7", "10000"});
    forms.close(FormKind::Deposit, DialogEnd::Completed);
    forms.open(FormKind::Cash);
    forms.complete(FormKind::Cash, {"110505", "", "", "45000"});
    forms.close(FormKind::Cash, DialogEnd::Completed);
    // 60,000 recorded before the cash: 45,000 typed on a net of 100,000 gives 5,000 change.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "los vueltos son : 5000");
    EXPECT_FALSE(ui.messages()[0].title);
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::None);
    EXPECT_EQ(t.ttalrecibido, 105000);

    const auto r = forms.record();
    ASSERT_EQ(r.size(), 4u);
    auto cols = [](const FormOfPayment& f) {
        return f.entity + "|" + f.tipo + "|" + std::to_string(std::llround(f.monto)) + "|" +
               f.numero + "|" + f.detalle;
    };
    EXPECT_EQ(cols(r[0]), "TJ01|TJ|30000|4111|TARJETA");
    EXPECT_EQ(cols(r[1]), "110505|CH|20000|998|BANCO UNO");
    EXPECT_EQ(cols(r[2]), "DP01|DP|10000|D-7|DEPOSITO");
    EXPECT_EQ(cols(r[3]), "110505|FE|40000|EFECTIVO|EFECTIVO");
    EXPECT_EQ(forms.received(), 100000);

    // The working table holds the rows as the grid shows them.
    ASSERT_FALSE(forms.tableName().empty());
    EXPECT_EQ(program.text("TEMPREDIAL"), forms.tableName());
    auto table = xbase::Table::open(data() / (forms.tableName() + ".DBF"));
    ASSERT_EQ(table->recordCount(), 4u);
    EXPECT_EQ(templates::trimmed(table->get(2, table->fieldIndex("numero")).str()), "BANCO UNO");
    EXPECT_EQ(templates::trimmed(table->get(2, table->fieldIndex("detalle")).str()), "CHEQUE");
    EXPECT_EQ(table->get(4, table->fieldIndex("monto")).num(), 40000);
    table.reset();

    // Esc in a box: the received total is zero, the dialog stays.
    forms.escape();
    EXPECT_EQ(t.ttalrecibido, 0);
    // "Limpiar Forma de Pago": nothing recorded, the balance back to the marked years' net.
    forms.clear();
    EXPECT_FALSE(forms.any());
    EXPECT_TRUE(forms.recorded().empty());
    EXPECT_EQ(t.suma, 100000);
    EXPECT_EQ(t.saldo, 100000);
    EXPECT_EQ(xbase::Table::open(data() / (forms.tableName() + ".DBF"))->recordCount(), 0u);
}

TEST_F(FormsOfPaymentTest, NoCashBoxOpensNoCashDialog) {
    xbase::Table::removeFiles(data() / "IPEBADE.DBF");
    xbase::Table::copyFiles(programDir / "IPEBADE.ORG", data() / "IPEBADE.DBF");
    set("IPEBADE", {{"tipo", Value("TJ")}, {"codigo", Value("TJ01")}});
    close();
    RunningTotals t;
    t.totalneto = t.sumacum = t.suma = t.saldo = 100000;
    FormsOfPayment forms(program, t);
    EXPECT_FALSE(forms.open(FormKind::Cash));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text,
              "No se ha definido un código contable para el pago en efectivo\n"
              "en la opción Parametrizar >> Entidades Bancarias para Depósito\ndel menú Devodu");
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
    EXPECT_EQ(ui.messages()[0].title, desk::kTitle);
    EXPECT_EQ(t.suma, 100000);
    // The card dialog does not need one.
    EXPECT_EQ(forms.open(FormKind::Card), 100000);
}

}  // namespace
}  // namespace payments
