// The bank collection screen's work: the refusals, the properties found by cadastral code, the
// debt liquidated with the screen's settings into receipt rows, and what follows by the process
// name (the receipts and their viewer, nothing, or the hand-over to the collection run).

#include "bank/collection_receipts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "bank/ui/pagosbancos.h"
#include "desk/screen_registry.h"
#include "payments/payments_support.h"
#include "platform/launcher.h"
#include "templates/table_access.h"

namespace bank::testing {
namespace {

using payments::testing::D;
using xbase::Date;
using xbase::Value;
namespace fs = std::filesystem;

constexpr const char* kCode1 = "000100010001000";  // A0001, the fixture's property
constexpr const char* kCode2 = "000200020002000";  // A0002

struct Receipt {
    std::string file;
    std::vector<std::string> arguments;
    receipts::ReceiptData data;
};

class CollectionScreen : public payments::testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        close();
        xbase::Table::copyFiles(programDir / "IPEBADE.ORG", data() / "IPEBADE.DBF");
        setLines({{1, "IMPUESTO PREDIAL", "IMPRE"},
                  {2, "SOBRETASA BOMBERIL", "BOMBE"},
                  {3, "CORPORACION CAS", "CAS"},
                  {4, "OTRO CONCEPTO", "OTRO"}});
        for (const char* c : {"IMPRE", "BOMBE", "CAS", "OTRO"}) setRates(c, {});
        // IPCONCEP: IMPRE, BOMBE, CAS, CORPO (the folder's), then RECIB and OTRO.
        addConcept("RECIB", "F", "F");
        addConcept("OTRO", "F", "F");
        second = addProperty("A0002", kCode2);
        bank("BANCO UNO", "111", true);
        bank("BANCO DOS", "222", false);
        bank("BANCO TRES", "333", true);
        close();
        std::ofstream(data() / "RECAUDO.TXT") << "lineas\n";
        std::ofstream(programDir / "MELSAK.EXE") << "#!/bin/sh\n";
        program.launcher = &launcher;
        programs.add("recibomerlat", [this](const receipts::ClientCall& c) {
            printed.push_back({c.outputFile, c.arguments, c.data});
        });
    }
    void bank(const std::string& nombre, const std::string& cuenta, bool recibo) {
        set("IPEBADE",
            {{"nombre", Value(nombre)}, {"cuenta", Value(cuenta)}, {"recibo", Value(recibo)}});
    }
    CollectionReceipts screen() {
        close();
        CollectionSteps steps;
        steps.read = [this](const fs::path& p) -> std::optional<std::vector<std::string>> {
            read.push_back(p);
            return lines;
        };
        steps.handOver = [this](const fs::path& p, const std::string& name) {
            handedOver.push_back({p.string(), name});
        };
        return CollectionReceipts(program, programs, steps);
    }
    CollectionInput input(std::string proceso = "RECAUDO_MERLAT", Date fecha = D(2015, 6, 15)) {
        return {"RECAUDO.TXT   ", fecha, std::move(proceso)};
    }
    std::vector<std::string> texts() {
        std::vector<std::string> s;
        for (const auto& m : ui.messages()) s.push_back(m.text);
        return s;
    }
    std::vector<int> years(const receipts::Facturecibo& f, const std::string& cuenta) {
        std::vector<int> y;
        for (const auto& r : f.rows)
            if (r.cuenta == cuenta) y.push_back(r.ano);
        return y;
    }

    uint32_t second = 0;
    std::vector<std::string> lines{kCode1};
    std::vector<fs::path> read;
    std::vector<std::pair<std::string, std::string>> handedOver;
    receipts::ClientPrograms programs;
    std::vector<Receipt> printed;
    platform::RecordingLauncher launcher;
};

