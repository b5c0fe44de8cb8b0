#pragma once
// Errors of the table engine. A user-caused condition (a locked row, a table in use, a value too
// wide for its field) carries a code the caller turns into the system's message.

#include <stdexcept>
#include <string>

namespace xbase {

enum class ErrorCode {
    Io,              // the operating system refused a read or write
    NotFound,        // no such file, table, field, alias or tag
    BadFormat,       // a file is not a table, memo or index this engine reads, or is damaged
    DamagedIndex,    // an index file is damaged (cut short, a broken node, a cycle): the table
                     // is whole, and the reindex pass builds its tags again
    Locked,          // a row or table is locked by another user and the retries ran out
    InUse,           // exclusive use asked while another user has the table open
    NeedsExclusive,  // a structure change, pack or zap on a table opened shared
    ReadOnly,        // a write to a table opened read-only
    ValueTooWide,    // a value does not fit its field
    TypeMismatch,    // a value of the wrong type for its field
    Conflict,        // a buffered row was changed by another user since it was read
    Exists,          // a file or name that would be overwritten
    Invalid,         // an argument out of range (record number, field position)
};

class Error : public std::runtime_error {
  public:
    Error(ErrorCode code, const std::string& what) : std::runtime_error(what), code_(code) {}
    ErrorCode code() const { return code_; }

  private:
    ErrorCode code_;
};

}  // namespace xbase
