#pragma once
// The interaction seam as the shell uses it: message boxes with title, icon, buttons, default
// button and timeout. Mirrors desk::Ui so that the desktop frame's Qt and scripted
// implementations take its place unchanged.

#include <optional>
#include <string>

namespace shell {

enum class Icon { None, Stop, Exclamation, Information, Question };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No, TimedOut };

struct Message {
    std::string text;
    std::optional<std::string> title;  // nothing: a message without a title of its own
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer defaultButton = Answer::Ok;  // Yes or No for questions
    int timeoutMs = 0;                  // > 0: the box closes by itself after that long
};

// The title most of the system's boxes carry.
inline const std::string kTitle = "Impuesto Predial";

class Ui {
  public:
    virtual ~Ui() = default;
    virtual Answer message(const Message& m) = 0;

    void inform(std::string text, std::optional<std::string> title = kTitle,
                Icon icon = Icon::Information, int timeoutMs = 0) {
        message({std::move(text), std::move(title), icon, Buttons::Ok, Answer::Ok, timeoutMs});
    }
    // A Yes/No question with the question icon; true for Yes.
    bool ask(std::string text, std::optional<std::string> title = kTitle,
             Answer defaultButton = Answer::Yes, Icon icon = Icon::Question) {
        return message({std::move(text), std::move(title), icon, Buttons::YesNo, defaultButton,
                        0}) == Answer::Yes;
    }
};

}  // namespace shell
