#pragma once
// Target paths resolved over the registry of open screens: the first part is a screen's
// program-wide name, each further part a control's objectName below it (ignoring case; a
// container the screen does not have, such as a page frame its layout flattens, is passed
// over, but the last control must exist). The value of a text box, label, button or combo box
// is its text; a grid's `columnN` is that column's cell on the grid's current row, written
// through the grid's model.

#include "classlib/targets.h"

class QAbstractItemView;
class QWidget;

namespace desk {
class ScreenRegistry;
}

namespace classlib::ui {

class ScreenTargets : public ProgramTargets {
  public:
    ScreenTargets(shell::Program& program, desk::ScreenRegistry& screens)
        : ProgramTargets(program), screens_(screens) {}

    bool writeRowField(std::string_view gridPath, std::string_view field,
                       std::string_view text) override;

    // The control a path names, or null.
    QWidget* control(const TargetPath& path) const;

  protected:
    std::optional<std::string> readControl(const TargetPath& path) override;
    bool writeControl(const TargetPath& path, std::string_view text) override;

  private:
    desk::ScreenRegistry& screens_;
};

}  // namespace classlib::ui
