#pragma once
// Messages on the terminal until the desktop frame shows them in windows: each box is printed
// with its title, and a question takes its default answer.

#include <cstdio>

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

}  // namespace app
