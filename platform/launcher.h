#pragma once
// Starting outside programs (the suite's programs, the spreadsheet program, the print spooler).
// Arguments go to the program as a list, never through a shell, so blanks, quotes and shell
// characters in a name arrive unchanged and cannot turn into a command.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct LaunchRequest {
    std::filesystem::path program;  // a path, or a bare name looked up in PATH
    std::vector<std::string> arguments;
    std::filesystem::path workingFolder;  // empty: the current folder
    bool wait = true;                     // wait for the end and report the exit status
    int timeoutMs = -1;                   // when waiting: -1 without limit
    bool captureError = false;            // when waiting: keep the standard error in the result
};

struct LaunchResult {
    bool started = false;
    bool finished = false;  // waited for and ended normally (no crash, no timeout)
    int exitCode = -1;
    std::string error;        // why it did not start or did not finish
    std::string errorOutput;  // the standard error, when captured
};

class Launcher {
  public:
    virtual ~Launcher() = default;
    virtual LaunchResult start(const LaunchRequest& request) = 0;
};

// Starts real processes.
class ProcessLauncher : public Launcher {
  public:
    LaunchResult start(const LaunchRequest& request) override;
};

// Records every request and answers from a queue (started and exit status 0 when empty).
class RecordingLauncher : public Launcher {
  public:
    LaunchResult start(const LaunchRequest& request) override;
    std::vector<LaunchRequest> requests;
    std::deque<LaunchResult> answers;
};

// The first of `names` found as an executable in PATH, or empty.
std::filesystem::path findExecutable(const std::vector<std::string>& names);

}  // namespace platform
