#pragma once
// The client receipt programs and debtor exports, run by name by the general receipt
// (receipts/general_receipt.h) and the payments screen's print. Each receives the receipt data
// with `Establecimiento` as its current table, the program-wide receipt values already set, and
// the name of the file to write in the data folder; a receipt program writes a text receipt,
// an export a spreadsheet.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "receipts/receipt_data.h"

namespace shell {
class Program;
}
namespace platform {
class SpreadsheetApp;
}

namespace receipts {

struct ClientCall {
    shell::Program& program;
    const ReceiptData& data;
    const ReceiptValues& values;
    std::string outputFile;              // the file name with its extension; may be empty
    std::vector<std::string> arguments;  // `recibomerlat`: name 1, account 1, name 2, account 2
    // The spreadsheet program the exports open their file in; null: the desktop's.
    platform::SpreadsheetApp* spreadsheet = nullptr;
};

using ClientProgram = std::function<void(const ClientCall&)>;

class ClientPrograms {
  public:
    // A second entry under a name (ignoring case) replaces the first.
    void add(std::string_view name, ClientProgram program);
    // The entry of `name` (ignoring case and blanks around it), or null.
    const ClientProgram* find(std::string_view name) const;

  private:
    std::map<std::string, ClientProgram> programs_;
};

// Every client program and export the system holds, under its name.
void registerClientPrograms(ClientPrograms& programs);

}  // namespace receipts
