#pragma once
// Data folders VIG15 and VIG16 for the year-end closing: the closed year's ledger with its
// concepts and one liquidation line, the next year's folder as the set-up pass leaves it (empty
// tables), and helpers that write ledger rows and compare tables.

#include <map>

#include "integration/year_closing.h"
#include "integration_support.h"
#include "xbase/index/structural.h"

namespace integration::testing {

class ClosingFolder : public IntegrationFolder {
  protected:
    void SetUp() override {
        IntegrationFolder::SetUp();
        for (const char* t : {"IPMLQPRV", "IPCONCEP", "IPPARAME"})
            Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                             data() / (std::string(t) + ".DBF"));
        {
            auto c = Table::open(data() / "IPCONCEP.DBF");
            c->append({Value("SOBTA"), Value("SOBRETASA"), Value("P"), Value("P"), Value(2.0),
                       Value(false)});
        }
        {
            auto t = Table::open(data() / "IPMLQPRV.DBF");
            uint32_t r = t->appendBlank();
            t->put(r, t->fieldIndex("renglon"), Value(1.0));
            t->put(r, t->fieldIndex("codcon"), Value("IMPRE"));
            t->put(r, t->fieldIndex("cxcvan"), Value("13059901"));
            t->put(r, t->fieldIndex("an_prc"), Value("ANPRC"));
            t->put(r, t->fieldIndex("an_prco"), Value("ANPRCO"));
            t->put(r, t->fieldIndex("an_prdo"), Value("ANPRDO"));
        }
        std::ofstream(data() / "IPCONFIG.MEM") << "XA C \"uno\"\n";
        {
            // The ledger with tags, as the set-up pass leaves it.
            auto t = Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive);
            xbase::IndexSet& set = xbase::createStructuralIndex(*t);
            for (const char* tag : {"apu_dir", "numero", "prdopago"}) set.createTag(tag, tag);
        }
        fs::create_directories(next());
        // The set-up pass of a first start leaves its tables empty there, in its own case.
        Table::copyFiles(programDir / "IPTRAIDC.ORG", next() / "IPTRAIDC.DBF");
        Table::copyFiles(programDir / "IPMAE.ORG", next() / "ipmae.dbf");
    }
    fs::path next() const { return programDir / "VIG16"; }

    // A ledger row: account, bill number, tax year, voucher kind, concept, amount, date.
    uint32_t row(const fs::path& folder, const std::string& apu, const std::string& numero,
                 int year, const std::string& tipoComp, const std::string& codcon, double monto,
                 xbase::Date emision, bool deleted = false) {
        auto t = Table::open(folder / "IPTRAIDC.DBF");
        uint32_t r = t->appendBlank();
        auto put = [&](const char* f, Value v) { t->put(r, t->fieldIndex(f), std::move(v)); };
        put("codigo", Value("13050501"));
        put("apu_dir", Value(apu));
        put("numero", Value(numero));
        put("prdopago", Value(double(year)));
        put("tipo_comp", Value(tipoComp));
        put("tipo", Value(tipoComp == "IN" ? "CA" : "FC"));
        put("comproba", Value(tipoComp + numero.substr(2)));
        put("codcon", Value(codcon));
        put("monto", Value(monto));
        put("emision", Value(emision));
        put("cod_prc", Value("CPRC"));
        put("cod_prco", Value("CPRCO"));
        put("cod_prdo", Value("CPRDO"));
        put("detalle", Value("fila " + std::to_string(r)));
        if (deleted) t->setDeleted(r, true);
        return r;
    }
    uint32_t row15(const std::string& apu, const std::string& numero, const std::string& tipoComp,
                   const std::string& codcon, double monto, bool deleted = false) {
        return row(data(), apu, numero, 2015, tipoComp, codcon, monto,
                   xbase::Date::fromYmd(2015, 6, 1), deleted);
    }

    YearClosing::Outcome close(std::vector<desk::Answer> answers = {desk::Answer::Yes}) {
        for (auto a : answers) ui.answer(a);
        YearClosing c(program);
        c.stepDelay = std::chrono::milliseconds(0);
        if (beforeCarriedRow) c.beforeCarriedRow = beforeCarriedRow;
        auto o = c.aceptar();
        last = c.last;
        return o;
    }

    // The ledger's rows, and its data file's bytes, before a closing: afterwards the data
    // folder's ledger and IPHISTOR hold them.
    void keepLedger() {
        ledgerBefore = bytes(data() / "IPTRAIDC.DBF");
        indexBefore = bytes(data() / "IPTRAIDC.CDX");
    }
    void expectLedgerKept() {
        ASSERT_FALSE(indexBefore.empty());
        EXPECT_EQ(bytes(data() / "IPTRAIDC.DBF"), ledgerBefore);
        EXPECT_EQ(bytes(data() / "IPTRAIDC.CDX"), indexBefore);
        EXPECT_EQ(bytes(data() / "IPHISTOR.DBF"), ledgerBefore);
        EXPECT_EQ(bytes(data() / "IPHISTOR.CDX"), indexBefore);
    }
    // Every file of a folder with its bytes.
    static std::map<std::string, std::string> folderBytes(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) out[e.path().filename().string()] = bytes(e.path());
        return out;
    }

    std::function<void(size_t)> beforeCarriedRow;
    YearClosing::Timings last;
    std::string ledgerBefore, indexBefore;
};

}  // namespace integration::testing
