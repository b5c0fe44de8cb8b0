#pragma once
// The program-wide handling of unexpected errors: an error that an operation does not handle
// itself stops that operation only. The user sees a stop box naming the operation, the table or
// file and the engine's message; a line goes to the run log of the data folder; the screen stays.
// What the operation wrote before the error stays written, except what a transaction held.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

class Program;

// What was running: "Agregar usuario", "Módulo IMP21", a menu bar's caption…; `object` names the
// table or file it worked on when the caller knows it.
struct Operation {
    std::string name;
    std::string object;
};

// The run log in the data folder, one line per unexpected error.
inline constexpr const char* kRunLog = "IPERRORES.LOG";

// The stop box and the run-log line. Never throws. `error`, when given, is the exception being
// reported: an engine error whose kind tells the user what to do adds that to the box.
void reportUnexpected(Program& program, const Operation& op, std::string_view message,
                      std::exception_ptr error = nullptr);

// What the user can do about an engine error of a kind that has a remedy (a damaged index file:
// "Reindexar" builds it again; a damaged table); empty for any other error.
std::string remedyFor(std::exception_ptr error);

// The run-log line alone, for a fault the caller tells the user about in its own words. Never
// throws.
void logLine(Program& program, const Operation& op, std::string_view message);

// Runs `work`; an exception it lets out is reported. False when it failed.
bool guarded(Program& program, const Operation& op, const std::function<void()>& work);

// The stop box's text (also what tests compare).
std::string unexpectedText(const Operation& op, std::string_view message,
                           std::string_view remedy = {});

}  // namespace shell
