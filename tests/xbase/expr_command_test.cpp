#include <gtest/gtest.h>

#include <map>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/expr/command.h"
#include "xbase/expr/expression.h"

using namespace xbase;
using namespace xbase::expr;

namespace {

// A data folder of tables in memory with work areas, standing in for a table context.
class MemoryHost : public CommandHost, public BasicEnvironment {
  public:
    struct Table {
        std::vector<std::string> fields;
        std::vector<std::vector<Value>> rows;
        std::vector<bool> deleted;
        std::vector<std::string> tags;
    };
    std::map<std::string, Table> folder;  // by upper-case name
    std::vector<std::string> calls;       // what the host was asked to do, for the tests

    MemoryHost(Variables& vars, const ProcedureRegistry* procs) : BasicEnvironment(vars, procs) {}

    Environment& environment() override { return *this; }
    Variables& variables() override { return BasicEnvironment::variables(); }
    uint64_t bindingEpoch() const override { return epoch_; }

    void use(const UseRequest& r) override {
        auto it = folder.find(nameKey(r.table));
        if (it == folder.end()) throw Error(ErrorCode::NotFound, "No existe la tabla " + r.table);
        if (!r.area.empty()) select(r.area);
        Area& a = areas_[current_];
        a = Area{nameKey(r.alias.empty() ? r.table : r.alias), &it->second, 0, r.order};
        ++epoch_;
        goTop();
    }
    void closeCurrent() override {
        areas_[current_] = Area{};
        ++epoch_;
    }
    void closeAll() override {
        for (Area& a : areas_) a = Area{};
        current_ = 0;
        ++epoch_;
    }
    void select(const std::string& target) override {
        if (!target.empty() && std::isdigit(static_cast<unsigned char>(target[0]))) {
            int n = std::stoi(target);
            if (n == 0) {
                n = 1;
                while (areas_[n - 1].table) ++n;
            }
            current_ = n - 1;
        } else {
            int k = areaOf(target);
            if (k < 0) throw Error(ErrorCode::NotFound, "No existe el alias " + target);
            current_ = k;
        }
        ++epoch_;
    }

    void goTop() override { cur().recno = nextVisible(0, +1); }
    void goBottom() override {
        Area& a = cur();
        uint32_t n = static_cast<uint32_t>(a.table->rows.size());
        uint32_t r = nextVisible(n + 1, -1);
        a.recno = r == n + 1 ? r : r;
    }
    void goTo(uint32_t recno) override {
        Area& a = cur();
        if (recno > a.table->rows.size())
            throw Error(ErrorCode::Invalid, "Registro fuera de rango");
        a.recno = recno;
    }
    void skip(int64_t n) override {
        Area& a = cur();
        for (; n > 0; --n) a.recno = nextVisible(a.recno, +1);
        for (; n < 0; ++n) a.recno = std::max<uint32_t>(1, nextVisible(a.recno, -1));
    }
    bool eof() override { return cur().recno > cur().table->rows.size(); }
    uint32_t recno() override { return cur().recno; }

    void replace(const std::string& field, const Value& v) override {
        std::string alias, name = field;
        if (auto p = field.find("->"); p != std::string::npos)
            alias = field.substr(0, p), name = field.substr(p + 2);
        else if (auto d = field.find('.'); d != std::string::npos)
            alias = field.substr(0, d), name = field.substr(d + 1);
        int k = alias.empty() ? current_ : areaOf(alias);
        if (k < 0 || !areas_[k].table) throw Error(ErrorCode::NotFound, "No existe " + field);
        Area& a = areas_[k];
        int f = fieldOf(*a.table, name);
        if (f < 0) throw Error(ErrorCode::NotFound, "Campo no encontrado: " + name);
        if (a.recno > a.table->rows.size()) return;
        Value& slot = a.table->rows[a.recno - 1][f];
        if (slot.type() != v.type())
            throw Error(ErrorCode::TypeMismatch, "Tipo no válido: " + name);
        slot = v;
    }
    void setDeleted(bool deleted) override { cur().table->deleted[cur().recno - 1] = deleted; }
    void appendBlank() override {
        Table& t = *cur().table;
        std::vector<Value> row;
        for (const Value& v : t.rows.at(0))
            row.push_back(v.isNumeric() ? Value(0.0) : v.isLogical() ? Value(false) : Value(""));
        t.rows.push_back(row);
        t.deleted.push_back(false);
        cur().recno = static_cast<uint32_t>(t.rows.size());
    }
    void pack() override {
        Table& t = *cur().table;
        Table kept{t.fields, {}, {}, t.tags};
        for (size_t r = 0; r < t.rows.size(); ++r)
            if (!t.deleted[r]) kept.rows.push_back(t.rows[r]), kept.deleted.push_back(false);
        t = kept;
        goTop();
    }
    void zap() override {
        cur().table->rows.clear();
        cur().table->deleted.clear();
        cur().recno = 1;
    }
    void index(const std::string& key, const std::string& tag) override {
        cur().table->tags.push_back(tag);
        calls.push_back("INDEX " + key + " " + tag);
    }
    void reindex() override { calls.push_back("REINDEX"); }
    void setOrder(const std::string& tag) override {
        cur().order = tag;
        calls.push_back("ORDER " + tag);
    }
    void setDeletedHidden(bool hidden) override { hideDeleted_ = hidden; }

