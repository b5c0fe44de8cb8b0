// The three line fillers, field by field; the bill-line counter; the payer row.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "posting/suite_programs.h"
#include "posting_support.h"

namespace posting {
namespace {

using xbase::Date;

LedgerRow postingRow() {
    LedgerRow r;
    r.codigo = "130505";
    r.apu_dir = "A0001";
    r.emision = Date::fromYmd(2015, 3, 10);
    r.vence = Date::fromYmd(2015, 2, 28);
    r.tipo = "CA";
    r.numero = "IP000010";
    r.comproba = "IP000500";
    r.detalle = "Pago Impuesto";
    r.tipo_comp = "IN";
    r.tipo_oper = "FC";
    r.hora = "10:11:12";
    r.codcon = "IMPRE";
    r.cod = {"C1", "C2", "C3", "C4", "C5", "C6"};
    return r;
}

// The fields of a line that hold a value, by name.
std::map<std::string, std::string> written(const AccountingLine& l) {
    std::map<std::string, std::string> out;
    auto text = [&](const char* n, const std::string& v) {
        if (!v.empty()) out[n] = v;
    };
    auto date = [&](const char* n, Date d) {
        if (!d.empty()) out[n] = posting::dateText(d);
    };
    text("TIPO_COMP", l.tipo_comp);
    text("COMPROBA", l.comproba);
    date("FECHA_COM", l.fecha_com);
    text("TIPO", l.tipo);
    text("NUMERO", l.numero);
    text("CTA_DIR", l.cta_dir);
    text("DETALLE", l.detalle);
    text("ORIGEN", l.origen);
    text("TIPO_OPER", l.tipo_oper);
    text("IMPR", l.impr);
    date("VENCE", l.vence);
    text("HORA", l.hora);
    text("HORA2", l.hora2);
    text("COD_PRC", l.cod.prc);
    text("COD_PRCOC", l.cod.prcoc);
    text("TIPO_CTA", l.tipo_cta);
    text("FORMA_PRE", l.forma_pre);
    text("CTA_NATU", l.cta_natu);
    date("FEC_FAC", l.fec_fac);
    text("CODCON", l.codcon);
    return out;
}

TEST(Fillers, EachWritesExactlyTheFieldsOfItsKind) {
    LedgerRow bill = rangeBillRow(
        [] {
            ConceptLine c;
            c.codcon = "IMPRE";
            c.actividad = "Impuesto";
            c.cxcvac = "130505";
            c.ingvac = "410505";
            c.cod = {"B1", "B2", "B3", "B4", "B5", "B6"};
            return c;
        }(),
        {"A0002", "IP000011", "IP000021", Date::fromYmd(2015, 3, 1), 2015, "08:00:01"}, 500,
        Date::fromYmd(2015, 6, 30));
    LineCounter counter;
    AccountingLine b;
    llenaresto(b, bill, Date::fromYmd(2015, 3, 5), counter);
    AccountingLine p;
    llenarresto(p, postingRow());
    AccountingLine d;
    llenardscto(d, postingRow());

    const std::map<std::string, std::string> bills = {
        {"TIPO_COMP", "NC"},         {"COMPROBA", "IP000021"},
        {"FECHA_COM", "05/03/2015"}, {"TIPO", "FC"},
        {"NUMERO", "IP000011"},      {"CTA_DIR", "A0002"},
        {"DETALLE", "Impuesto"},     {"ORIGEN", "Predial"},
        {"TIPO_OPER", "FC"},         {"IMPR", "N"},
        {"VENCE", "30/06/2015"},     {"HORA", "08:00:01"},
        {"HORA2", "00000002"},       {"COD_PRC", "B1"},
        {"COD_PRCOC", "B6"},         {"TIPO_CTA", "I"},
        {"FORMA_PRE", "D"},          {"CTA_NATU", "I"},
        {"FEC_FAC", "05/03/2015"},   {"CODCON", "IMPRE"}};
    std::map<std::string, std::string> payments = {{"TIPO_COMP", "IN"},
                                                   {"COMPROBA", "IP000500"},
                                                   {"FECHA_COM", "10/03/2015"},
                                                   {"TIPO", "CA"},
                                                   {"NUMERO", "IP000010"},
                                                   {"CTA_DIR", "A0001"},
                                                   {"DETALLE", "Pago Impuesto"},
                                                   {"ORIGEN", "Predial"},
                                                   {"TIPO_OPER", "FC"},
                                                   {"IMPR", "N"},
                                                   {"VENCE", "28/02/2015"},
                                                   {"HORA", "10:11:12"},
                                                   {"COD_PRC", "C1"},
                                                   {"COD_PRCOC", "C6"},
                                                   {"TIPO_CTA", "I"},
                                                   {"FORMA_PRE", "D"},
                                                   {"CTA_NATU", "I"},
                                                   {"FEC_FAC", "10/03/2015"},
                                                   {"CODCON", "IMPRE"}};
    EXPECT_EQ(written(b), bills);
    EXPECT_EQ(written(p), payments);
    auto discounts = payments;
    for (const char* f : {"TIPO", "COD_PRC", "COD_PRCOC"}) discounts.erase(f);
    EXPECT_EQ(written(d), discounts);
    // The filler leaves the account and amount the caller set.
    AccountingLine set;
    set.codigo = "110505";
    set.monto = 103000;
    llenarresto(set, postingRow());
    EXPECT_EQ(set.codigo, "110505");
    EXPECT_DOUBLE_EQ(set.monto, 103000);
}

TEST(Fillers, TheLineCounterStartsAtTwoAndNeverGoesBack) {
    LineCounter counter;
    LedgerRow bill;
    std::vector<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        AccountingLine l;
        llenaresto(l, bill, Date{}, counter);
        seen.push_back(l.hora2);
    }
    EXPECT_EQ(seen.front(), "00000002");
    EXPECT_EQ(seen[998], "00001000");
    EXPECT_EQ(seen.back(), "00001001");
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    LineCounter last(99999998);
    EXPECT_EQ(last.next(), "99999999");
    EXPECT_THROW(last.next(), std::overflow_error);
}

TEST(Fillers, DiscountAndBankDateTexts) {
    EXPECT_EQ(nroOperText(2000), "      2000");
    EXPECT_EQ(nroOperText(1999.5), "      2000");
    EXPECT_EQ(nroOperText(0), "         0");
    AccountingLine l;
    l.setBankDate(Date::fromYmd(2015, 3, 5));
    EXPECT_EQ(l.dia + "|" + l.mes + "|" + l.ano, "05|03|2015");
}

class PayerRows : public testing::PostingFolder {};

TEST_F(PayerRows, PayerRowComesFromTheProperty) {
    addProperty("A0001", "LOTE LA ESPERANZA", "JUAN CARLOS", "PEREZ GOMEZ", 79123456);
    auto ipmae = xbase::Table::open(data() / "IPMAE.DBF");
    auto row = findProperty(*ipmae, " A0001 ");
    ASSERT_TRUE(row.has_value());
    PayerRow p = PayerRow::fromProperty(*ipmae, *row);
    EXPECT_EQ(p.clave, "A0001");
    EXPECT_EQ(p.nombre, "LOTE LA ESPERANZA");
    EXPECT_EQ(p.observa, "JUAN CARLOS PEREZ GOMEZ");
    EXPECT_EQ(p.direc1, "Calle 5 # 4-32");
    EXPECT_EQ(p.tlf1, "3124567");
    EXPECT_EQ(p.regimen + p.agenrete + p.autorete, "SNN");
    EXPECT_EQ(p.direc4, "79123456");
    EXPECT_FALSE(findProperty(*ipmae, "B0001").has_value());
}

}  // namespace
}  // namespace posting
