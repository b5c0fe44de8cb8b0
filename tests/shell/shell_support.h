#pragma once
// A program folder with the templates written from their definitions, an empty data folder
// beside them, and a Ui that records every message and answers questions from a queue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "shell/program.h"
#include "shell/ui.h"
#include "support/template_tables.h"
#include "templates/template_def.h"

namespace shell::testing {

// The scripted Ui of the desktop frame, with its messages and answers as plain lists.
class RecordingUi : public desk::ScriptedUi {
  public:
    Answer message(const Message& m) override {
        messages.push_back(m);
        if (m.buttons == Buttons::Ok) return Answer::Ok;
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted question: " << m.text;
            return m.defaultButton;
        }
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.text);
        return out;
    }
    std::vector<Message> messages;
    std::deque<Answer> answers;
};

using testsupport::templateDefs;

// <tmp>/prog/ with every template, <tmp>/prog/VIG15/ empty.
class FolderFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("shell_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        programDir = root / "prog";
        std::filesystem::create_directories(programDir / "VIG15");
        for (const auto& def : templateDefs()) templates::writeTemplate(def, programDir);
        program.setFolders(programDir, "VIG15");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path data() const { return programDir / "VIG15"; }

    std::filesystem::path root, programDir;
    RecordingUi ui;
    Program program{ui};
};

}  // namespace shell::testing
