#pragma once
// Errors of the expression and command languages. Each kind is its own code so that a caller can
// tell "the text is wrong" (syntax, unknown name or function, wrong types, wrong argument count)
// from "the data at hand cannot be computed" (division by zero, an argument out of range).

#include <cstddef>
#include <stdexcept>
#include <string>

namespace xbase::expr {

enum class ExprErrorCode {
    Syntax,           // a bad token, unbalanced parentheses, an unfinished expression
    UnknownName,      // a name that is neither a field nor a defined variable
    UnknownFunction,  // neither a built-in function nor a registered procedure
    ArgumentCount,    // too few or too many arguments for a function
    TypeMismatch,     // an operator or function given a value of the wrong type
    DivisionByZero,   // x / 0, x % 0, MOD(x, 0)
    InvalidArgument,  // a value out of the function's range (SPACE(-1), CHR(300), …)
    NotAllowed,       // macro substitution, a file or an outside program from a stored text
    Nesting,          // texts evaluating texts (TYPE(), procedures) nested too deeply
    Command,          // a command line the command language does not accept
};

class ExprError : public std::runtime_error {
  public:
    ExprError(ExprErrorCode code, const std::string& what, size_t position = npos)
        : std::runtime_error(what), code_(code), position_(position) {}
    ExprErrorCode code() const { return code_; }
    // Byte offset in the expression text where the fault was found, or npos.
    size_t position() const { return position_; }

    // Errors that say the text itself is wrong, as opposed to a value it met at run time.
    bool isStatic() const {
        return code_ != ExprErrorCode::DivisionByZero && code_ != ExprErrorCode::InvalidArgument &&
               code_ != ExprErrorCode::Nesting;
    }

    static constexpr size_t npos = static_cast<size_t>(-1);

  private:
    ExprErrorCode code_;
    size_t position_;
};

}  // namespace xbase::expr
