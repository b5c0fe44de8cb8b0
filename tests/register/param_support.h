#pragma once
// A data folder with the parameter record and the numbering, due-date, cash-box, certificate
// and layout tables as their templates make them, the list of parameter screens in the program
// folder, and a working year, for the general-parameter rules and screens.

#include "register_support.h"
#include "templates/template_def.h"

namespace reg::testing {

class ParamFixture : public DataFixture {
  protected:
    void SetUp() override {
        DataFixture::SetUp();
        for (const char* t :
             {"IPPARAME", "IPCONSEC", "IPFCHVEN", "IPEBADE", "IPDISTRI", "IPCONSEP"})
            fromTemplate(t);
        const templates::TemplateDef* list =
            templates::findTemplate(templateDefs(), "IPFPARAM.ORG");
        ASSERT_NE(list, nullptr);
        templates::writeTemplate(*list, root);
        program.set("g_periodo", std::string("2015"));
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.setParameters(shell::ParameterRecord::read(data()));
    }
    // `table`.DBF in the data folder as its template makes it, starting rows included.
    void fromTemplate(const std::string& table) {
        const templates::TemplateDef* def = templates::findTable(templateDefs(), table);
        ASSERT_NE(def, nullptr) << table;
        std::filesystem::create_directories(root / "tpl");
        templates::writeTemplate(*def, root / "tpl");
        xbase::Table::copyFiles(root / "tpl" / def->fileName, data() / (table + ".DBF"));
    }
    // The certificate's rate table, with the fields of every concept's rate table.
    void makePazsa(const std::vector<Row>& rows) {
        const templates::TemplateDef* def = templates::findTable(templateDefs(), "IPIMPRE");
        ASSERT_NE(def, nullptr);
        auto t = xbase::Table::create(data() / "IPPAZSA.DBF", def->fields, {}, true);
        for (auto r : rows) {
            r.resize(def->fields.size());
            for (size_t i = 0; i < r.size(); ++i)
                if (r[i].isNull()) r[i] = reg::blankValue(def->fields[i]);
            t->append(r);
        }
    }
    shell::ParameterRecord row() const { return shell::ParameterRecord::read(data()); }
    double global(const char* name) const { return program.number(name); }
};

}  // namespace reg::testing