    std::string currentAlias() const { return areas_[current_].alias; }

  protected:
    std::optional<int> resolveField(std::string_view alias, std::string_view name) override {
        int k = alias.empty() ? current_ : areaOf(alias);
        if (k < 0 || !areas_[k].table) return std::nullopt;
        int f = fieldOf(*areas_[k].table, name);
        if (f < 0) return std::nullopt;
        return -(k * 1000 + f + 1);
    }
    const Value* fieldValue(int slot) override {
        int code = -slot - 1;
        Area& a = areas_[code / 1000];
        if (!a.table) return nullptr;
        if (a.recno < 1 || a.recno > a.table->rows.size()) return &blank_;
        return &a.table->rows[a.recno - 1][code % 1000];
    }

  private:
    struct Area {
        std::string alias;
        Table* table = nullptr;
        uint32_t recno = 0;
        std::string order;
    };
    Area& cur() {
        if (!areas_[current_].table) throw Error(ErrorCode::NotFound, "No hay tabla en uso");
        return areas_[current_];
    }
    int areaOf(std::string_view alias) const {
        for (size_t k = 0; k < areas_.size(); ++k)
            if (areas_[k].table && areas_[k].alias == nameKey(alias)) return static_cast<int>(k);
        return -1;
    }
    static int fieldOf(const Table& t, std::string_view name) {
        for (size_t f = 0; f < t.fields.size(); ++f)
            if (sameName(t.fields[f], name)) return static_cast<int>(f);
        return -1;
    }
    // The next row from `from` in direction `dir` that reads show; past the end is size + 1.
    uint32_t nextVisible(uint32_t from, int dir) {
        Table& t = *cur().table;
        auto n = static_cast<int64_t>(t.rows.size());
        for (int64_t r = static_cast<int64_t>(from) + dir; r >= 1 && r <= n; r += dir)
            if (!hideDeleted_ || !t.deleted[r - 1]) return static_cast<uint32_t>(r);
        return dir > 0 ? static_cast<uint32_t>(n + 1) : 0;
    }

    std::vector<Area> areas_ = std::vector<Area>(10);
    int current_ = 0;
    bool hideDeleted_ = false;
    uint64_t epoch_ = 0;
    Value blank_{""};
};

struct Fixture {
    Variables vars;
    ProcedureRegistry procs;
    MemoryHost host{vars, &procs};
    CommandRunner run{host};
    std::vector<std::string> said;

    Fixture() {
        host.folder["PREDIOS"] = MemoryHost::Table{{"CODPRE", "ESTRATO", "AVALUO", "NOMBRE"},
                                                   {{"001", "01", 1000.0, "peña"},
                                                    {"002", "02", 2000.0, "ruiz"},
                                                    {"003", "01", 3000.0, "díaz"},
                                                    {"004", "03", 50.0, "soto"}},
                                                   {false, false, false, false},
                                                   {}};
        host.folder["ESTRATOS"] =
            MemoryHost::Table{{"CODIGO", "FACTOR"}, {{"01", 0.5}, {"02", 2.0}}, {false, false}, {}};
        procs.add("AVISO", Procedure{[this](std::span<const Value> a, Environment&) {
                                         said.push_back(a.empty() ? "" : a[0].str());
                                         return Value();
                                     },
                                     0, 1});
    }
    std::vector<double> avaluos() {
        std::vector<double> out;
        for (auto& r : host.folder["PREDIOS"].rows) out.push_back(r[2].num());
        return out;
    }
    std::vector<bool> deleted() { return host.folder["PREDIOS"].deleted; }
};

}  // namespace

