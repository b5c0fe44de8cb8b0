#pragma once
// The pieces the general-parameter screens share: an option group whose buttons carry the
// stored values as their ids, the row of buttons at the foot of a screen, a box limited to the
// width of a field of the parameter record, and the record read and stored as one operation of
// a screen (register/general_params.h holds the rules).

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "classlib/ui/services.h"
#include "shell/parameters.h"

class QEvent;
class QLineEdit;
class QVBoxLayout;

namespace reg::ui {

QString qs(std::string_view s);

// A fixed dialog with its title and close box, no minimise or maximise.
constexpr Qt::WindowFlags kFixedDialog =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// A right-aligned row added at the foot of `layout`, for the screen's buttons.
QHBoxLayout* footRow(QVBoxLayout* layout);

// A group box titled `title` with one radio button per (caption, value); the button group's
// ids are the values, so checkedId() is what the row stores.
struct OptionGroup {
    QGroupBox* box = nullptr;
    QButtonGroup* buttons = nullptr;

    OptionGroup(QWidget* parent, const QString& title, const char* name,
                const std::vector<std::pair<QString, int>>& options);
    int value() const { return buttons->checkedId(); }
    void setValue(double stored);  // no button checked for a value no button carries
    QRadioButton* option(int value) const;
};

// "Aceptar"/"Cancelar" and the like, right-aligned; objectNames as given.
QPushButton* footButton(QHBoxLayout* row, QWidget* parent, const QString& caption,
                        const char* name);

// The box takes no more characters than `field` of IPPARAME holds.
void limitToParameter(QLineEdit* box, const std::filesystem::path& dataFolder,
                      std::string_view field);

// Whether the event is the F4 key (the look-up of a box).
bool isF4(QEvent* event);

using shell::ParameterRecord;

// Stores a change of the record as one operation of the screen: an error stops it with the
// stop box and leaves the row as it was.
bool storeRecord(const classlib::ui::Services& s, const QString& screen,
                 const std::function<void(ParameterRecord&)>& change, bool apply);
// The record as it is now in the data folder (the defaults when it cannot be read, after the
// stop box).
ParameterRecord currentRecord(const classlib::ui::Services& s, const QString& screen);

}  // namespace reg::ui
