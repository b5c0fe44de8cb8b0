#include "templates/template_def.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using templates::parseTemplate;
using templates::TemplateDef;
using templates::TemplateError;

TemplateDef parse(const std::string& text) {
    std::istringstream in(text);
    return parseTemplate(in, "t.tpl");
}

std::vector<TemplateDef> parseSet(const std::vector<std::string>& texts) {
    std::vector<TemplateDef> set;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::istringstream in(texts[i]);
        set.push_back(parseTemplate(in, "t" + std::to_string(i) + ".tpl"));
    }
    templates::resolveTemplateSet(set);
    return set;
}

TEST(TemplateDef, ReadsFieldsTagsAndRowsInOrder) {
    auto def = parse(
        "# a comment line\n"
        "table IPX.ORG   # trailing comment\n"
        "field codigo C 5\n"
        "field Valor N 8 2\n"
        "field vence D\n"
        "field activo L\n"
        "tag ipxx1 codigo+DTOS(vence)\n"
        "row  AÑO1 | -12.5 | 20240229 | T\n"
        "row       |       |          |  \n");
    EXPECT_EQ(def.fileName, "IPX.ORG");
    EXPECT_EQ(def.version, 0x30);
    ASSERT_EQ(def.fields.size(), 4u);
    EXPECT_EQ(def.fields[0].name, "CODIGO");
    EXPECT_EQ(def.fields[0].type, 'C');
    EXPECT_EQ(def.fields[0].width, 5);
    EXPECT_EQ(def.fields[1].name, "VALOR");
    EXPECT_EQ(def.fields[1].width, 8);
    EXPECT_EQ(def.fields[1].decimals, 2);
    EXPECT_EQ(def.fields[2].width, 8);
    EXPECT_EQ(def.fields[3].width, 1);
    ASSERT_EQ(def.tags.size(), 1u);
    EXPECT_EQ(def.tags[0].name, "ipxx1");
    EXPECT_EQ(def.tags[0].expression, "codigo+DTOS(vence)");
    ASSERT_EQ(def.rows.size(), 2u);
    // "AÑO1" is four characters in a field of five although it is five bytes of UTF-8.
    EXPECT_EQ(def.rows[0][0], xbase::Value("AÑO1"));
    EXPECT_EQ(def.rows[0][1], xbase::Value(-12.5));
    EXPECT_EQ(def.rows[0][2], xbase::Value(xbase::Date::fromYmd(2024, 2, 29)));
    EXPECT_EQ(def.rows[0][3], xbase::Value(true));
    EXPECT_EQ(def.rows[1][0], xbase::Value(""));
    EXPECT_EQ(def.rows[1][1], xbase::Value(0.0));
    EXPECT_EQ(def.rows[1][2], xbase::Value(xbase::Date{}));
    EXPECT_EQ(def.rows[1][3], xbase::Value(false));
}

TEST(TemplateDef, MemoWidthFollowsTheVersion) {
    auto old = parse("table P.ORG\nversion 0x03\nfield nota M\n");
    EXPECT_EQ(old.version, 0x03);
    EXPECT_EQ(old.fields[0].width, 10);
    EXPECT_TRUE(old.hasMemo());
    auto fox = parse("table P.ORG\nfield nota M\n");
    EXPECT_EQ(fox.fields[0].width, 4);
}

