// Writes every table template defined in a folder of definitions into the program folder.
// Usage: build_templates <definitions folder> <program folder>

#include <exception>
#include <filesystem>
#include <iostream>

#include "templates/template_def.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: build_templates <definitions folder> <program folder>\n";
        return 2;
    }
    try {
        auto set = templates::readTemplateSet(argv[1]);
        std::filesystem::create_directories(argv[2]);
        for (const auto& def : set) templates::writeTemplate(def, argv[2]);
        std::cout << set.size() << " templates written to " << argv[2] << "\n";
    } catch (const std::exception& e) {
        std::cerr << "build_templates: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