TEST(CollectionAction, ByTheProcessName) {
    struct Case {
        const char* name;
        CollectionAction action;
    };
    for (const Case& c :
         {Case{"RECAUDO_MERLAT", CollectionAction::MerlatReceipts},
          Case{"recaudo_merlat  ", CollectionAction::MerlatReceipts},
          Case{"TARMEL", CollectionAction::Nothing},
          Case{"reciboTarmel", CollectionAction::Nothing},
          Case{"TARMELMOROSOS", CollectionAction::Nothing},
          Case{"VIRALA", CollectionAction::Nothing},
          Case{"RECIBOCORVENA", CollectionAction::Nothing},
          Case{"RECIBOBRISAL", CollectionAction::Nothing},
          Case{"BRISALMOROSOS", CollectionAction::Nothing},
          Case{"RECIBOFISCAR ", CollectionAction::Nothing},
          // A misspelt name, a leading blank and the empty name hand over.
          Case{"RECAUDO_MERLA", CollectionAction::HandOver},
          Case{" RECAUDO_MERLAT", CollectionAction::HandOver}, Case{"", CollectionAction::HandOver},
          Case{"BANCO", CollectionAction::HandOver}})
        EXPECT_EQ(actionOf(c.name), c.action) << c.name;
}

// Each refusal says its message, liquidates nothing and leaves the screen open.
TEST_F(CollectionScreen, RefusalsBeforeAnythingIsLiquidated) {
    bill("IP000001", 2014, D(2014, 3, 31), 100);
    close();
    struct Case {
        const char* what;
        std::string nomfactura;
        std::vector<std::string> lines;
        std::string missing;  // a concept taken out of IPCONCEP
        std::string said;
    };
    const std::string folder = data().string() + "/";
    for (const Case& c : {Case{"empty name", "", {kCode1}, "", "Archivo no existe " + folder},
                          Case{"no such file",
                               "NOHAY.TXT",
                               {kCode1},
                               "",
                               "Archivo no existe " + folder + "NOHAY.TXT"},
                          Case{"no record", "RECAUDO.TXT", {}, "", "No existe Información"},
                          Case{"CAS missing",
                               "RECAUDO.TXT",
                               {kCode1},
                               "CAS",
                               "No existe el concepto CAS en la tabla de conceptos"},
                          Case{"RECIB missing",
                               "RECAUDO.TXT",
                               {kCode1},
                               "RECIB",
                               "No existe el concepto RECIB en la tabla de conceptos"}}) {
        ui.clear();
        lines = c.lines;
        if (!c.missing.empty()) {
            auto t = xbase::Table::open(data() / "IPCONCEP.DBF");
            for (uint32_t r = 1; r <= t->recordCount(); ++r)
                if (templates::trimmed(t->get(r, t->fieldIndex("codcon")).str()) == c.missing)
                    t->setDeleted(r, true);
        }
        auto s = screen();
        CollectionInput in = input();
        in.nomfactura = c.nomfactura;
        EXPECT_EQ(s.aceptar(in), CollectionReceipts::Result::Refused) << c.what;
        EXPECT_EQ(texts(), std::vector<std::string>{c.said}) << c.what;
        EXPECT_EQ(s.liquidated(), 0) << c.what;
        EXPECT_TRUE(printed.empty() && handedOver.empty()) << c.what;
        if (!c.missing.empty()) {
            auto t = xbase::Table::open(data() / "IPCONCEP.DBF");
            for (uint32_t r = 1; r <= t->recordCount(); ++r) t->setDeleted(r, false);
        }
    }
    // The missing concepts stop nothing on a hand-over: it does not liquidate.
    EXPECT_EQ(read.size(), 3u);
}

