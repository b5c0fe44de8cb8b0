#pragma once
// Helpers of the platform tests: a temporary folder and running the independent readers.

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform_test {

// Runs a shell-free command line built by the test and returns its standard output.
inline std::string capture(const std::string& commandLine) {
    std::string out;
    FILE* p = popen(commandLine.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Python reads the spreadsheet with xlrd and prints one line per cell: row, col, type, value.
inline std::string xlrdDump(const std::filesystem::path& file) {
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "print('sheets', b.nsheets, 'BIFF%d' % b.biff_version, b.sheet_names()[0] if "
        "b.biff_version >= 50 else '-')\n"
        "s = b.sheet_by_index(0)\n"
        "for r in range(s.nrows):\n"
        "  for c in range(s.ncols):\n"
        "    x = s.cell(r, c)\n"
        "    if x.ctype == xlrd.XL_CELL_EMPTY or x.ctype == xlrd.XL_CELL_BLANK:\n"
        "      continue\n"
        "    v = x.value\n"
        "    if x.ctype == xlrd.XL_CELL_DATE:\n"
        "      t = xlrd.xldate_as_tuple(v, b.datemode)\n"
        "      v = '%04d-%02d-%02d' % t[:3]\n"
        "    print(r, c, x.ctype, v)\n";
    const std::filesystem::path py = file.parent_path() / "dump.py";
    FILE* f = fopen(py.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    return capture(std::string(IP_DEBIAN_PYTHON) + " '" + py.string() + "' '" + file.string() +
                   "' 2>&1");
}

}  // namespace platform_test
