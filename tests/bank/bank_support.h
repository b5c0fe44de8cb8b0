#pragma once
// A data folder for the posting of collected payments: the debt folder of the payments' tests
// with IMPRE and CAS billed, RECOF charged at payment, accounts and budget codes on every
// line, a deposit bank, the year's numbering row at IP000057, June open in the accounting, and
// the run's step driven with the confirmation answered by script.

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bank/collected_payment.h"
#include "payments/payments_support.h"
#include "support/template_tables.h"
#include "templates/table_access.h"

namespace bank::testing {

using payments::testing::D;
using xbase::Date;
using xbase::Value;

class BankFolder : public payments::testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        close();
        for (const char* t : {"IPEBADE", "IPFRMPGO"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        {
            auto c = xbase::Table::open(data() / "IPCONCEP.DBF", xbase::OpenMode::Exclusive);
            c->zap();
        }
        {
            auto p = xbase::Table::open(data() / "IPPRRIDA.DBF", xbase::OpenMode::Exclusive);
            p->zap();
        }
        setLines({{1, "IMPUESTO PREDIAL", "IMPRE"},
                  {2, "CORPORACION CAS", "CAS"},
                  {3, "RECIBO OFICIAL", "RECOF"},
                  {4, "OTRO CONCEPTO", "OTRO"}});
        {
            auto t = xbase::Table::open(data() / "IPMLQPRV.DBF");
            for (uint32_t r = 1; r <= t->recordCount(); ++r) {
                std::string c = templates::trimmed(t->get(r, t->fieldIndex("codcon")).str());
                auto put = [&](const char* f, const std::string& v) {
                    t->put(r, t->fieldIndex(f), Value(v));
                };
                put("intvac", "4105" + c);
                put("intvan", "4106" + c);
                put("descuento", "5305" + c);
                for (const char* g : {"prc", "prd", "prdo", "prco", "prdoc", "prcoc"}) {
                    std::string up = g;
                    for (auto& ch : up) ch = char(std::toupper(ch));
                    put((std::string("cod_") + g).c_str(), up + "-" + c);
                    put((std::string("an_") + g).c_str(), "AN" + up + "-" + c);
                    put((std::string("in_") + g).c_str(), "IN" + up + "-" + c);
                }
            }
        }
        addConcept("IMPRE", "F", "F");
        addConcept("CAS", "F", "F");
        addConcept("OTRO", "F", "F");
        priority("IMPRE", 1);
        priority("CAS", 2);
        priority("RECOF", 3);
        set("IPEBADE", {{"tipo", Value("DP")},
                        {"codigo", Value("11100501")},
                        {"nombre", Value("BANCO DEL NORTE")}});
        set("KVINTPRE", {{"conta_part", Value("4105IMPRE")},
                         {"conta_co2", Value("PRE-IN2")},
                         {"conta_co3", Value("PRE-IN3")}});
        close();
        suite::openMonth(programDir, data(), "06", suite::Flavour::Win);
        setConsec("2015", "IP000001", "IP000001");
        setNumin("IP000057");
        // The transfer fails: what was staged stays there to be read.
        installFailingTransfer();
        program.set("g_prefusua", Value("BK"));
    }
    // Every message shown so far, for a failure's report.
    std::string said() {
        std::string s;
        for (const auto& m : ui.messages()) s += "[" + m.text + "] ";
        return s;
    }
    void TearDown() override {
        close();
        expectBooksHold();
        DebtFolder::TearDown();
    }

    // A bill of `account` for 2014, emitted 1 January and due 31 March 2014.
    void bill2014(const std::string& account, const std::string& codcon, double monto) {
        add({"FC",
             "IP000010",
             codcon,
             2014,
             D(2014, 1, 1),
             D(2014, 3, 31),
             monto,
             {},
             "NC",
             account});
    }
    // A bank file in the bankers' association's layout collected on 15 June 2015: one detail
    // record per reference and amount in cents.
    static std::string bankFile(const std::vector<std::pair<std::string, std::string>>& details) {
        std::string out =
            "01"
            "8001972684"
            "20150615" +
            std::string(142, ' ') + "\r\n";
        out += "05" + std::string(160, ' ') + "\r\n";
        for (const auto& [reference, cents] : details) {
            std::string l = "06" + std::string(48 - reference.size(), '0') + reference +
                            std::string(14 - cents.size(), '0') + cents;
            out += l + std::string(162 - l.size(), ' ') + "\r\n";
        }
        out += "08" + std::string(160, ' ') + "\r\n";
        out += "09" + std::string(160, ' ') + "\r\n";
        return out;
    }

    void setNumin(const std::string& v) {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        t->put(1, t->fieldIndex("numin"), Value(v));
    }
    // Every bill row carries its own budget codes, each the field's name and the concept
    // ("AN_PRDO-IMPRE").
    void codeBills() {
        close();
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        for (uint32_t r = 1; r <= t->recordCount(); ++r) {
            if (templates::trimmed(t->get(r, t->fieldIndex("tipo")).str()) != "FC") continue;
            std::string c = templates::trimmed(t->get(r, t->fieldIndex("codcon")).str());
            for (const char* g : {"COD_", "AN_"})
                for (const char* f : {"PRC", "PRD", "PRDO", "PRCO", "PRDOC", "PRCOC"}) {
                    std::string name = std::string(g) + f;
                    t->put(r, t->fieldIndex(name), Value(name + "-" + c));
                }
        }
    }
    // The highest income-voucher counter of the numbering rows.
    std::string numin() {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        std::string high;
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r))
                high = std::max(high, templates::trimmed(t->get(r, t->fieldIndex("numin")).str()));
        return high;
    }
    void installFailingTransfer() {
        auto p = programDir / "MELSAK.EXE";
        FILE* f = std::fopen(p.c_str(), "w");
        std::fputs("#!/bin/sh\nexit 1\n", f);
        std::fclose(f);
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }
    // Empties the tables a case wrote, for the next case of a table.
    void startOver() {
        close();
        for (const char* t : {"IPTRAIDC", "IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR", "IPINTEAN",
                              "IPDESCAN", "IPDIAAC"})
            xbase::Table::open(data() / (std::string(t) + ".DBF"), xbase::OpenMode::Exclusive)
                ->zap();
        {
            auto p = xbase::Table::open(data() / "IPPRRIDA.DBF", xbase::OpenMode::Exclusive);
            p->zap();
        }
        priority("IMPRE", 1);
        priority("CAS", 2);
        priority("RECOF", 3);
        close();
        setNumin("IP000057");
        ui.clear();
    }
    // The payment rows of the ledger, in stored order, as the engine reads them.
    struct Paid {
        std::string codcon, codigo, detalle, cod_int, cod_de, codigo_org, codigo_ban, tipo_ban,
            numero_ban, detall_ban, comproba, rferen;
        double monto = 0, interes = 0, de = 0, neto = 0, monto_ban = 0;
        int prdopago = 0;
        liquidation::BudgetCodes cod, in;
    };
    std::vector<Paid> paid() {
        std::vector<Paid> out;
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        auto text = [&](uint32_t r, const char* f) {
            return templates::trimmed(t->get(r, t->fieldIndex(f)).str());
        };
        auto num = [&](uint32_t r, const char* f) { return t->get(r, t->fieldIndex(f)).num(); };
        for (uint32_t r = 1; r <= t->recordCount(); ++r) {
            if (t->isDeleted(r) || text(r, "tipo") != "CA") continue;
            Paid p;
            p.codcon = text(r, "codcon");
            p.codigo = text(r, "codigo");
            p.detalle = text(r, "detalle");
            p.cod_int = text(r, "cod_int");
            p.cod_de = text(r, "cod_de");
            p.codigo_org = text(r, "codigo_org");
            p.codigo_ban = text(r, "codigo_ban");
            p.tipo_ban = text(r, "tipo_ban");
            p.numero_ban = text(r, "numero_ban");
            p.detall_ban = text(r, "detall_ban");
            p.comproba = text(r, "comproba");
            p.rferen = text(r, "rferen");
            p.monto = num(r, "monto");
            p.interes = num(r, "interes");
            p.de = num(r, "de");
            p.neto = num(r, "neto");
            p.monto_ban = num(r, "monto_ban");
            p.prdopago = int(num(r, "prdopago"));
            p.cod = {text(r, "cod_prc"),  text(r, "cod_prd"),   text(r, "cod_prdo"),
                     text(r, "cod_prco"), text(r, "cod_prdoc"), text(r, "cod_prcoc")};
            p.in = {text(r, "in_prc"),  text(r, "in_prd"),   text(r, "in_prdo"),
                    text(r, "in_prco"), text(r, "in_prdoc"), text(r, "in_prcoc")};
            out.push_back(p);
        }
        return out;
    }
    std::vector<std::string> rowsOf(const std::string& table, std::vector<std::string> fields) {
        return testsupport::dbfRows(data() / (table + ".DBF"), fields);
    }
    // The payment rows the ledger holds (tipo "CA").
    std::vector<std::string> payments(std::vector<std::string> fields) {
        std::vector<std::string> out;
        fields.insert(fields.begin(), "TIPO");
        for (auto& r : rowsOf("IPTRAIDC", fields))
            if (r.rfind("TIPO=CA|", 0) == 0) out.push_back(r.substr(8));
        return out;
    }

    // Nothing of a payment was written.
    void expectNothingPosted(const std::string& counter = "IP000057") {
        EXPECT_EQ(payments({"COMPROBA"}), std::vector<std::string>{});
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        EXPECT_EQ(visible("IPTRAPRE.DBF"), 0u);
        EXPECT_EQ(visible("IPTRABAN.DBF"), 0u);
        EXPECT_EQ(numin(), counter);
    }
    // What every posting keeps: each voucher's lines sum to zero, staged or booked; every
    // stored payment voucher lies below the counter; no voucher both staged and booked.
    void expectBooksHold() {
        EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
        const std::string counter = numin();
        std::set<std::string> stored;
        for (const auto& r : rowsOf("IPTRAIDC", {"TIPO_COMP", "COMPROBA"}))
            if (r.rfind("TIPO_COMP=IN|", 0) == 0) stored.insert(r.substr(r.find("COMPROBA=") + 9));
        for (const auto& v : stored) EXPECT_LT("COMPROBA=" + v, "COMPROBA=" + counter);
        if (std::filesystem::exists(data() / "TRACON06.DBF")) {
            std::set<std::string> booked;
            for (const auto& r : rowsOf("TRACON06", {"COMPROBA"})) booked.insert(r);
            for (const auto& r : rowsOf("IPTRACON", {"COMPROBA"}))
                EXPECT_EQ(booked.count(r), 0u) << r;
        }
    }

    // The step for A0001 liquidated as of `fecha`; the confirmation answered by `answer`
    // (accept by default) and what it showed kept.
    Step collect(double received, Date fecha = D(2015, 6, 15),
                 std::function<void(payments::PostingConfirmation&)> answer = {},
                 const std::string& account = "A0001",
                 const std::string& codpre = "000100010001000") {
        close();
        payments::DebtSettings s;
        s.asOf = fecha;
        debt = run(s, account);
        CollectedPayment p{account, codpre, fecha, received, &debt};
        opened = false;
        shown.clear();
        return LLENAR_PREDIAL(program, p, deposit, [&](payments::PostingConfirmation& c) {
            opened = true;
            shown = c.relacion();
            comprobante = c.comprobante();
            if (answer)
                answer(c);
            else
                c.aceptar();
        });
    }

    payments::Debt debt;
    Deposit deposit{"11100501", "RECAUDO0615"};
    bool opened = false;
    std::vector<payments::SummaryRow> shown;
    std::string comprobante;
};

}  // namespace bank::testing
