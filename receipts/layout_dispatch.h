#pragma once
// Where the general receipt (receipts/general_receipt.h) sends its receipt data: the typed layout
// name, upper-cased, is tested against the client branches in order, each taken when the name
// begins with one of its texts; any other name is a stored report layout. The client programs
// and exports are run by name from a registry (receipts/client_programs.h); the viewer command
// line of the text they write is built here from the folder texts alone.

#include <string>
#include <string_view>
#include <vector>

#include "receipts/receipt_data.h"

namespace receipts {

enum class Branch { Tarmel, Virala, Corvena, Brisal, Merlat, Quemba, Fiscar, Stored };

struct Dispatch {
    enum class Kind {
        ReceiptProgram,  // writes the text file named on the screen, then the viewer shows it
        Export,          // a debtor export: no output-file check, no viewer
        StoredLayout,    // the preview of the stored layout of the typed name
        Unavailable,     // nothing runs: `message` says why
    };
    Branch branch = Branch::Stored;
    Kind kind = Kind::StoredLayout;
    std::string program;  // the registry name of the program or export
    ColumnSet columns = ColumnSet::Stored;
    bool twoBanks = false;  // the program receives the two banks' names and accounts
    std::string message;    // Unavailable: the refusal, shown with the stop icon
};

// The branch of `layoutName`; `nomfact` is the payments screen's receipt program
// (`g_nomfact`), which the Tarmel branch runs: only a Tarmel program ("recibotarmel",
// "recibotarmel1") fits its columns.
Dispatch dispatchLayout(std::string_view layoutName, std::string_view nomfact);

// The refusal of a receipt program that is not available.
std::string unavailableProgramText(std::string_view name);

// The output file name is a plain file name: letters, digits, blanks, '_' and '-'.
bool plainOutputName(std::string_view name);

// What the viewer is started with after a receipt program wrote `file` (with its extension) in
// the data folder: "ALTF3", the data folder, and the text file: for Corvena the data folder
// relative to the program folder (the program folder taken away from its front), elsewhere the
// data folder itself, followed by the separator and the file name; in the Corvena branch any
// doubled separator becomes one. The separator is the one the program folder text uses.
std::vector<std::string> viewerArguments(Branch branch, std::string_view programFolder,
                                         std::string_view dataFolder, std::string_view file);
// The Tarmel and Corvena branches also copy the file into the program folder.
bool copiesToProgramFolder(Branch branch);

}  // namespace receipts