TEST(ExprCommand, ScriptReplacesForAConditionAndStopsAtTheFailingLine) {
    Fixture f;
    const char* script =
        "* duplicate the assessed value of stratum 01\r\n"
        "USE predios\r\n"
        "REPLACE avaluo WITH avaluo * 2 FOR estrato = '01'   && 1 and 3\r\n"
        "\r\n"
        "REPLACE avaluo WITH avaluo + nope FOR .T.\r\n"
        "REPLACE avaluo WITH 0 ALL\r\n";
    try {
        f.run.runScript(script);
        FAIL() << "line 5 should fail";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line(), 5);
        EXPECT_TRUE(e.isExprError());
        EXPECT_EQ(e.exprCode(), ExprErrorCode::UnknownName);
        EXPECT_NE(std::string(e.what()).find("línea 5"), std::string::npos) << e.what();
        EXPECT_NE(e.error().find("nope"), std::string::npos) << e.error();
    }
    EXPECT_EQ(f.avaluos(), (std::vector<double>{2000, 2000, 6000, 50}));
}

TEST(ExprCommand, RunsEachCommandOverTheWorkAreas) {
    Fixture f;
    f.run.runScript(
        "USE predios\n"
        "GO 2\n"
        "REPLACE avaluo WITH 2500, nombre WITH UPPER(nombre)\n"  // the current row only
        "GO TOP\n"
        "SKIP 2\n"
        "xrec = avaluo\n"  // 3000
        "LOCATE FOR codpre = '004'\n"
        "STORE avaluo + 1 TO m.xuno, xotro\n"
        "USE estratos IN 0 ALIAS est\n"
        "SELECT est\n"
        "LOCATE FOR codigo = '02'\n"
        "xfactor = est.factor\n"
        "SELECT predios\n"
        "REPL avaluo WITH avaluo * xfactor NEXT 2\n"  // from 004: only 004, then eof
        "GO RECORD 1\n"
        "REPLACE avaluo WITH avaluo + 1 REST WHILE estrato <> '03'\n"  // 1, 2, 3
        "DELETE FOR avaluo < 1000\n"
        "SET DELETED ON\n"
        "GO TOP\n"
        "STORE 0 TO xvistos\n"
        "REPLACE nombre WITH nombre ALL\n"
        "GO TOP\n"
        "DO aviso WITH 'fin ' + ;\n"
        "   predios->codpre\n");
    EXPECT_EQ(f.avaluos(), (std::vector<double>{1001, 2501, 3001, 100}));
    EXPECT_EQ(f.host.folder["PREDIOS"].rows[1][3], Value("RUIZ"));
    EXPECT_EQ(*f.vars.get("XREC"), Value(3000.0));
    EXPECT_EQ(*f.vars.get("XUNO"), Value(51.0));
    EXPECT_EQ(*f.vars.get("XOTRO"), Value(51.0));
    EXPECT_EQ(*f.vars.get("XFACTOR"), Value(2.0));
    EXPECT_EQ(f.deleted(), (std::vector<bool>{false, false, false, true}));
    ASSERT_EQ(f.said.size(), 1u);
    EXPECT_EQ(f.said[0], "fin 001");

    f.run.runScript(
        "SET DELETED OFF\n"
        "RECALL ALL\n"
        "DELETE RECORD 2\n"
        "PACK\n"
        "APPEND BLANK\n"
        "REPLACE codpre WITH '009', avaluo WITH 9\n"
        "INDEX ON codpre TAG codpre\n"
        "SET ORDER TO TAG codpre\n"
        "SET ORDER TO\n"
        "REINDEX\n");
    EXPECT_EQ(f.avaluos(), (std::vector<double>{1001, 3001, 100, 9}));
    EXPECT_EQ(f.deleted(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"INDEX codpre codpre", "ORDER codpre",
                                                      "ORDER ", "REINDEX"}));
    f.run.runScript("ZAP\nCLOSE ALL\n");
    EXPECT_TRUE(f.host.folder["PREDIOS"].rows.empty());
}

TEST(ExprCommand, FieldsOfTheCurrentAliasComeBeforeVariables) {
    Fixture f;
    f.vars.set("AVALUO", Value(-1.0));
    f.run.runLine("USE predios");
    EXPECT_EQ(evaluateText("avaluo", f.host), Value(1000.0));
    EXPECT_EQ(evaluateText("m.avaluo", f.host), Value(-1.0));
    EXPECT_EQ(evaluateText("predios.codpre + predios->estrato", f.host), Value("00101"));
    // A compiled expression binds again when the current work area changes.
    Expression e = Expression::compile("avaluo");
    EXPECT_EQ(e.evaluate(f.host), Value(1000.0));
    f.run.runLine("CLOSE ALL");
    EXPECT_EQ(e.evaluate(f.host), Value(-1.0));
}

