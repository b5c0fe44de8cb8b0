// Every template the build wrote into the program folder, read back by an independent DBF reader
// (Python's dbfread): the fields of its definition in order, with their types, widths and
// decimals, its memo file, and its rows.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "templates/template_def.h"

namespace {

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "cannot run " + command;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
    return out;
}

std::string canonical(const xbase::FieldDef& f, const xbase::Value& v) {
    switch (f.type) {
        case 'N':
        case 'F': {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", f.decimals, v.num());
            return buf;
        }
        case 'D': {
            if (v.date().empty()) return "";
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.date().year(), v.date().month(),
                          v.date().day());
            return buf;
        }
        case 'L':
            return v.logical() ? "T" : "F";
        default: {
            std::string s = v.str();
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
    }
}

// What the reader must see for a definition. dBASE III marks a table with a .DBT memo file as
// version 0x83; the 0x30 family keeps 0x30 and uses .FPT.
std::string expectedDump(const templates::TemplateDef& def) {
    std::ostringstream out;
    int version = def.version == 0x03 && def.hasMemo() ? 0x83 : def.version;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", version);
    out << "version " << hex << "\n";
    for (const auto& f : def.fields)
        out << "field " << f.name << " " << f.type << " " << f.width << " " << f.decimals << "\n";
    std::string stem = std::filesystem::path(def.fileName).stem().string();
    out << "memo "
        << (def.hasMemo() ? stem + (def.version == 0x03 ? ".DBT" : ".FPT") : std::string("none"))
        << "\n";
    for (const auto& row : def.rows) {
        out << "row ";
        for (size_t i = 0; i < row.size(); ++i)
            out << (i ? "|" : "") << canonical(def.fields[i], row[i]);
        out << "\n";
    }
    return out.str();
}

TEST(BuiltTemplates, ReadBackAsDefined) {
    const auto set = templates::readTemplateSet(IP_TEMPLATE_DEFS);
    ASSERT_FALSE(set.empty());
    const std::filesystem::path program = IP_PROGRAM_DIR;
    const std::string script = std::string(IP_TEST_SOURCE_DIR) + "/templates/dbf_dump.py";
    for (const auto& def : set) {
        const auto file = program / def.fileName;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        std::string dump =
            run(std::string(IP_DEBIAN_PYTHON) + " '" + script + "' '" + file.string() + "' 2>&1");
        EXPECT_EQ(dump, expectedDump(def)) << def.fileName;
    }
}

}  // namespace
