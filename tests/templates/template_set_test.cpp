// The project's own template definitions: complete, consistent with the tags the reindex pass
// builds, and keeping the field positions that readers by position rely on.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "templates/template_def.h"

namespace {

const std::vector<templates::TemplateDef>& projectSet() {
    static const auto set = templates::readTemplateSet(IP_TEMPLATE_DEFS);
    return set;
}

const templates::TemplateDef& byName(const std::string& file) {
    const auto* def = templates::findTemplate(projectSet(), file);
    if (!def) throw std::runtime_error("no template " + file);
    return *def;
}

std::vector<std::string> fieldNames(const templates::TemplateDef& def) {
    std::vector<std::string> names;
    for (const auto& f : def.fields) names.push_back(f.name);
    return names;
}

TEST(TemplateSet, HoldsEveryTemplateTheSystemCopies) {
    const char* required[] = {
        // the set-up list
        "IPDESCAN.ORG", "IPAVALUO.ORG", "IPESTRAT.ORG", "IPFCHVEN.ORG", "IPFCTRA.ORG",
        "IPFPARAM.ORG", "IPINTEAN.ORG", "IPMAE.ORG", "IPMLQPRV.ORG", "IPOTRPRO.ORG", "IPPARAME.ORG",
        "IPPRRIDA.ORG", "IPSECTOR.ORG", "IPTABLAS.ORG", "IPTIPPRE.ORG", "IPTRAIDC.ORG",
        "IPZONAS.ORG", "IPCONCEP.ORG", "IPCONSEC.ORG", "IPDIAAC.ORG", "IPEBADE.ORG", "IPFRMPGO.ORG",
        "IPCONAVA.ORG", "IPCAMFAC.ORG", "IPMAECON.ORG", "IPIMPRE.ORG", "IPCAS.ORG", "IPRECOF.ORG",
        "IPPASSWO.ORG", "IPUSUARI.ORG", "IPREGIST.ORG",
        // the reorganise list beyond it
        "IPDESESP.ORG", "IPCONLIQ.ORG", "IPLIQBAS.ORG", "IPRECIBO.ORG", "IPTRASAL.ORG",
        "KVTMPREF.ORG", "IPDISTRI.ORG", "IPCONSEP.ORG",
        // the files the reorganise pass replaces
        "IPDIR.ORG", "IPTRACON.ORG", "IPTRAPRE.ORG", "IPTRABAN.ORG", "KVAUTO.PAN", "ICTRABAN.ORG",
        // read in the program folder, the voucher pool, and the suite's stand-in tables
        "KVCTL.ORG", "IPCONSE.ORG", "KVMAE.ORG", "KVMAEPRE.ORG", "KVBANCO.ORG", "KVINTPRE.ORG",
        "KVDIR.ORG",
        // the bank collection log, made on first use
        "IPRECBAN.ORG"};
    for (const char* name : required)
        EXPECT_NE(templates::findTemplate(projectSet(), name), nullptr) << name;
    EXPECT_EQ(projectSet().size(), std::size(required));
}

// Every key expression joins fields of its own table, so a misspelt field cannot slip through to
// the reindex pass.
TEST(TemplateSet, TagKeysNameFieldsOfTheirTable) {
    int tags = 0;
    for (const auto& def : projectSet()) {
        for (const auto& tag : def.tags) {
            ++tags;
            std::istringstream parts(tag.expression);
            std::string part;
            while (std::getline(parts, part, '+'))
                EXPECT_GE(def.fieldIndex(part), 0) << def.fileName << " tag " << tag.name;
        }
    }
    EXPECT_EQ(tags, 35);  // the reindex pass's 31 tags and the three user tables' four
    const auto* ipmae = templates::findTable(projectSet(), "ipmae");
    ASSERT_NE(ipmae, nullptr);
    ASSERT_EQ(ipmae->tags.size(), 6u);
    EXPECT_EQ(ipmae->tags[5].name, "ipmaex6");
    EXPECT_EQ(ipmae->tags[5].expression, "direccion");
}

// Billing reads the liquidation lines by position and the staging and ledger tables take rows in
// field order; the upgrades append fields at the end, so a template's newer fields come last.
TEST(TemplateSet, KeepsTheFieldPositionsReadersRelyOn) {
    const auto lines = fieldNames(byName("IPMLQPRV.ORG"));
    const std::vector<std::string> linesOrder = {
        "RENGLON",   "ACTIVIDAD", "CONTRIBUYE", "CXCVAC",  "CXCVAN",   "INGVAC",   "DESCUENTO",
        "INTVAC",    "INTVAN",    "CODCON",     "COD_PRC", "COD_PRD",  "COD_PRDO", "COD_PRCO",
        "COD_PRDOC", "COD_PRCOC", "NOCNTBLZAR", "BASE",    "MARCAR",   "GENFAC",   "IN_PRC",
        "IN_PRDO",   "IN_PRD",    "IN_PRDOC",   "IN_PRCO", "IN_PRCOC", "AN_PRC",   "AN_PRDO",
        "AN_PRD",    "AN_PRDOC",  "AN_PRCO",    "AN_PRCOC"};
    EXPECT_EQ(lines, linesOrder);

    const auto ledger = fieldNames(byName("IPTRAIDC.ORG"));
    ASSERT_EQ(ledger.size(), 57u);
    EXPECT_EQ(ledger[44], "NOCNTBLZAR");
    EXPECT_EQ(ledger[45], "IN_PRC");
    EXPECT_EQ(ledger[56], "AN_PRCOC");

    const auto property = fieldNames(byName("IPMAE.ORG"));
    EXPECT_EQ(property[property.size() - 2], "PERSONA");
    EXPECT_EQ(property.back(), "DIGVERI");
    EXPECT_EQ(fieldNames(byName("IPPARAME.ORG")).back(), "ANODSCTO");
    EXPECT_EQ(fieldNames(byName("IPEBADE.ORG")).back(), "RECIBO");

    // The bank lines are the accounting line plus the payment date's parts.
    auto bank = fieldNames(byName("IPTRABAN.ORG"));
    auto account = fieldNames(byName("IPTRACON.ORG"));
    EXPECT_EQ(fieldNames(byName("IPTRAPRE.ORG")), account);
    account.insert(account.end(), {"DIA", "MES", "ANO"});
    EXPECT_EQ(bank, account);
}

TEST(TemplateSet, BringsTheRowsNewTablesStartWith) {
    EXPECT_EQ(byName("IPPARAME.ORG").rows.size(), 1u);
    EXPECT_EQ(byName("IPFPARAM.ORG").rows.size(), 18u);
    EXPECT_EQ(byName("IPTABLAS.ORG").rows.size(), 10u);
    const auto& dates = byName("IPFCHVEN.ORG");
    ASSERT_EQ(dates.rows.size(), 12u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(dates.rows[i][0], xbase::Value(static_cast<int>(i + 1)));
    // The payer table is dBASE III with its memo file.
    EXPECT_EQ(byName("IPDIR.ORG").version, 0x03);
    EXPECT_TRUE(byName("IPDIR.ORG").hasMemo());
}

}  // namespace