TEST(ExprCommand, RefusesLinesThatLeaveTheLanguageOrTheDataFolder) {
    const struct {
        const char* line;
        ExprErrorCode code;
    } cases[] = {
        {"USE ../otra", ExprErrorCode::NotAllowed},
        {"USE c:\\datos\\predios", ExprErrorCode::NotAllowed},
        {"USE /etc/passwd", ExprErrorCode::NotAllowed},
        {"USE sub/predios", ExprErrorCode::NotAllowed},
        {"USE .predios", ExprErrorCode::NotAllowed},
        {"USE 'predios.dbf.bak'", ExprErrorCode::NotAllowed},
        {"RUN rm -rf /", ExprErrorCode::NotAllowed},
        {"! ls", ExprErrorCode::NotAllowed},
        {"ERASE predios.dbf", ExprErrorCode::NotAllowed},
        {"COPY TO /tmp/x", ExprErrorCode::NotAllowed},
        {"DO prog.prg", ExprErrorCode::NotAllowed},
        {"DO nope", ExprErrorCode::UnknownFunction},
        {"APPEND FROM otra", ExprErrorCode::NotAllowed},
        {"DELETE FILE predios.dbf", ExprErrorCode::NotAllowed},
        {"INDEX ON codpre TO predios", ExprErrorCode::NotAllowed},
        {"INDEX ON codpre + TAG x", ExprErrorCode::Syntax},
        {"REPLACE avaluo", ExprErrorCode::Command},
        {"REPLACE avaluo WITH", ExprErrorCode::Command},
        {"REPLACE avaluo WITH 1 FOR", ExprErrorCode::Command},
        {"REPLACE avaluo WITH (1", ExprErrorCode::Syntax},
        {"LOCATE FOR 1", ExprErrorCode::TypeMismatch},
        {"LOCATE FOR nope = 1", ExprErrorCode::UnknownName},
        {"SET EXACT ON", ExprErrorCode::Command},
        {"SET DEFAULT TO /tmp", ExprErrorCode::Command},
        {"FROB", ExprErrorCode::Command},
        {"x = ", ExprErrorCode::Command},
        {"x = &y", ExprErrorCode::NotAllowed},
        {"PACK now", ExprErrorCode::Command},
        {"GO 0", ExprErrorCode::InvalidArgument},
        {"SKIP 'a'", ExprErrorCode::TypeMismatch},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.run.runLine("USE predios");
        try {
            f.run.runLine(c.line);
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const ExprError& e) {
            EXPECT_EQ(e.code(), c.code) << c.line << ": " << e.what();
        }
        EXPECT_EQ(f.avaluos(), (std::vector<double>{1000, 2000, 3000, 50})) << c.line;
    }
    EXPECT_TRUE(isSafeTableName("IPMAE"));
    EXPECT_TRUE(isSafeTableName("ipmae.dbf"));
    EXPECT_TRUE(isSafeTableName("AÑO_2015"));
    EXPECT_FALSE(isSafeTableName(".."));
    EXPECT_FALSE(isSafeTableName("a b"));
}

TEST(ExprCommand, ATableErrorStopsTheScriptWithItsLine) {
    Fixture f;
    try {
        f.run.runScript("USE predios\nUSE noexiste\nREPLACE avaluo WITH 0 ALL\n");
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line(), 2);
        EXPECT_FALSE(e.isExprError());
        EXPECT_EQ(e.lineText(), "USE noexiste");
    }
    EXPECT_EQ(f.avaluos(), (std::vector<double>{1000, 2000, 3000, 50}));
}

TEST(ExprCommand, ReplaceTakesItsScopeBeforeOrAfterTheFields) {
    Fixture f;
    f.run.runScript(
        "USE predios\n"
        "REPLACE ALL avaluo WITH 7\n"
        "GO 2\n"
        "REPLACE NEXT 2 avaluo WITH avaluo + 1 FOR codpre <> '003'\n"
        "GO 4\n"
        "REPLACE avaluo WITH 9 RECORD 1\n");
    EXPECT_EQ(f.avaluos(), (std::vector<double>{9, 8, 7, 7}));
    for (const char* bad : {"REPLACE ALL", "REPLACE NEXT 2", "REPLACE ALL avaluo"}) {
        Fixture g;
        EXPECT_THROW(g.run.runScript(std::string("USE predios\n") + bad + "\n"), ScriptError)
            << bad;
    }
}
