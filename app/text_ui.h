#pragma once
// Messages on the terminal until the desktop frame shows them in windows: each box is printed
// with its title, and a question takes its default answer.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/ui.h"

namespace app {

class TextUi : public shell::Ui {
  public:
    shell::Answer message(const shell::Message& m) override {
        std::string text;
        for (size_t i = 0; i < m.text.size(); ++i) {
            if (m.text[i] != '\r')
                text += m.text[i];
            else if (i + 1 >= m.text.size() || m.text[i + 1] != '\n')
                text += '\n';
        }
        std::fprintf(stderr, "[%s] %s\n", m.title ? m.title->c_str() : "", text.c_str());
        return m.buttons == shell::Buttons::YesNo ? m.defaultButton : shell::Answer::Ok;
    }
};

// Lists the data folders on the terminal and reads the number of the one to open.
inline std::optional<std::string> chooseOnTerminal(const std::vector<std::string>& folders) {
    std::fprintf(stderr, "Carpetas de datos:\n");
    for (size_t i = 0; i < folders.size(); ++i)
        std::fprintf(stderr, "  %zu. %s\n", i + 1, folders[i].c_str());
    std::fprintf(stderr, "Número de la carpeta (Enter para salir): ");
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return std::nullopt;
    size_t n = std::strtoul(line, nullptr, 10);
    if (n < 1 || n > folders.size()) return std::nullopt;
    return folders[n - 1];
}

}  // namespace app