// Each malformed definition is refused with the line that is wrong.
TEST(TemplateDef, RefusesMalformedDefinitions) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"field a C 5\n", "t.tpl:1:"},
        {"table A.ORG\ntable B.ORG\n", "t.tpl:2:"},
        {"table A.ORG\nfeld a C 5\n", "t.tpl:2:"},
        {"table A.ORG\nfield a X 5\n", "t.tpl:2:"},
        {"table A.ORG\nfield a C\n", "t.tpl:2:"},
        {"table A.ORG\nfield a C 255\n", "t.tpl:2:"},
        {"table A.ORG\nfield a N 21\n", "t.tpl:2:"},
        {"table A.ORG\nfield a N 4 3\n", "t.tpl:2:"},
        {"table A.ORG\nfield a C 5 2\n", "t.tpl:2:"},
        {"table A.ORG\nfield a D 10\n", "t.tpl:2:"},
        {"table A.ORG\nfield a L 1 1\n", "t.tpl:2:"},
        {"table A.ORG\nfield nombre_largo C 5\n", "t.tpl:2:"},
        {"table A.ORG\nfield 1a C 5\n", "t.tpl:2:"},
        {"table A.ORG\nfield a C 5\nversion 0x03\n", "t.tpl:3:"},
        {"table A.ORG\nversion 0x04\n", "t.tpl:2:"},
        {"table A.ORG\nfield a C 5\ntag muy_largo_nombre a\n", "t.tpl:3:"},
        {"table A.ORG\nfield a C 5\ntag t\n", "t.tpl:3:"},
        {"table A.ORG\nfield a C 5\nrow x | y\n", "t.tpl:3:"},
        {"table A.ORG\nfield a C 2\nrow abc\n", "t.tpl:3:"},
        {"table A.ORG\nfield a N 3\nrow 1000\n", "t.tpl:3:"},
        {"table A.ORG\nfield a N 5 1\nrow 1.25\n", "t.tpl:3:"},
        {"table A.ORG\nfield a N 5\nrow 1x\n", "t.tpl:3:"},
        {"table A.ORG\nfield a D\nrow 20230229\n", "t.tpl:3:"},
        {"table A.ORG\nfield a D\nrow 2023-01-01\n", "t.tpl:3:"},
        {"table A.ORG\nfield a L\nrow S\n", "t.tpl:3:"},
        {"table A.ORG\nfield a C 1\nrow x\nfield b C 1\n", "t.tpl:4:"},
        {"table A.ORG\nfield a C 1\nfield A N 2\n", "t.tpl: field A"},
        {"table A.ORG\n", "t.tpl: a table needs a field"},
        {"# nothing\n", "t.tpl: empty definition"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos)
                << c.text << "gave: " << e.what();
        }
    }
}

TEST(TemplateDef, LikePutsTheOtherTemplatesFieldsFirst) {
    auto set = parseSet({
        "table BAN.ORG\nlike CON.ORG\nfield dia C 2\nrow X | 5 | 07\n",
        "table CON.ORG\nfield codigo C 4\nfield monto N 3\ntag c codigo\n",
    });
    const auto* ban = templates::findTemplate(set, "ban.org");
    ASSERT_NE(ban, nullptr);
    ASSERT_EQ(ban->fields.size(), 3u);
    EXPECT_EQ(ban->fields[0].name, "CODIGO");
    EXPECT_EQ(ban->fields[2].name, "DIA");
    EXPECT_TRUE(ban->tags.empty());  // tags are the template's own
    ASSERT_EQ(ban->rows.size(), 1u);
    EXPECT_EQ(ban->rows[0][1], xbase::Value(5.0));
}

TEST(TemplateDef, RefusesBrokenSets) {
    const std::vector<std::vector<std::string>> cases = {
        {"table A.ORG\nlike B.ORG\n"},                                 // no such template
        {"table A.ORG\nlike B.ORG\n", "table B.ORG\nlike A.ORG\n"},    // a circle
        {"table A.ORG\nfield a C 1\n", "table a.org\nfield b C 1\n"},  // defined twice
        {"table A.ORG\nlike B.ORG\nfield a N 2\n", "table B.ORG\nfield A C 1\n"},  // same name
        {"table A.ORG\nlike B.ORG\nrow x\n", "table B.ORG\nfield a C 1\nfield b C 1\n"},
        {"table A.ORG\nlike B.ORG\n", "table B.ORG\nversion 0x03\nfield m M\n"},  // memo width
    };
    for (const auto& texts : cases) {
        EXPECT_THROW(parseSet(texts), TemplateError) << texts[0];
    }
}

}  // namespace
