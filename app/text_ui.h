#pragma once
// The Ui on the terminal, for the build's tools and for a start without a display: each box is
// printed with its title, and a question takes its default answer.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "desk/ui.h"

namespace app {

class TextUi : public desk::Ui {
  public:
    desk::Answer message(const desk::Message& m) override {
        std::string text;
        for (size_t i = 0; i < m.text.size(); ++i) {
            if (m.text[i] != '\r')
                text += m.text[i];
            else if (i + 1 >= m.text.size() || m.text[i + 1] != '\n')
                text += '\n';
        }
        std::fprintf(stderr, "[%s] %s\n", m.title ? m.title->c_str() : "", text.c_str());
        return m.buttons == desk::Buttons::YesNo ? m.defaultButton : desk::Answer::Ok;
    }
    void notice(std::string_view text) override {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    std::unique_ptr<desk::ProgressWindow> progress(std::string_view, int) override {
        struct Silent : desk::ProgressWindow {
            void step(int, std::string_view) override {}
        };
        return std::make_unique<Silent>();
    }
    desk::FileChoice openFile(const desk::FileRequest&) override { return {}; }
    desk::FileChoice saveFile(const desk::FileRequest&) override { return {}; }
    desk::FileChoice pickPicture(const desk::FileRequest&) override { return {}; }
    void preview(platform::ReportDocument&) override {}
    bool print(platform::ReportDocument&) override { return false; }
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
