#pragma once
// Where a look-up writes its choice. A target is written as the system names it: the path of a
// control's value inside an open screen, ignoring case ("FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value",
// "laforma.mitextbox1", "Frmtabla.Gridtabla1.column3"), or the bare name of a program-wide
// variable ("LOQUELLEVA"). A grid's `columnN` is that column's cell on the grid's current row.
// The desktop frame resolves control paths through the registry of open screens
// (classlib/ui/screen_targets.h); the rules here see only this interface, so they are tested
// without windows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {
class Program;
}

namespace classlib {

struct TargetPath {
    std::string variable;               // a program-wide variable; the rest empty
    std::string screen;                 // the screen's program-wide name
    std::vector<std::string> controls;  // the named controls below the screen, outermost first
    int column = 0;                     // 1-based `columnN` of the last control (a grid); 0: none
    std::string property;               // "value" when the path names none

    bool isVariable() const { return !variable.empty(); }
};

// Splits a path at its dots. A text without dots names a variable; `columnN` after a grid
// names its column, and what follows it (the column's own text box) is the cell itself; a last
// part "Value", "Text", "Caption" or "DisplayText" names the property. Nothing for an empty path.
std::optional<TargetPath> parseTarget(std::string_view path);

class Targets {
  public:
    virtual ~Targets() = default;
    // The target's current text; nothing when it does not resolve (screen not open, no such
    // control or variable).
    virtual std::optional<std::string> read(std::string_view path) = 0;
    // Replaces the target's text; false when it does not resolve.
    virtual bool write(std::string_view path, std::string_view text) = 0;
    // Writes the field `field` of the record behind the current row of the grid `gridPath`
    // ("Frmtabla.Gridtabla1"), a field the grid need not show; the grid is redrawn.
    virtual bool writeRowField(std::string_view gridPath, std::string_view field,
                               std::string_view text) = 0;
};

// Variables through the run's program-wide map; control paths through the subclass.
class ProgramTargets : public Targets {
  public:
    explicit ProgramTargets(shell::Program& program) : program_(program) {}

    std::optional<std::string> read(std::string_view path) override;
    bool write(std::string_view path, std::string_view text) override;

  protected:
    virtual std::optional<std::string> readControl(const TargetPath& path) = 0;
    virtual bool writeControl(const TargetPath& path, std::string_view text) = 0;

  private:
    shell::Program& program_;
};

// Text helpers the look-up rules share: blanks around removed (ALLTRIM), trailing blanks
// removed (the padding of a field).
std::string trimmed(std::string_view text);
std::string rightTrimmed(std::string_view text);
bool sameText(std::string_view a, std::string_view b);  // ignoring case and surrounding blanks

}  // namespace classlib
