// The payments screen's core: the mode, loading a property, marking under the ordering rule and
// the limits with the override, the totals, the form-of-payment keys, finishing and the posting.
#include <gtest/gtest.h>

#include <cmath>

#include <deque>

#include "payments/payment_session.h"
#include "payments/posting_confirmation.h"
#include "payments_support.h"
#include "suite/month_files.h"
#include "templates/table_access.h"
#include "xbase/table.h"

namespace payments {
namespace {

using testing::D;
using testing::DebtFolder;
using xbase::Value;

const char* const kCode = "000100010001000";

class Session : public DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        for (const char* t : {"IPEBADE", "IPFRMPGO", "IPPARAME"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        set("IPEBADE", {{"tipo", Value("FE")}, {"codigo", Value("110505")}});
        diaac(6, 0, 0, "");
        close();
        program.set("g_prefusua", Value("ZZ"));
        validar(2);
    }
    void validar(double v) {
        auto p = program.parameters();
        p.validar = v;
        program.setParameters(p);
    }
    // Bills of IMPRE for the years, 100 pesos times the position, due 31 March.
    void bills(const std::vector<int>& years) {
        int n = 0;
        for (int y : years) {
            char numero[16];
            std::snprintf(numero, sizeof numero, "IP%06d", ++n);
            bill(numero, y, D(y, 3, 31), 100.0 * n);
        }
        close();
    }
    std::unique_ptr<PaymentSession> open(const char* module) {
        auto s = std::make_unique<PaymentSession>(program, module, [this] {
            std::string c = codes.empty() ? std::string(10, ' ') : codes.front();
            if (!codes.empty()) codes.pop_front();
            return c;
        });
        return s;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> t;
        for (const auto& m : ui.messages()) t.push_back(m.text);
        ui.clear();
        return t;
    }
    std::deque<std::string> codes;
};

using Texts = std::vector<std::string>;

TEST_F(Session, TheModeComesFromTheModuleCode) {
    const struct {
        const char* code;
        PaymentMode mode;
        const char *caption, *name;
    } cases[] = {{"IMP34", PaymentMode::Payment, "Pagos", "PAGOS"},
                 {"IMP35", PaymentMode::Prescription, "Prescripción de Deuda", "PRESCRIPCION"},
                 {"IMP36", PaymentMode::Annulment, "Anulación de Deuda", "ANULACION"},
                 {"IMP11", PaymentMode::Payment, "Pagos", "PAGOS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto s = open(c.code);
        EXPECT_EQ(s->mode(), c.mode);
        EXPECT_EQ(captionOf(c.mode), c.caption);
        EXPECT_EQ(screenNameOf(c.mode), c.name);
        EXPECT_EQ(program.logical("varprescri"), c.mode == PaymentMode::Payment);
    }
    EXPECT_EQ(program.text("G_NOMREPORTE"), "MODELO" + std::string(13, ' '));
    EXPECT_EQ(program.text("g_pagaen"), std::string(40, ' '));
    EXPECT_EQ(program.text("F4DE"), "PAGOS");
    EXPECT_EQ(program.text("NOMBRE"), "PAGOS");
}

TEST_F(Session, LoadingAProperty) {
    bills({2013, 2014});
    addProperty("A0002", "000200020002000");
    auto s = open("IMP34");
    const struct {
        std::string code;
        PaymentSession::Load result;
        Texts messages;
    } cases[] = {{"  ", PaymentSession::Load::Empty, {}},
                 {"999", PaymentSession::Load::NotFound, {"CODIGO NO EXISTE"}},
                 {"000200020002000", PaymentSession::Load::NoDebt, {"PREDIO SIN DEUDA"}},
                 {kCode, PaymentSession::Load::Loaded, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(s->load(c.code), c.result);
        EXPECT_EQ(texts(), c.messages);
        EXPECT_EQ(s->loaded(), c.result == PaymentSession::Load::Loaded);
    }
    EXPECT_EQ(s->property().account, "A0001");
    EXPECT_EQ(s->property().label5, " LOTE A0001 ");
    EXPECT_EQ(s->property().label8, " PEREZ GOMEZ ANA MARIA ");
    ASSERT_EQ(s->debt().years.size(), 2u);
    EXPECT_EQ(s->totals().deudaTotal, 300);
    EXPECT_TRUE(s->yearsEnabled());
    EXPECT_TRUE(s->formButtonsEnabled());
    // The fixed tables: the register row, the years, the concepts with their empty Periodo.
    auto campo = xbase::Table::open(data() / "Campo.DBF");
    EXPECT_GE(campo->fieldIndex("Periodo"), 0);
    EXPECT_EQ(xbase::Table::open(data() / "Cuerpo.DBF")->recordCount(), 2u);
    auto enc = xbase::Table::open(data() / "Encabezado.DBF");
    ASSERT_EQ(enc->recordCount(), 1u);
    EXPECT_EQ(templates::trimmed(enc->get(1, enc->fieldIndex("cuentapre")).str()), "A0001");

    // No interest table: nothing is loaded.
    xbase::Table::removeFiles(data() / "IPDIAAC.DBF");
    xbase::Table::copyFiles(programDir / "IPDIAAC.ORG", data() / "IPDIAAC.DBF");
    EXPECT_EQ(s->load(kCode), PaymentSession::Load::NoRates);
    EXPECT_EQ(texts(),
              Texts{"No ha parametrizado la tabla de intereses y descuentos para la "
                    "vigencia actual, \nen la opción parametrizar tablas del menu carita"});
    EXPECT_FALSE(s->loaded());
}

TEST_F(Session, MarkingFollowsTheOrder) {
    bills({2012, 2013, 2014});
    auto s = open("IMP34");
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    EXPECT_FALSE(s->toggle(1));
    EXPECT_EQ(texts(), Texts{"El Registro a marcar es 1"});
    for (int r : {0, 1, 2}) EXPECT_TRUE(s->toggle(r));
    EXPECT_FALSE(s->toggle(1));
    EXPECT_EQ(texts(), Texts{"El Registro a desmarcar es 3"});
    EXPECT_EQ(ui.calls().size(), 0u);

    // Any order with g_validar 1; unmarking still from the highest row.
    validar(1);
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    EXPECT_TRUE(s->toggle(2));
    EXPECT_TRUE(s->toggle(0));
    EXPECT_EQ(s->arrfilas(), (std::vector<std::string>{"32014", "12012"}));
    EXPECT_FALSE(s->toggle(0));
    EXPECT_EQ(texts(), Texts{"El Registro a desmarcar es 3"});

    // Annulment ignores the order.
    validar(2);
    bills({2015});
    auto a = open("IMP36");
    ASSERT_EQ(a->load(kCode), PaymentSession::Load::Loaded);
    EXPECT_TRUE(a->toggle(3));
    EXPECT_EQ(texts(), Texts{});
}

TEST_F(Session, PrescriptionAndAnnulmentLimitsAndTheOverride) {
    bills({2010, 2011, 2014});
    ASSERT_TRUE(setOverrideCode(data(), "SUPE1234"));
    EXPECT_FALSE(setOverrideCode(data(), "supe1234"));
    EXPECT_FALSE(setOverrideCode(data(), "SUP12345"));
    auto s = open("IMP35");
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    EXPECT_TRUE(s->toggle(0));  // 2010: five years before 2015
    EXPECT_EQ(texts(), Texts{});
    codes = {"ABCD1234", "SUPE1234  ", std::string(10, ' ')};
    EXPECT_FALSE(s->toggle(1));
    EXPECT_EQ(texts(),
              (Texts{"Sólo es posible prescribir hasta la vigencia 2010", "Clave incorrecta"}));
    EXPECT_TRUE(s->toggle(1));
    EXPECT_EQ(texts(), Texts{"Sólo es posible prescribir hasta la vigencia 2010"});
    // Unmarking asks again; a prompt closed otherwise gives ten blanks.
    EXPECT_FALSE(s->toggle(1));
    EXPECT_EQ(texts(),
              (Texts{"Sólo es posible prescribir hasta la vigencia 2010", "Clave incorrecta"}));
    EXPECT_TRUE(s->marked(1));
    // The reference year is the date box's.
    ASSERT_TRUE(s->setDate(D(2016, 1, 10)));
    EXPECT_FALSE(s->setDate({}));
    EXPECT_EQ(s->date(), D(2016, 1, 10));
    EXPECT_TRUE(s->toggle(1));
    EXPECT_EQ(texts(), Texts{});

    auto a = open("IMP36");
    ASSERT_EQ(a->load(kCode), PaymentSession::Load::Loaded);
    codes = {"XXXX0000"};
    EXPECT_FALSE(a->toggle(2));
    EXPECT_EQ(texts(), (Texts{"No es posible anular vigencias anteriores", "Clave incorrecta"}));
    EXPECT_FALSE(a->marked(2));
}

TEST_F(Session, NoCodeSetMatchesNothing) {
    bills({2011});
    auto s = open("IMP35");
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    codes = {"SUPE1234"};
    EXPECT_FALSE(s->toggle(0));
    EXPECT_EQ(texts(),
              (Texts{"Sólo es posible prescribir hasta la vigencia 2010", "Clave incorrecta"}));
}

TEST_F(Session, TotalsAndTheFormKeys) {
    bills({2013, 2014});
    auto s = open("IMP34");
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    // Nothing marked: no balance.
    EXPECT_FALSE(s->gate(FormKind::Cash));
    EXPECT_EQ(texts(), Texts{"No existe saldo disponible para la forma de pago"});
    ASSERT_TRUE(s->highlight(1));
    EXPECT_EQ(s->shownInteres(), s->debt().years[1].interes);
    ASSERT_TRUE(s->toggle(0));
    ASSERT_TRUE(s->toggle(1));
    EXPECT_EQ(s->totals().totalneto, 300);
    EXPECT_EQ(s->totals().saldo, 300);
    EXPECT_TRUE(s->gate(FormKind::Card));
    // A special discount goes with the next mark or unmark.
    auto& forms = s->forms();
    forms.open(FormKind::Discount);
    forms.complete(FormKind::Discount, {"100", "", "", ""});
    forms.close(FormKind::Discount, DialogEnd::Completed);
    EXPECT_EQ(s->totals().totalneto, 200);
    ASSERT_TRUE(s->toggle(1));
    EXPECT_EQ(s->totals().totalneto, 100);
    EXPECT_EQ(s->totals().descuentoF9, 0);
    // Unmarking the last year clears the forms.
    forms.open(FormKind::Card);
    forms.complete(FormKind::Card, {"TJ01", "", "1", "50"});
    forms.close(FormKind::Card, DialogEnd::Completed);
    EXPECT_FALSE(s->yearsEnabled());
    s->limpiar();
    EXPECT_FALSE(forms.any());
    EXPECT_FALSE(s->yearsEnabled());  // until another property
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    EXPECT_TRUE(s->markedRows().empty());
    EXPECT_TRUE(s->yearsEnabled());
    // Prescription: the keys do nothing.
    auto p = open("IMP35");
    ASSERT_EQ(p->load(kCode), PaymentSession::Load::Loaded);
    EXPECT_FALSE(p->gate(FormKind::Cash));
    EXPECT_FALSE(p->formButtonsEnabled());
    EXPECT_EQ(texts(), Texts{});
}

TEST_F(Session, FinishingNeedsAFormOrAMark) {
    bills({2014});
    auto s = open("IMP34");
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    ASSERT_TRUE(s->toggle(0));
    EXPECT_FALSE(s->finish());
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Debe llenar la forma de pago");
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
    ui.clear();
    auto p = open("IMP36");
    ASSERT_EQ(p->load(kCode), PaymentSession::Load::Loaded);
    EXPECT_FALSE(p->finish());
    EXPECT_EQ(texts(), Texts{"Seleccione un registro a pagar"});
    EXPECT_TRUE(program.logical("ESPRESCRIPCION"));
}

// Load, mark two years, cash, "Aceptar", confirm: the ledger, the counter, the screen reset.
TEST_F(Session, APaymentEndToEnd) {
    bills({2013, 2014});
    suite::openMonth(programDir, data(), "06", suite::Flavour::Win);
    setConsec("2015", "IP000001", "IP000001");
    auto s = open("IMP34");
    ASSERT_EQ(s->load(kCode), PaymentSession::Load::Loaded);
    ASSERT_TRUE(s->toggle(0));
    ASSERT_TRUE(s->toggle(1));
    ASSERT_TRUE(s->gate(FormKind::Cash));
    auto& forms = s->forms();
    ASSERT_TRUE(forms.open(FormKind::Cash));
    forms.complete(FormKind::Cash, {"110505", "", "", "300"});
    forms.close(FormKind::Cash, DialogEnd::Completed);
    auto built = s->finish();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->request.voucher, "IP000001");
    EXPECT_EQ(built->request.marked.size(), 2u);
    EXPECT_EQ(built->request.received, 300);
    bool reset = false;
    PostingConfirmation c(program, built->request, built->rows,
                          {[] { return true; },
                           {},
                           [&] {
                               reset = true;
                               s->afterPosting();
                           }});
    EXPECT_EQ(c.aceptar(), PostingConfirmation::Next::Close);
    ASSERT_TRUE(c.posted());
    EXPECT_TRUE(reset);
    EXPECT_FALSE(s->loaded());
    EXPECT_FALSE(s->forms().any());
    auto consec = xbase::Table::open(data() / "IPCONSEC.DBF");
    EXPECT_EQ(templates::trimmed(consec->get(1, consec->fieldIndex("numin")).str()), "IP000002");
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    int paid = 0;
    double cash = 0;
    for (uint32_t r = 1; r <= ledger->recordCount(); ++r) {
        if (templates::trimmed(ledger->get(r, ledger->fieldIndex("comproba")).str()) !=
                "IP000001" ||
            templates::trimmed(ledger->get(r, ledger->fieldIndex("tipo_comp")).str()) != "IN")
            continue;
        ++paid;
        cash += ledger->get(r, ledger->fieldIndex("monto_ban")).num();
    }
    EXPECT_EQ(paid, 2);
    EXPECT_GT(cash, 0);
    // Nothing left owing.
    ui.clear();
    EXPECT_EQ(s->load(kCode), PaymentSession::Load::NoDebt);
    s->close();
    EXPECT_TRUE(std::filesystem::exists(data() / "ipañodscto.mem"));
}

}  // namespace
}  // namespace payments
