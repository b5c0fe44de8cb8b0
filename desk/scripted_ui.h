#pragma once
// The Ui of tests: records every call with its texts and options, answers questions and file
// dialogs from queues, and fails loudly (UnansweredQuestion naming the text) when a question
// comes that the test did not script. OK boxes answer themselves and take nothing from the queue.

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "desk/ui.h"

namespace desk {

class UnansweredQuestion : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

enum class CallKind {
    Message,
    Notice,
    Progress,
    ProgressStep,
    OpenFile,
    SaveFile,
    Picture,
    Preview,
    Print
};

struct UiCall {
    CallKind kind = CallKind::Message;
    Message message;   // for messages: everything asked; for others text/title as fits
    FileRequest file;  // for file dialogs
    int count = 0;     // progress: the count, or the step number
    Answer answer = Answer::Ok;
};

class ScriptedUi : public Ui {
  public:
    // Scripting.
    void answer(Answer a) { answers_.push_back(a); }
    void answerFile(FileChoice c) { files_.push_back(std::move(c)); }
    void answerPrint(bool printed) { prints_.push_back(printed); }

    // What happened.
    const std::vector<UiCall>& calls() const { return calls_; }
    std::vector<Message> messages() const;
    std::vector<std::string> notices() const;
    const Message& lastMessage() const;
    bool allAnswersUsed() const { return answers_.empty() && files_.empty() && prints_.empty(); }
    void clear() { calls_.clear(); }

    Answer message(const Message& m) override;
    void notice(std::string_view text) override;
    std::unique_ptr<ProgressWindow> progress(std::string_view title, int count) override;
    FileChoice openFile(const FileRequest& r) override;
    FileChoice saveFile(const FileRequest& r) override;
    FileChoice pickPicture(const FileRequest& r) override;
    void preview(platform::ReportDocument& doc) override;
    bool print(platform::ReportDocument& doc) override;

    // Runs as each message comes, while it is up: what the screen shows behind it.
    std::function<void(const Message&)> onMessage;
    // Documents handed to preview/print stay inspectable (page count rendered at the call).
    std::vector<std::string> previewed;

  private:
    FileChoice fileDialog(CallKind kind, const FileRequest& r);
    void recordDocument(CallKind kind, platform::ReportDocument& doc);
    std::vector<UiCall> calls_;
    std::deque<Answer> answers_;
    std::deque<FileChoice> files_;
    std::deque<bool> prints_;
    friend class ScriptedProgress;
};

}  // namespace desk
