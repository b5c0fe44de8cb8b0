#pragma once
// The one interaction seam: every message box, question, notice, progress window, file dialog
// and report preview goes through a Ui. QtUi shows real widgets; ScriptedUi records each call
// and answers from a script, so the system's exact texts, titles, icons and default buttons are
// tested headless.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class ReportDocument;
}

namespace desk {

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

// A progress window, open while the object lives.
class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    virtual void step(int done, std::string_view text) = 0;
};

struct FileRequest {
    std::string title;             // the dialog's title or prompt
    std::string filter;            // e.g. "Archivos con Extensión .DAT (*.DAT)"
    std::string openText;          // the accept button; empty: the platform's own
    std::string newText;           // a "New" button when not empty
    std::string cancelText;        // empty: the platform's own
    std::filesystem::path folder;  // where the dialog starts
};

enum class FileButton { Open, New, Cancel };
struct FileChoice {
    FileButton button = FileButton::Cancel;
    std::filesystem::path path;  // with Open (and Save)
};

class Ui {
  public:
    virtual ~Ui() = default;

    virtual Answer message(const Message& m) = 0;
    // A transient notice that does not wait ("Liquidando 3 / 120").
    virtual void notice(std::string_view text) = 0;
    virtual std::unique_ptr<ProgressWindow> progress(std::string_view title, int count) = 0;
    virtual FileChoice openFile(const FileRequest& r) = 0;
    virtual FileChoice saveFile(const FileRequest& r) = 0;
    virtual FileChoice pickPicture(const FileRequest& r) = 0;
    // The print preview from which the user prints; returns when it is closed.
    virtual void preview(platform::ReportDocument& doc) = 0;
    // Straight to the printer (after the platform's print dialog); false when cancelled.
    virtual bool print(platform::ReportDocument& doc) = 0;

    // Conveniences over message().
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

}  // namespace desk
