// Writes the field constants of every table template (`templates/tables.h`) from the folder of
// definitions. The file is replaced only when its text changes, so a definition's comment does
// not rebuild the code that includes it.
// Usage: generate_fields <definitions folder> <output header>

#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "templates/template_def.h"

namespace {

std::string stem(const std::string& fileName) {
    return fileName.substr(0, fileName.find('.'));
}

// Fields are named in code as the system writes them, in lower case (`IPMAE::codpre`).
std::string identifier(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string generate(const std::vector<templates::TemplateDef>& set) {
    std::ostringstream out;
    out << "#pragma once\n"
           "// Generated at build time from templates/defs/*.tpl by generate_fields: the "
           "fields of\n// every table template, by position and name. Do not edit.\n\n"
           "#include <span>\n#include <string_view>\n\n#include \"templates/field_ref.h\"\n\n"
           "namespace templates {\n";
    for (const auto& def : set) {
        std::string name = stem(def.fileName);
        out << "\nnamespace " << name << " {\n";
        out << "inline constexpr std::string_view kTable = \"" << name << "\";\n";
        out << "inline constexpr std::string_view kTemplate = \"" << def.fileName << "\";\n";
        for (size_t i = 0; i < def.fields.size(); ++i)
            out << "inline constexpr FieldRef " << identifier(def.fields[i].name) << "{" << i
                << ", \"" << def.fields[i].name << "\"};\n";
        out << "inline constexpr FieldRef kFields[] = {";
        for (size_t i = 0; i < def.fields.size(); ++i)
            out << (i ? ", " : "") << identifier(def.fields[i].name);
        out << "};\n}  // namespace " << name << "\n";
    }
    out << "\n// Every template with its fields, for the checks of the built tables.\n"
           "struct TemplateFields {\n    std::string_view file;\n"
           "    std::span<const FieldRef> fields;\n};\n"
           "inline constexpr TemplateFields kAllTemplates[] = {\n";
    for (const auto& def : set)
        out << "    {" << stem(def.fileName) << "::kTemplate, " << stem(def.fileName)
            << "::kFields},\n";
    out << "};\n\n}  // namespace templates\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: generate_fields <definitions folder> <output header>\n";
        return 2;
    }
    try {
        std::string text = generate(templates::readTemplateSet(argv[1]));
        std::filesystem::path path(argv[2]);
        std::ifstream old(path, std::ios::binary);
        std::string before((std::istreambuf_iterator<char>(old)), {});
        if (before == text) return 0;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    } catch (const std::exception& e) {
        std::cerr << "generate_fields: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
