#pragma once
// A data folder for the debt liquidation: billing's folder with the priority and rate tables,
// the lines IMPRE, BOMBE, CAS, CORPO and a total line, the working date 15 June 2015, and
// helpers that write one account's ledger rows, rates and concepts.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "billing/billing_support.h"
#include "payments/debt.h"
#include "posting/ledger_row.h"

namespace payments::testing {

using xbase::Date;
using xbase::Value;

inline Date D(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

struct Row {
    std::string tipo = "FC";
    std::string numero;
    std::string codcon = "IMPRE";
    int prdopago = 2014;
    Date emision, vence;
    double monto = 0;
    std::optional<double> interes;
    std::string tipoComp = "NC";
    std::string account = "A0001";
};

// A payment row of account A0001 under voucher IP000057 (bill IP000010, year 2014, paid 15 June
// 2015), its net in cash on 110505 unless `cash` is false.
inline posting::LedgerRow paidRow(const std::string& codcon, double monto, double interes = 0,
                                  double de = 0, const std::string& detalle = "", int year = 2014,
                                  bool cash = true) {
    posting::Settlement s;
    s.codigo = "1305" + codcon;
    s.apu_dir = "A0001";
    s.numero = "IP000010";
    s.comproba = "IP000057";
    s.detalle = detalle.empty() ? "Pago " + codcon : detalle;
    s.codcon = codcon;
    s.emision = D(2015, 6, 15);
    s.prdopago = year;
    s.monto = monto;
    s.interes = interes;
    s.de = de;
    s.neto = monto + interes - de;
    s.cod_int = "4105";
    s.cod_de = "5305";
    if (cash) {
        s.codigo_ban = "110505";
        s.tipo_ban = "FE";
        s.numero_ban = s.detall_ban = "EFECTIVO";
        s.monto_ban = s.neto;
    }
    return posting::paymentRow(s);
}

class DebtFolder : public billing::testing::BillingFolder {
  protected:
    void SetUp() override {
        BillingFolder::SetUp();
        for (const char* t : {"IPPRRIDA", "IPINTEAN", "IPDESCAN", "IPDIAAC"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        program.set("g_fecha", Value(D(2015, 6, 15)));
        program.set("g_periodo", Value("2015"));
        auto p = program.parameters();
        p.redgnral = 0;
        p.redlqdar = 0;
        p.fechaliq = 2;  // interest from the due date
        p.liqinteres = 2;
        p.autodesc = 2;
        p.sobta = 1;
        program.setParameters(p);
        setLines({{1, "IMPUESTO PREDIAL", "IMPRE"},
                  {2, "SOBRETASA BOMBERIL", "BOMBE"},
                  {3, "CORPORACION CAS", "CAS"},
                  {4, "CORPORACION CORPO", "CORPO"},
                  {5, "TOTAL =IMPRE+BOMBE", ""}});
        addConcept("BOMBE", "F", "F");
        addConcept("CAS", "P", "P");
        addConcept("CORPO", "P", "P");
        priority("IMPRE", 2);
        priority("BOMBE", 3);
        property = addProperty("A0001", "000100010001000");
    }

    // Appends a row; the table stays open until close().
    void set(const std::string& table, const std::vector<std::pair<std::string, Value>>& values) {
        auto& t = open_[table];
        if (!t) t = xbase::Table::open(data() / (table + ".DBF"));
        uint32_t r = t->appendBlank();
        for (const auto& [f, v] : values) t->put(r, t->fieldIndex(f), v);
    }
    void addConcept(const std::string& code, const std::string& cnt, const std::string& gen) {
        set("IPCONCEP",
            {{"codcon", Value(code)}, {"cntblzar", Value(cnt)}, {"generar", Value(gen)}});
    }
    void priority(const std::string& code, int n) {
        set("IPPRRIDA", {{"codcon", Value(code)}, {"numeprio", Value(n)}});
    }
    void intean(const std::string& year, double rate, const std::string& list) {
        set("IPINTEAN",
            {{"periodo", Value(year)}, {"porcentaje", Value(rate)}, {"conceptos", Value(list)}});
    }
    void descan(const std::string& year, double rate, const std::string& list) {
        set("IPDESCAN",
            {{"periodo", Value(year)}, {"porcentaje", Value(rate)}, {"conceptos", Value(list)}});
    }
    void diaac(int mes, double descuento, double intereses, const std::string& list) {
        set("IPDIAAC", {{"periodo", Value("2015")},
                        {"mes", Value(mes)},
                        {"descuento", Value(descuento)},
                        {"intereses", Value(intereses)},
                        {"conceptos", Value(list)}});
    }
    void add(const Row& r) {
        std::vector<std::pair<std::string, Value>> v = {{"apu_dir", Value(r.account)},
                                                        {"tipo", Value(r.tipo)},
                                                        {"numero", Value(r.numero)},
                                                        {"codcon", Value(r.codcon)},
                                                        {"prdopago", Value(r.prdopago)},
                                                        {"emision", Value(r.emision)},
                                                        {"vence", Value(r.vence)},
                                                        {"monto", Value(r.monto)},
                                                        {"tipo_comp", Value(r.tipoComp)},
                                                        {"codigo", Value("1305" + r.codcon)},
                                                        {"detalle", Value("Cobro " + r.codcon)}};
        if (r.interes) v.push_back({"interes", Value(*r.interes)});
        set("IPTRAIDC", v);
    }
    // A bill row: emitted 1 January of its year, due as given.
    void bill(const std::string& numero, int year, Date vence, double monto,
              const std::string& codcon = "IMPRE") {
        add({"FC", numero, codcon, year, D(year, 1, 1), vence, monto});
    }
    void pay(const std::string& numero, int year, Date vence, double monto, Date on,
             const std::string& codcon = "IMPRE", std::optional<double> interes = {}) {
        add({"CA", numero, codcon, year, on, vence, -monto, interes, "IN"});
    }
    void setProperty(const std::string& field, Value v) {
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        t->put(property, t->fieldIndex(field), v);
    }

    // The account's debt; its IPMAE record found by the engine unless given.
    Debt run(DebtSettings s = {}, const std::string& account = "A0001",
             std::optional<uint32_t> recno = {}) {
        DebtEngine engine(program, s);
        return engine.liquidate(account, recno ? *recno : engine.propertyOf(account));
    }

    void close() { open_.clear(); }

    uint32_t property = 0;

  private:
    std::map<std::string, std::unique_ptr<xbase::Table>> open_;
};

}  // namespace payments::testing
