#pragma once
// The shared procedure library `funciones`: document numbers, zero padding, month and origin
// names, month ends, amounts in words, rounding up to a step, the tax-id check digit, code
// checks, and the procedures that act on the run itself (run prefix, working tables).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase {
class TableContext;
}

namespace shell {

class Program;

// A document number that cannot advance without reusing a number already given out.
class NumberingExhausted : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The next document number: the trailing digits advanced by `increment` (0 counts as 1), zero
// filled to the same width, blank filled to the length given. Throws NumberingExhausted when the
// result would not fit the field ("IP999999").
std::string SIG_DOC(std::string_view number, double increment = 0);
// The number rounded to a whole one, after twenty zeros, cut to its last `width` characters.
std::string STRZERO(double number, int width);
std::string Meses(int month);        // "Enero" … "Diciembre"; empty outside 1-12
std::string Origen(int code);        // the suite's originating module; empty for an unknown code
int UltimoDia(int year, int month);  // Gregorian; 0 for a month outside 1-12
xbase::Date FechaPlazo(int year, int month);
// The whole part of the amount in upper-case Spanish words followed by "PESOS". Amounts of a
// hundred million millions or more throw std::out_of_range.
std::string STRNUMEROS(double amount, bool trim = false);
// The value when it is a multiple of the step (or the step is 0), else the next multiple above.
double redondea(double value, double step);
// The check digit of a tax id, by the modulo-11 weights of the national tax authority.
int nitCheckDigit(std::string_view id);
// Nit_DV over a value: text gives text, a number a number; any other value shows the message
// and gives nothing.
std::optional<xbase::Value> Nit_DV(const xbase::Value& id, Program& program);
// True when every character is A-Z or 0-9; otherwise the message and false.
bool VALICOD(std::string_view code, Program& program);
// The cap on the property-tax amount: 0, none is in force.
inline double VALOR_IMPRE() {
    return 0;
}

// The run's working tables and prefix.
std::string Arctemp(Program& program, std::string_view extension = {});
void BORRATEMPO(Program& program);
// The two letters at a position 1-676 of AA … ZZ.
std::string prefixAt(int position);
// Takes the next run prefix from KVTMPREF (created from its template when missing) as one
// locked step, so two starts never receive the same one.
std::string SIGPREFIJO(Program& program);

// Closes the table open under an alias (text) or in a work area (number) and selects again the
// table that was current before, when it is still open. True.
bool DBCIERRA(xbase::TableContext& context, const xbase::Value& aliasOrArea);

// Registers the procedures by name: the pure ones in program.procedures() and every one in
// program.library().
void registerFunciones(Program& program);

}  // namespace shell
