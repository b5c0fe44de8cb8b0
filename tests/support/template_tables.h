#pragma once
// What the subsystem fixtures share: the template set, a table made from its template with a few
// rows, a command's output, and a table read back with Python's dbfread.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "templates/template_def.h"
#include "xbase/buffer.h"
#include "xbase/table.h"

namespace testsupport {

inline const std::vector<templates::TemplateDef>& templateDefs() {
    static const auto defs = templates::readTemplateSet(IP_TEMPLATE_DEFS);
    return defs;
}

// Makes `name`.DBF in `folder` from its template, empty, and appends `rows` (field values in
// order; missing ones blank). A row whose first value is "*" is appended and then deleted.
inline void makeTable(const std::filesystem::path& folder, const std::string& name,
                      const std::vector<std::vector<xbase::Value>>& rows) {
    const templates::TemplateDef* def = templates::findTable(templateDefs(), name);
    ASSERT_NE(def, nullptr) << name;
    auto t = xbase::Table::create(folder / (name + ".DBF"), def->fields, {}, true);
    for (auto row : rows) {
        const bool deleted = !row.empty() && row[0] == xbase::Value("*");
        if (deleted) row.erase(row.begin());
        row.resize(def->fields.size());
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].isNull()) row[i] = xbase::blankValue(def->fields[i]);
        const uint32_t r = t->append(row);
        if (deleted) t->setDeleted(r, true);
    }
}

// The rows of a table not marked deleted.
inline uint32_t visibleRows(const std::filesystem::path& table) {
    auto t = xbase::Table::open(table);
    uint32_t n = 0;
    t->scan([&](const xbase::RecordRef& r) {
        n += !r.deleted();
        return true;
    });
    return n;
}

// The output of a command run through the shell (test helpers only; paths are the test's own).
inline std::string capture(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Visible rows of a DBF file as dbfread sees them: one line per row, "FIELD=value|FIELD=value".
inline std::vector<std::string> dbfRows(const std::filesystem::path& file,
                                        const std::vector<std::string>& fields) {
    std::string list;
    for (const auto& f : fields) list += "'" + f + "',";
    const std::string script =
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')\n"
        "for r in t:\n"
        "    print('|'.join(f + '=' + str(r[f]).rstrip() for f in [" +
        list + "]))\n";
    const std::filesystem::path py =
        std::filesystem::temp_directory_path() / ("dbfrows_" + std::to_string(::getpid()) + ".py");
    {
        FILE* f = std::fopen(py.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    const std::string out =
        capture(std::string(IP_DEBIAN_PYTHON) + " " + py.string() + " '" + file.string() + "'");
    std::filesystem::remove(py);
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        rows.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

// The vouchers whose accounting lines do not sum to zero, as dbfread reads the staging table
// IPTRACON and the suite's month files TRACONmm of a data folder: "FILE TIPO_COMP COMPROBA sum"
// each; none when every voucher balances.
inline std::vector<std::string> unbalancedVouchers(const std::filesystem::path& dataFolder) {
    const std::string script =
        "import sys, os, re, dbfread\n"
        "for name in sorted(os.listdir(sys.argv[1])):\n"
        "    if not re.fullmatch(r'(IPTRACON|TRACON\\d\\d)\\.DBF', name.upper()):\n"
        "        continue\n"
        "    sums = {}\n"
        "    for r in dbfread.DBF(os.path.join(sys.argv[1], name), encoding='cp1252'):\n"
        "        k = (r['TIPO_COMP'].strip(), r['COMPROBA'].strip())\n"
        "        sums[k] = sums.get(k, 0) + round((r['MONTO'] or 0) * 100)\n"
        "    for k, v in sorted(sums.items()):\n"
        "        if v:\n"
        "            print(name, k[0], k[1], v / 100)\n";
    const std::filesystem::path py =
        std::filesystem::temp_directory_path() / ("vouchers_" + std::to_string(::getpid()) + ".py");
    {
        FILE* f = std::fopen(py.c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    int status = -1;
    const std::string out = capture(
        std::string(IP_DEBIAN_PYTHON) + " " + py.string() + " '" + dataFolder.string() + "' 2>&1",
        &status);
    std::filesystem::remove(py);
    std::vector<std::string> bad;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        bad.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    if (status != 0) bad.push_back("exit " + std::to_string(status));
    return bad;
}

}  // namespace testsupport
