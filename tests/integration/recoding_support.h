#pragma once
// A data folder for the recodings of the ledger: one liquidation line whose every code is
// distinct (each holds its field's name in capitals), ledger rows whose every code reads "old",
// and the codes of a row read back.

#include <map>

#include "integration/recoding.h"
#include "integration_support.h"
#include "templates/table_access.h"

namespace integration::testing {

using xbase::Table;
using xbase::Value;

// The fields the recoding may write.
inline const char* const kCodes[] = {"codigo",    "cod_prc",   "cod_prd",  "cod_prdo", "cod_prco",
                                     "cod_prdoc", "cod_prcoc", "in_prc",   "in_prdo",  "in_prd",
                                     "in_prdoc",  "in_prco",   "in_prcoc", "an_prc",   "an_prdo",
                                     "an_prd",    "an_prdoc",  "an_prco",  "an_prcoc"};

class RecodingTest : public IntegrationFolder {
  protected:
    void SetUp() override {
        IntegrationFolder::SetUp();
        for (const char* t : {"IPMLQPRV", "IPCONCEP"})
            Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                             data() / (std::string(t) + ".DBF"));
    }
    // A liquidation line: every code distinct, named by its field ("an_prco" holds "AN_PRCO"),
    // except those given empty in `without`.
    void addLine(const std::string& codcon, std::vector<std::string> without = {},
                 int renglon = 1) {
        auto t = Table::open(data() / "IPMLQPRV.DBF");
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("renglon"), Value(double(renglon)));
        t->put(r, t->fieldIndex("codcon"), Value(codcon));
        for (const char* f :
             {"cxcvac",    "cxcvan",  "cod_prc", "cod_prd",  "cod_prdo", "cod_prco", "cod_prdoc",
              "cod_prcoc", "in_prc",  "in_prdo", "in_prd",   "in_prdoc", "in_prco",  "in_prcoc",
              "an_prc",    "an_prdo", "an_prd",  "an_prdoc", "an_prco",  "an_prcoc"}) {
            if (std::find(without.begin(), without.end(), f) != without.end()) continue;
            std::string v = f;
            for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            t->put(r, t->fieldIndex(f), Value("  " + v + " "));  // blanks around: trimmed
        }
    }
    // A ledger row whose every code reads "old".
    uint32_t addRow(const std::string& codcon, int year, const std::string& tipoComp) {
        auto t = Table::open(data() / "IPTRAIDC.DBF");
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("apu_dir"), Value("A0001"));
        t->put(r, t->fieldIndex("codcon"), Value(codcon));
        t->put(r, t->fieldIndex("prdopago"), Value(double(year)));
        t->put(r, t->fieldIndex("tipo_comp"), Value(tipoComp));
        t->put(r, t->fieldIndex("monto"), Value(100.0));
        for (const char* f : kCodes) t->put(r, t->fieldIndex(f), Value("old"));
        return r;
    }
    std::map<std::string, std::string> codesOf(uint32_t recno) {
        auto t = Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::ReadOnly);
        std::map<std::string, std::string> out;
        for (const char* f : kCodes)
            out[f] = templates::trimmed(t->get(recno, t->fieldIndex(f)).str());
        return out;
    }
    bool run(std::function<void(size_t, uint32_t)> hook = {},
             const std::vector<RecodeStep>& steps = kPreviousYearRecoding) {
        Recoding r(program, steps);
        r.stepDelay = std::chrono::milliseconds(0);
        r.beforeRow = std::move(hook);
        auto ledger = Table::open(data() / "IPTRAIDC.DBF");
        return r.runOver(*ledger);
    }
};

// What a row of the concept holds after the run, by the pieces the rules set.
inline std::map<std::string, std::string> expected(
    const std::map<std::string, std::string>& pieces) {
    std::map<std::string, std::string> out;
    for (const char* f : kCodes) out[f] = "old";
    for (const auto& [k, v] : pieces) out[k] = v;
    return out;
}

}  // namespace integration::testing
