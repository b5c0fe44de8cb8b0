#pragma once
// The console program's stand-in: the templates it knows and what each leaves behind. Every run
// is recorded in KVCONSE.LOG in the program folder (one line: the program's name and its
// arguments), and the flag file a caller waits for is always written last.

#include <string>
#include <vector>

namespace suite {

// Runs the console program with its arguments (without the program's name): template,
// "ejecutar", program folder, data-folder name, the template's own arguments. Returns the exit
// status: 0 done, 1 an unknown template or wrong arguments.
int runConsole(const std::string& programName, const std::vector<std::string>& args);

}  // namespace suite
