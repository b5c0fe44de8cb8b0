#include "platform/table_export.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "platform_test_support.h"

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

namespace {

// A small result table: every field type the reports write, a deleted row that must not show.
std::unique_ptr<xbase::Table> resultTable(const fs::path& file) {
    auto t = xbase::Table::create(
        file, {xbase::makeField("CODPRE", 'C', 15), xbase::makeField("NOMBRE", 'C', 30),
               xbase::makeField("SALDO", 'N', 14, 2), xbase::makeField("FECHA", 'D'),
               xbase::makeField("ACTIVO", 'L'), xbase::makeField("NOTAS", 'M')});
    t->append({Value("010100020003000"), Value("PEÑA ÁLVAREZ"), Value(1234567.5),
               Value(Date::fromYmd(2026, 3, 31)), Value(true), Value("nota")});
    const uint32_t gone =
        t->append({Value("BORRADO"), Value("X"), Value(1), Value(Date{}), Value(false), Value("")});
    t->setDeleted(gone, true);
    t->append({Value("010100020004000"), Value(""), Value(-2.25), Value(Date{}), Value(false),
               Value("")});
    return t;
}

}  // namespace

TEST(EXPORTA_XLS, WritesTheTableInBothFormatsReadableByAnIndependentReader) {
    QTemporaryDir dir;
    const fs::path data = dir.path().toStdString();
    auto t = resultTable(data / "TMPCAMPOS.DBF");
    for (auto format : {platform::XlsFormat::Excel2, platform::XlsFormat::Excel5}) {
        const fs::path file = platform::EXPORTA_XLS(*t, data, "DistribucionDinero", format);
        EXPECT_EQ(file, data / "DistribucionDinero.XLS");
        const std::string dump = platform_test::xlrdDump(file);
        EXPECT_EQ(dump.substr(dump.find('\n') + 1),
                  "0 0 1 CODPRE\n0 1 1 NOMBRE\n0 2 1 SALDO\n0 3 1 FECHA\n0 4 1 ACTIVO\n"
                  "0 5 1 NOTAS\n"
                  "1 0 1 010100020003000\n1 1 1 PEÑA ÁLVAREZ\n1 2 2 1234567.5\n1 3 3 2026-03-31\n"
                  "1 4 1 T\n1 5 1 nota\n"
                  "2 0 1 010100020004000\n2 2 2 -2.25\n2 4 1 F\n")
            << int(format);
        if (format == platform::XlsFormat::Excel5) {
            EXPECT_EQ(dump.substr(0, dump.find('\n')), "sheets 1 BIFF50 DistribucionDinero");
        }
    }
}

TEST(EXPORTA_XLS, OverwritesTheFileOfTheSameNameInAnyCaseAndAnEmptyTableGivesTheHeader) {
    QTemporaryDir dir;
    const fs::path data = dir.path().toStdString();
    std::ofstream(data / "saldosrentas.xls") << "old content";
    auto t = xbase::Table::create(data / "VACIA.DBF", {xbase::makeField("CODPRE", 'C', 15),
                                                       xbase::makeField("TOTAL", 'N', 12)});
    const fs::path file =
        platform::EXPORTA_XLS(*t, data, "SALDOSRENTAS", platform::XlsFormat::Excel2);
    EXPECT_EQ(file, data / "saldosrentas.xls");
    EXPECT_FALSE(fs::exists(data / "SALDOSRENTAS.XLS") && file != data / "SALDOSRENTAS.XLS");
    const std::string dump = platform_test::xlrdDump(file);
    EXPECT_EQ(dump.substr(dump.find('\n') + 1), "0 0 1 CODPRE\n0 1 1 TOTAL\n");
}

TEST(EXPORTA_XLS, ATypedNameGetsTheExtensionAndLandsInTheDataFolder) {
    QTemporaryDir dir;
    const fs::path data = dir.path().toStdString();
    auto t = resultTable(data / "T.DBF");
    EXPECT_EQ(platform::exportTableTo(*t, data, "deudores", platform::XlsFormat::Excel5),
              data / "deudores.XLS");
    EXPECT_EQ(platform::readXls(data / "deudores.XLS").name, "deudores");
    fs::create_directory(data / "otra");
    EXPECT_EQ(platform::exportTableTo(*t, data, (data / "otra" / "x.xls").string(),
                                      platform::XlsFormat::Excel5),
              data / "otra" / "x.xls");
}

TEST(ReportOverTable, TheLayoutsTableIsReadFromTheDataFolder) {
    QTemporaryDir dir;
    const fs::path data = dir.path().toStdString();
    resultTable(data / "IPMAE.DBF");
    const auto rows = platform::tablesIn(data)("ipmae");
    EXPECT_EQ(rows.names.front(), "CODPRE");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[1][2], Value(-2.25));
}

// A layout's filter runs while its table is read: only the rows it selects are held.
TEST(ReportOverTable, TheFilterSelectsWhileTheTableIsRead) {
    QTemporaryDir dir;
    const fs::path data = dir.path().toStdString();
    resultTable(data / "IPMAE.DBF");
    const platform::TableReader reader = platform::tablesIn(data);
    int seen = 0;
    const auto kept = reader("IPMAE", [&](const std::vector<std::string>& names, const auto& row) {
        ++seen;
        EXPECT_EQ(names[2], "SALDO");
        return row[2].num() < 0;
    });
    EXPECT_EQ(seen, 2);  // the deleted row is never offered
    ASSERT_EQ(kept.rows.size(), 1u);
    EXPECT_EQ(kept.rows[0][0], Value("010100020004000"));

    const std::string text =
        "informe \"x\"\ntabla IPMAE\nfiltro \"saldo > 0\"\nbanda detalle 5\n"
        "campo 0 0 30 5 \"codpre\"\n";
    const platform::ReportLayout layout = platform::parseLayout(text, "x");
    platform::ReportInput in;
    size_t held = 0;
    std::vector<std::string> read;
    in.openTableWhere = [&](const std::string& name, const std::vector<std::string>& fields,
                            const platform::RowTest& keep) {
        platform::ReportRows r = reader(name, fields, keep);
        held = r.rows.size();
        read = r.names;
        return r;
    };
    auto doc = platform::makeReport(layout, std::move(in));
    EXPECT_EQ(held, 1u);
    EXPECT_EQ(read, (std::vector<std::string>{"CODPRE", "SALDO"}));  // what the layout names
    EXPECT_EQ(doc->pageCount(), 1);
}
