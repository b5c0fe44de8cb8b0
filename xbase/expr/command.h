#pragma once
// The command language of the command editor and the special-process console: xBase command
// lines run one by one over the tables of the data folder, through a CommandHost.
//
//   USE name [ALIAS a] [IN area] [EXCLUSIVE|SHARED] [AGAIN] [ORDER [TAG] t]   USE (closes)
//   SELECT alias|n   CLOSE TABLES [ALL] | CLOSE ALL | CLOSE DATABASES
//   GO|GOTO TOP|BOTTOM|[RECORD] n   SKIP [n]   LOCATE [FOR c] [WHILE c] [scope]
//   REPLACE f WITH e [ADDITIVE] [, f WITH e …] [scope] [FOR c] [WHILE c]
//   APPEND BLANK   DELETE|RECALL [scope] [FOR c] [WHILE c]   PACK   ZAP
//   INDEX ON key TAG name   REINDEX   SET ORDER TO [[TAG] name | n]   SET DELETED ON|OFF
//   STORE e TO v [, v …]   v = e   DO procedure [WITH e, …]   * comment   && comment
// scope: ALL | REST | NEXT n | RECORD n. Keywords may be cut to four letters (REPL, DELE).
//
// A table name is a bare name of the data folder: a folder, a drive or ".." is refused. No
// command starts a program or reaches the operating system, and DO calls only registered
// procedures.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xbase/expr/environment.h"
#include "xbase/expr/error.h"
#include "xbase/value.h"

namespace xbase::expr {

struct UseRequest {
    std::string table;  // a bare name, checked: letters, digits, '_', '-', one extension
    std::string alias;  // empty: the table's name
    std::string area;   // IN: an alias or a work-area number; empty: the current area
    bool exclusive = false;
    std::string order;  // ORDER [TAG]: the tag to set; empty: record order
};

// What the commands act on: a table context with work areas. Errors are thrown (xbase::Error or
// ExprError); the runner adds the line number.
class CommandHost {
  public:
    virtual ~CommandHost() = default;

    // Expressions of the command lines evaluate here: the current rows' fields and the variables.
    virtual Environment& environment() = 0;
    virtual Variables& variables() = 0;

    virtual void use(const UseRequest& request) = 0;
    virtual void closeCurrent() = 0;  // USE without a name
    virtual void closeAll() = 0;
    virtual void select(const std::string& aliasOrArea) = 0;  // "0": the lowest free area

    // Navigation in the current work area, in its order; the row past the last is eof.
    virtual void goTop() = 0;
    virtual void goBottom() = 0;
    virtual void goTo(uint32_t recno) = 0;
    virtual void skip(int64_t n) = 0;
    virtual bool eof() = 0;
    virtual uint32_t recno() = 0;

    // The current row.
    virtual void replace(const std::string& field, const Value& v) = 0;
    virtual void setDeleted(bool deleted) = 0;
    virtual void appendBlank() = 0;  // and makes the new row current

    virtual void pack() = 0;
    virtual void zap() = 0;
    virtual void index(const std::string& keyExpression, const std::string& tag) = 0;
    virtual void reindex() = 0;
    virtual void setOrder(const std::string& tag) = 0;  // empty: record order; or a tag number
    virtual void setDeletedHidden(bool hidden) = 0;     // SET DELETED ON/OFF
};

// A failing line of a script: its number (1-based, as in the text) and the error.
class ScriptError : public std::runtime_error {
  public:
    ScriptError(int line, std::string lineText, const std::string& error, bool exprError,
                ExprErrorCode code)
        : std::runtime_error("Error en la línea " + std::to_string(line) + ": " + error),
          line_(line),
          lineText_(std::move(lineText)),
          error_(error),
          exprError_(exprError),
          code_(code) {}
    int line() const { return line_; }
    const std::string& lineText() const { return lineText_; }
    const std::string& error() const { return error_; }  // the cause's own message
    // The cause was an ExprError (its code), rather than an error of the tables.
    bool isExprError() const { return exprError_; }
    ExprErrorCode exprCode() const { return code_; }

  private:
    int line_;
    std::string lineText_;
    std::string error_;
    bool exprError_;
    ExprErrorCode code_;
};

class CommandRunner {
  public:
    explicit CommandRunner(CommandHost& host) : host_(host) {}

    // Runs one command line; throws ExprError (with code Command for a line the language does not
    // accept) or the host's error.
    void runLine(std::string_view line);

    // Runs the lines of a script (CR LF, LF or CR between lines; blank lines and comments passed
    // over; a line ending in ';' continues on the next). Stops at the first failing line with a
    // ScriptError naming it.
    void runScript(std::string_view script);

  private:
    CommandHost& host_;
};

// True when `name` is a bare table name that stays inside the data folder.
bool isSafeTableName(std::string_view name);

}  // namespace xbase::expr