// Two properties, an unknown code and a property without debt: two receipts in account order,
// the years 1980 through the year of "Fecha", every receipt number zero, the two receipt banks,
// then the viewer on "a.txt".
TEST_F(CollectionScreen, ReceiptsOfTheCollectedProperties) {
    addProperty("A0003", "000300030003000");
    bill("IP000001", 1979, D(1979, 3, 31), 10);
    bill("IP000002", 1980, D(1980, 3, 31), 20);
    bill("IP000003", 2015, D(2015, 3, 31), 30);
    bill("IP000004", 2016, D(2016, 3, 31), 40);
    add({"FC", "IP000005", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 50, {}, "NC", "A0002"});
    addAvaluo("A0001", 1980, 1000);
    addAvaluo("A0001", 2015, 2000);
    addAvaluo("A0002", 2014, 3000);
    // The second account first in the file; the unknown code and A0003 (no debt) say nothing.
    lines = {kCode2, "999999999999999", "000300030003000", kCode1};
    auto s = screen();
    ASSERT_EQ(s.aceptar(input()), CollectionReceipts::Result::Done);
    EXPECT_TRUE(ui.messages().empty()) << texts().front();
    EXPECT_EQ(years(s.data().facturecibo, "A0001"), (std::vector<int>{1980, 2015}));
    EXPECT_EQ(years(s.data().facturecibo, "A0002"), (std::vector<int>{2014}));
    const auto& cr = s.data().crFacturaip;
    ASSERT_EQ(cr.rows.size(), 3u);
    EXPECT_EQ(cr.at(0, "cuenta").str(), "A0001");
    EXPECT_EQ(cr.at(2, "cuenta").str(), "A0002");
    for (size_t r = 0; r < cr.rows.size(); ++r) EXPECT_EQ(cr.at(r, "numerorc").num(), 0);
    EXPECT_EQ(s.data().establecimiento.rows.size(), 3u);

    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].file, "a.txt");
    EXPECT_EQ(printed[0].arguments,
              (std::vector<std::string>{"BANCO UNO", "111", "BANCO TRES", "333"}));
    EXPECT_FALSE(program.logical("estaenpagos"));
    EXPECT_EQ(program.text("nombrearchivo"), "a.txt");
    EXPECT_EQ(program.text("G_RECAUDA"), "RECAUDO_MERLAT");
    EXPECT_EQ(program.text("G_NOMFACTURA"), (data() / "RECAUDO.TXT").string());
    EXPECT_EQ(program.date("fecvencimiento"), D(2015, 6, 15));
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].program.filename(), "MELSAK.EXE");
    EXPECT_EQ(launcher.requests[0].arguments,
              (std::vector<std::string>{"ALTF3", data().string(), (data() / "a.txt").string()}));
    EXPECT_FALSE(launcher.requests[0].wait);
    EXPECT_TRUE(handedOver.empty());
}

// "Fecha" empty or before 1980: "Años Incorrectos" once per owing property, every year taken.
TEST_F(CollectionScreen, YearsBefore1980TakeEveryYear) {
    bill("IP000001", 1979, D(1979, 3, 31), 10);
    bill("IP000002", 2016, D(2016, 3, 31), 40);
    add({"FC", "IP000005", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 50, {}, "NC", "A0002"});
    lines = {kCode1, kCode2, "999999999999999"};
    for (const Date fecha : {Date{}, D(1979, 12, 31)}) {
        ui.clear();
        auto s = screen();
        ASSERT_EQ(s.aceptar(input("RECAUDO_MERLAT", fecha)), CollectionReceipts::Result::Done);
        EXPECT_EQ(texts(), (std::vector<std::string>{"Años Incorrectos", "Años Incorrectos"}));
        EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Information);
        EXPECT_EQ(years(s.data().facturecibo, "A0001"), (std::vector<int>{1979, 2016}));
        EXPECT_EQ(years(s.data().facturecibo, "A0002"), (std::vector<int>{2014}));
    }
}

// One receipt bank: the second's name and number are empty.
TEST_F(CollectionScreen, OneReceiptBank) {
    close();
    {
        auto t = xbase::Table::open(data() / "IPEBADE.DBF", xbase::OpenMode::Exclusive);
        t->zap();
    }
    bank("BANCO UNO", "111", true);
    bill("IP000001", 2015, D(2015, 3, 31), 30);
    auto s = screen();
    s.aceptar(input());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].arguments, (std::vector<std::string>{"BANCO UNO", "111", "", ""}));
}

// Another client's name liquidates and stops; the empty name and any other hand the file over
// without liquidating; no viewer when neither suite program is there.
TEST_F(CollectionScreen, WhatFollowsByTheProcessName) {
    bill("IP000001", 2015, D(2015, 3, 31), 30);
    struct Case {
        std::string proceso;
        bool liquidates, handsOver;
        std::string handed;  // the name the run is given
    };
    for (const Case& c : {Case{"RECIBOFISCAR", true, false, ""}, Case{"", false, true, ""},
                          Case{"recaudo_merla ", false, true, "RECAUDO_MERLA"}}) {
        handedOver.clear();
        auto s = screen();
        EXPECT_EQ(s.aceptar(input(c.proceso)), CollectionReceipts::Result::Done) << c.proceso;
        EXPECT_EQ(s.liquidated() > 0, c.liquidates) << c.proceso;
        EXPECT_TRUE(printed.empty());
        EXPECT_TRUE(launcher.requests.empty());
        if (c.handsOver) {
            ASSERT_EQ(handedOver.size(), 1u);
            EXPECT_EQ(handedOver[0].first, (data() / "RECAUDO.TXT").string());
            EXPECT_EQ(handedOver[0].second, c.handed);
        } else {
            EXPECT_TRUE(handedOver.empty());
        }
    }
    fs::remove(programDir / "MELSAK.EXE");
    auto s = screen();
    EXPECT_EQ(s.aceptar(input()), CollectionReceipts::Result::Done);
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_TRUE(launcher.requests.empty());
}

