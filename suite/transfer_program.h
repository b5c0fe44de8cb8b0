#pragma once
// The suite's accounting transfer program's stand-in, installed in the program folder as
// MELSAK.EXE and KL.EXE. Its verbs:
//   IPINTRACON <data folder> <mm>   books every staged, not deleted line of IPTRACON, IPTRAPRE
//                                   and IPTRABAN into the month files of month mm (with their
//                                   index files), ORIGEN the module's code (kBookedOrigin), and
//                                   adds to KVDIR the payer rows of IPDIR whose CLAVE it does not
//                                   hold yet; all of it or nothing.
//   IPREVER <data folder> <mm> <type+number> <dd/mm/yyyy>
//                                   marks deleted the voucher's lines in the line files of mm,
//                                   and takes its bill lines ("FC") out of the balance file of
//                                   their accounting month by the rule that put them in; all of
//                                   it or nothing.
//   ALTF3 <data folder> <text file> shows the text file (relative names from the program folder).
// The staged tables are only read: emptying them is the caller's business. Every call is
// recorded in <PROGRAM>.LOG in the program folder: time, program, verb, arguments and result.

#include <filesystem>
#include <string>
#include <vector>

namespace suite {

// The origin the suite writes on the lines it books from this system: the character of the
// module's code, 6.
inline const std::string kBookedOrigin = std::string(1, '\x06');

struct TransferRun {
    int exitCode = 0;     // 0 done; 1 wrong arguments; 2 the work could not be done
    std::string message;  // for the standard error when not 0; a summary when 0
    std::string text;     // ALTF3: the file's text to show, as UTF-8 without printer codes
};

// Runs one call. `programName` is the name the program was started under (MELSAK.EXE).
TransferRun runTransfer(const std::string& programName, const std::filesystem::path& programFolder,
                        const std::vector<std::string>& args);

// Appends one line to the call log of the program folder.
void logTransferCall(const std::string& programName, const std::filesystem::path& programFolder,
                     const std::vector<std::string>& args, const TransferRun& run);

// A text receipt as it reads on the screen: Windows-1252 to UTF-8, the printer's escape
// sequences and other control codes left out, form feeds as line breaks.
std::string printableText(std::string_view bytes);

}  // namespace suite
