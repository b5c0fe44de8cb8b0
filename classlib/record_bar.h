#pragma once
// The record bar `txtbtns` without its buttons: the browse and edit modes over one buffered
// table of a window's own set of open tables, the moves, and the store with its conflict
// question. The window that carries the bar gives it a host (its dependent grids, its account
// box, its refresh); the ten picture buttons are classlib/ui/txtbtns.h.
//
//   RecordBar bar(context, "IPMAE", ui, host);   // buffers the table, stands on its first row
//   bar.nuevo();  ...  bar.grabar();              // or bar.deshacer()

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "xbase/context.h"

namespace desk {
class Ui;
}

namespace xbase {
class Transaction;
}

namespace classlib {

// What the bar uses of the window that carries it.
class RecordBarHost {
  public:
    virtual ~RecordBarHost() = default;
    // Rebuilds the window's dependent grids and picture for the current row (`actualizagrid`).
    virtual void actualizagrid() = 0;
    // Empties the dependent grids for a row being added (`limpiargrid`).
    virtual void limpiargrid() = 0;
    // Shows the mode and the current row: read-only state of the boxes, buttons, captions.
    virtual void refreshControls() = 0;
    // Brings the data page to the front (Nuevo).
    virtual void showFirstPage() {}
};

// The bar's status texts, notices and messages, as its users know them.
namespace bar_text {
inline constexpr std::string_view ReadOnly =
    "The table is Read-Only. You will not be able to edit it.";
inline constexpr std::string_view Overwrite =
    "Data has been changed by another user. Overwrite changes with your edits?";
inline constexpr std::string_view Failed = "Failed to update table: ";
inline constexpr std::string_view InUse = "Record in use by another user";
inline constexpr std::string_view DeleteQuestion = "Desea eliminar el registro?";
inline constexpr std::string_view NotUnique =
    "Failed to add/update record(s) because of non uniqueness.";
inline constexpr std::string_view OpenError = "Error opening table. Unable to print report.";
inline constexpr std::string_view PickReport = "Pick report:";
}  // namespace bar_text

class RecordBar {
  public:
    // The table `alias` of `context` must be open; it becomes the bar's table, current. The
    // context's lock retries become 0 and rows marked deleted invisible while the bar lives.
    RecordBar(xbase::TableContext& context, std::string alias, desk::Ui& ui, RecordBarHost& host);
    // Discards pending edits and gives the context its former settings and buffering again.
    ~RecordBar();
    RecordBar(const RecordBar&) = delete;
    RecordBar& operator=(const RecordBar&) = delete;

    xbase::WorkArea& area();
    bool editMode() const { return editMode_; }
    bool addMode() const { return addMode_; }
    bool topFile() const { return topFile_; }
    bool endFile() const { return endFile_; }
    bool readOnly() const { return readOnly_; }

    // Enabled state of each button, per the mode and the pointer.
    bool canFirst() const { return !editMode_ && !topFile_; }
    bool canPrev() const { return canFirst(); }
    bool canNext() const { return !editMode_ && !endFile_; }
    bool canLast() const { return canNext(); }
    bool canBrowseOnly() const { return !editMode_; }  // find, print, exit
    bool canAdd() const { return !readOnly_; }
    bool canEdit() const { return canEdit_; }
    bool canDelete() const { return canDelete_; }
    // The tooltips of the add and edit buttons for the mode ("Grabar" exactly in edit mode).
    std::string addTooltip() const { return editMode_ ? "Grabar" : "Nuevo"; }
    std::string editTooltip() const { return editMode_ ? "Deshacer" : "Editar"; }

    // "TOP", "END", "NEXT" or "PREV" anywhere in `direction`, ignoring case.
    bool navigate(std::string_view direction);
    // After the host's find positioned the table.
    void afterFind();

    // Nuevo: appends a blank buffered row and enters edit mode; false when the append failed.
    bool nuevo();
    // Grabar: stores the pending edits (updateRows) and returns to browse mode in every case;
    // true when they were stored.
    bool grabar(xbase::Transaction* outer = nullptr);
    // The mode change of Grabar alone, for a host that stored the row itself.
    void endEdit();
    void editar();
    void deshacer();
    // Borrar: asks, marks the row deleted and stores it by force; `dependents` runs inside the
    // same transaction (the host deletes the row's dependent rows there). True when deleted.
    bool borrar(const std::function<void(xbase::Transaction&)>& dependents = {});

    // Stores the pending changes of the bar's table: the conflict question once, Yes stores by
    // force; on failure every pending change is discarded and the reason shown. With `outer`,
    // the writes join that transaction (its owner commits it and releases the locks).
    bool updateRows(xbase::Transaction* outer = nullptr);

    void navRefresh();

  private:
    void buttonRefresh();
    void fail(std::string_view reason);

    xbase::TableContext& context_;
    std::string alias_;
    desk::Ui& ui_;
    RecordBarHost& host_;
    xbase::ContextSettings oldSettings_;
    xbase::Buffering oldBuffering_ = xbase::Buffering::None;
    bool setBuffering_ = false;
    bool editMode_ = false;
    bool addMode_ = false;
    bool topFile_ = false;
    bool endFile_ = false;
    bool readOnly_ = false;
    bool canEdit_ = false;
    bool canDelete_ = false;
    int64_t oldRec_ = 0;
};

}  // namespace classlib

namespace shell {
class Program;
}

namespace classlib {

// Imprimir: the stored layout named after `table` (the data folder's, else the program's
// `informes/`) previewed over the table's visible rows; without one the file dialog
// "Pick report:" asks for a layout (Open previews it, New and Cancel print nothing). False when
// nothing was previewed.
bool printTable(desk::Ui& ui, shell::Program& program, std::string_view table);

}  // namespace classlib
