#include "desk/scripted_ui.h"

#include "platform/report_document.h"

namespace desk {

class ScriptedProgress : public ProgressWindow {
  public:
    explicit ScriptedProgress(ScriptedUi& ui) : ui_(ui) {}
    void step(int done, std::string_view text) override {
        UiCall c;
        c.kind = CallKind::ProgressStep;
        c.message.text = std::string(text);
        c.count = done;
        ui_.calls_.push_back(std::move(c));
    }

  private:
    ScriptedUi& ui_;
};

std::vector<Message> ScriptedUi::messages() const {
    std::vector<Message> out;
    for (const auto& c : calls_)
        if (c.kind == CallKind::Message) out.push_back(c.message);
    return out;
}

std::vector<std::string> ScriptedUi::notices() const {
    std::vector<std::string> out;
    for (const auto& c : calls_)
        if (c.kind == CallKind::Notice) out.push_back(c.message.text);
    return out;
}

const Message& ScriptedUi::lastMessage() const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->kind == CallKind::Message) return it->message;
    throw std::logic_error("No se mostró ningún mensaje");
}

Answer ScriptedUi::message(const Message& m) {
    if (onMessage) onMessage(m);
    UiCall c;
    c.kind = CallKind::Message;
    c.message = m;
    if (m.buttons == Buttons::YesNo) {
        if (answers_.empty()) {
            calls_.push_back(c);
            throw UnansweredQuestion("Pregunta sin respuesta en el guion: " + m.text);
        }
        c.answer = answers_.front();
        answers_.pop_front();
        if (c.answer != Answer::Yes && c.answer != Answer::No && c.answer != Answer::TimedOut)
            throw std::logic_error("Respuesta de guion que no es Sí/No para: " + m.text);
    }
    calls_.push_back(c);
    return c.answer;
}

void ScriptedUi::notice(std::string_view text) {
    UiCall c;
    c.kind = CallKind::Notice;
    c.message.text = std::string(text);
    calls_.push_back(std::move(c));
}

std::unique_ptr<ProgressWindow> ScriptedUi::progress(std::string_view title, int count) {
    UiCall c;
    c.kind = CallKind::Progress;
    c.message.title = std::string(title);
    c.count = count;
    calls_.push_back(std::move(c));
    return std::make_unique<ScriptedProgress>(*this);
}

FileChoice ScriptedUi::fileDialog(CallKind kind, const FileRequest& r) {
    UiCall c;
    c.kind = kind;
    c.file = r;
    c.message.title = r.title;
    calls_.push_back(c);
    if (files_.empty()) throw UnansweredQuestion("Diálogo de archivo sin respuesta: " + r.title);
    FileChoice f = files_.front();
    files_.pop_front();
    return f;
}

FileChoice ScriptedUi::openFile(const FileRequest& r) {
    return fileDialog(CallKind::OpenFile, r);
}
FileChoice ScriptedUi::saveFile(const FileRequest& r) {
    return fileDialog(CallKind::SaveFile, r);
}
FileChoice ScriptedUi::pickPicture(const FileRequest& r) {
    return fileDialog(CallKind::Picture, r);
}

void ScriptedUi::recordDocument(CallKind kind, platform::ReportDocument& doc) {
    UiCall c;
    c.kind = kind;
    c.message.text = doc.name();
    c.count = doc.pageCount();
    calls_.push_back(std::move(c));
}

void ScriptedUi::preview(platform::ReportDocument& doc) {
    recordDocument(CallKind::Preview, doc);
    previewed.push_back(doc.name());
}

bool ScriptedUi::print(platform::ReportDocument& doc) {
    recordDocument(CallKind::Print, doc);
    if (prints_.empty())
        throw UnansweredQuestion("Diálogo de impresión sin respuesta: " + doc.name());
    const bool p = prints_.front();
    prints_.pop_front();
    return p;
}

}  // namespace desk