// facturecibo: a column per IPCONCEP row in its order; the printed concepts filled from the
// liquidation, any other zero; one row per bill with its number; `saldo` 0, −t2, −(t2 + t3).
TEST_F(CollectionScreen, ReceiptRows) {
    bill("IP000001", 2012, D(2012, 3, 31), 100);
    bill("IP000001", 2012, D(2012, 3, 31), 7, "OTRO");
    bill("IP000002", 2013, D(2013, 3, 31), 200);
    bill("IP000002", 2013, D(2013, 3, 31), 9, "BOMBE");
    bill("IP000003", 2014, D(2014, 3, 31), 300);
    bill("IP000004", 2014, D(2014, 6, 30), 400);
    pay("IP000003", 2014, D(2014, 3, 31), 100, D(2014, 3, 1));
    // A0002 without any payment.
    add({"FC", "IP000009", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 50, {}, "NC", "A0002"});
    lines = {kCode1, kCode2};
    auto s = screen();
    ASSERT_EQ(s.aceptar(input()), CollectionReceipts::Result::Done);
    const auto& f = s.data().facturecibo;
    EXPECT_EQ(f.concepts,
              (std::vector<std::string>{"IMPRE", "BOMBE", "CAS", "CORPO", "RECIB", "OTRO"}));
    ASSERT_EQ(f.rows.size(), 5u);
    struct Want {
        int ano;
        std::string numero, cuenta;
        double vlrliq;
    };
    const std::vector<Want> want{{2012, "IP000001", "A0001", 107},
                                 {2013, "IP000002", "A0001", 209},
                                 {2014, "IP000003", "A0001", 200},
                                 {2014, "IP000004", "A0001", 400},
                                 {2014, "IP000009", "A0002", 50}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(f.rows[i].ano, want[i].ano) << i;
        EXPECT_EQ(f.rows[i].numero, want[i].numero) << i;
        EXPECT_EQ(f.rows[i].cuenta, want[i].cuenta) << i;
        EXPECT_EQ(f.rows[i].vlrliq, want[i].vlrliq) << i;
        EXPECT_EQ(f.rows[i].total_anio, f.rows[i].neto) << i;
    }
    EXPECT_EQ(f.amount(f.rows[0], "IMPRE"), 100);
    EXPECT_EQ(f.amount(f.rows[0], "OTRO"), 0);  // not a printed concept
    EXPECT_EQ(f.amount(f.rows[1], "BOMBE"), 9);
    EXPECT_EQ(f.rows[0].saldo, 0);
    EXPECT_EQ(f.rows[1].saldo, -f.rows[1].total_anio);
    EXPECT_EQ(f.rows[2].saldo, -(f.rows[1].total_anio + f.rows[2].total_anio));
    EXPECT_EQ(f.rows[4].saldo, 0);  // each property starts again
}

// The screen's liquidation against the payments screen's over the same ledger.
TEST_F(CollectionScreen, SettingsAgainstThePaymentsScreen) {
    const Date fecha = D(2015, 6, 15);
    struct Case {
        const char* what;
        std::function<void()> setup;
        // What each run gives: rows, and the first row's interest and amount.
        std::function<void(const payments::Debt& payments, const payments::Debt& screen)> check;
    };
    const std::vector<Case> cases{
        {"an agreement still accrues interest",
         [&] {
             intean("2014", 2, "IMPRE");
             bill("IP1", 2014, D(2015, 5, 1), 600);
             setProperty("actapago", Value("ACTA 12"));
             setProperty("acuerdopag", Value(D(2015, 5, 16)));
         },
         [](const payments::Debt& p, const payments::Debt& s) {
             EXPECT_EQ(p.years.at(0).interes, 0);
             EXPECT_GT(s.years.at(0).interes, 0);
         }},
        {"IPSOBTA not added with g_sobta 2",
         [&] {
             auto t = xbase::Table::create(
                 data() / "IPSOBTA.DBF",
                 {xbase::makeField("desde", 'C', 4), xbase::makeField("hasta", 'C', 4),
                  xbase::makeField("nota", 'C', 10), xbase::makeField("factor", 'N', 10, 4)});
             t->append({Value("2013"), Value("2014"), Value(""), Value(0.0015)});
             addAvaluo("A0001", 2013, 1000000);
             bill("IP1", 2013, D(2013, 3, 31), 100);
             auto par = program.parameters();
             par.sobta = 2;
             program.setParameters(par);
         },
         [](const payments::Debt& p, const payments::Debt& s) {
             EXPECT_EQ(p.years.at(0).vlrliq, 1600);
             EXPECT_EQ(s.years.at(0).vlrliq, 100);
         }},
        {"CORPO rows left out",
         [&] {
             bill("IP1", 2014, D(2014, 3, 31), 100);
             bill("IP1", 2014, D(2014, 3, 31), 300, "CORPO");
         },
         [](const payments::Debt& p, const payments::Debt& s) {
             EXPECT_EQ(p.years.at(0).vlrliq, 400);
             EXPECT_EQ(s.years.at(0).vlrliq, 100);
         }},
        {"IP debit notes of a bill below zero dropped",
         [&] {
             // The bill's rows sum below zero: its notes go, the positive one (debt on the
             // payments screen) too.
             bill("IP1", 2014, D(2014, 3, 31), 100);
             add({"ND", "IP1", "IMPRE", 2014, D(2014, 2, 1), D(2014, 3, 31), 20});
             add({"ND", "IP1", "BOMBE", 2014, D(2014, 2, 1), D(2014, 3, 31), -150});
         },
         [](const payments::Debt& p, const payments::Debt& s) {
             EXPECT_EQ(p.total(), 120);
             EXPECT_EQ(s.total(), 100);
         }},
        {"an empty IPPRRIDA stops nothing",
         [&] {
             xbase::Table::open(data() / "IPPRRIDA.DBF", xbase::OpenMode::Exclusive)->zap();
             bill("IP1", 2014, D(2014, 3, 31), 100);
             pay("", 2014, D(2014, 3, 31), 30, D(2014, 4, 2));
         },
         [](const payments::Debt& p, const payments::Debt& s) {
             EXPECT_FALSE(p.liquidated);
             EXPECT_TRUE(s.liquidated);
             EXPECT_EQ(s.years.at(0).vlrliq, 70);
         }},
        {"one row per bill",
         [&] {
             bill("IP1", 2014, D(2014, 3, 31), 100);
             bill("IP2", 2014, D(2014, 3, 31), 100);
         },
         [](const payments::Debt& p, const payments::Debt& s) {
             EXPECT_EQ(p.years.size(), 1u);
             ASSERT_EQ(s.years.size(), 2u);
             EXPECT_EQ(s.years[0].numero, "IP1");
             EXPECT_EQ(s.years[1].numero, "IP2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        for (const char* t : {"IPTRAIDC", "IPINTEAN", "IPAVALUO"})
            xbase::Table::open(data() / (std::string(t) + ".DBF"), xbase::OpenMode::Exclusive)
                ->zap();
        fs::remove(data() / "IPSOBTA.DBF");
        setProperty("actapago", Value(""));
        setProperty("acuerdopag", Value(Date{}));
        auto par = program.parameters();
        par.sobta = 1;
        program.setParameters(par);
        c.setup();
        close();
        payments::DebtSettings screenSettings;
        screenSettings.asOf = fecha;
        const payments::Debt p = run(screenSettings);
        ui.clear();
        const payments::Debt s = run(collectionSettings(fecha));
        c.check(p, s);
        EXPECT_TRUE(ui.messages().empty());
        if (c.what == std::string("an empty IPPRRIDA stops nothing")) {
            close();
            priority("IMPRE", 2);
            priority("BOMBE", 3);
        }
    }
}

// End to end through the system's receipt program: "a.txt" in the data folder with one receipt
// per active owing property, numbered zero, the two receipt banks; an inactive property is
// passed over.
TEST_F(CollectionScreen, MerlatReceiptsInATxt) {
    addProperty("A0003", "000300030003000", "01", "", 1, false);
    bill("IP000003", 2015, D(2015, 3, 31), 30000);
    add({"FC", "IP000005", "IMPRE", 2015, D(2015, 1, 1), D(2015, 3, 31), 500, {}, "NC", "A0003"});
    addAvaluo("A0001", 2015, 2000000);
    addAvaluo("A0003", 2015, 100000);
    lines = {"000300030003000", kCode1};
    receipts::ClientPrograms real;
    receipts::registerClientPrograms(real);
    programs = real;
    auto s = screen();
    ASSERT_EQ(s.aceptar(input()), CollectionReceipts::Result::Done);
    std::ifstream in(data() / "a.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
        return n;
    };
    EXPECT_EQ(count("VALOR A PAGAR"), 1);
    EXPECT_EQ(count("E00000000"), 1);  // the receipt number, zero
    EXPECT_EQ(count("BANCO UNO"), 1);
    EXPECT_EQ(count("BANCO TRES"), 1);
    EXPECT_EQ(count("LOTE A0003"), 0);
    EXPECT_EQ(texts().front(), "Las Facturas Fueron Generadas con Exito");
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].arguments.back(), (data() / "a.txt").string());
}

// The screen: its opening values; the refusals keep it open with what was typed, a run closes
// it; Esc and "Cancelar" close it having done nothing.
TEST_F(CollectionScreen, TheScreen) {
    program.clock = [] { return xbase::expr::ClockReading{D(2015, 3, 10), 10 * 3600000}; };
    bill("IP000001", 2015, D(2015, 3, 31), 30);
    close();
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    auto open = [&] {
        CollectionSteps steps;
        steps.read = [this](const fs::path&) -> std::optional<std::vector<std::string>> {
            return lines;
        };
        steps.handOver = [this](const fs::path& p, const std::string& n) {
            handedOver.push_back({p.string(), n});
        };
        return std::make_unique<ui::PagosBancos>(services, programs, steps);
    };
    auto box = [](QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name); };
    auto button = [](QWidget& w, const char* name) { return w.findChild<QPushButton*>(name); };

    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Recaudo Bancos");
    EXPECT_TRUE(w->isModal());
    ASSERT_TRUE(box(*w, "nomfactura") && box(*w, "Text4") && box(*w, "proceso_recaudo"));
    EXPECT_EQ(box(*w, "nomfactura")->text(), "");
    EXPECT_EQ(box(*w, "Text4")->text(), "10/03/2015");
    EXPECT_EQ(box(*w, "proceso_recaudo")->text(), "RECAUDO_MERLAT");
    ASSERT_TRUE(button(*w, "BtnAceptar") && button(*w, "BtnCancelar"));
    EXPECT_EQ(button(*w, "BtnAceptar")->text(), "&Aceptar");
    EXPECT_EQ(button(*w, "BtnCancelar")->text(), "&Cancelar");

    w->show();
    box(*w, "nomfactura")->setText("NOHAY.TXT");
    button(*w, "BtnAceptar")->click();
    EXPECT_EQ(ui.lastMessage().text, "Archivo no existe " + (data() / "NOHAY.TXT").string());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(box(*w, "nomfactura")->text(), "NOHAY.TXT");
    lines.clear();
    box(*w, "nomfactura")->clear();
    for (char ch : std::string("recaudo.txt")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
        QCoreApplication::sendEvent(box(*w, "nomfactura"), &key);
    }
    EXPECT_EQ(box(*w, "nomfactura")->text(), "RECAUDO.TXT");
    button(*w, "BtnAceptar")->click();
    EXPECT_EQ(ui.lastMessage().text, "No existe Información");
    EXPECT_TRUE(w->isVisible());
    lines = {kCode1};
    button(*w, "BtnAceptar")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->work().data().facturecibo.rows.size(), 1u);
    EXPECT_EQ(printed.size(), 1u);

    for (bool esc : {true, false}) {
        auto c = open();
        c->show();
        box(*c, "nomfactura")->setText("RECAUDO.TXT");
        if (esc) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(c.get(), &key);
        } else {
            button(*c, "BtnCancelar")->click();
        }
        EXPECT_FALSE(c->isVisible());
        EXPECT_EQ(c->work().liquidated(), 0);
    }
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_TRUE(handedOver.empty());
}

}  // namespace
}  // namespace bank::testing
