#pragma once
// The generic pick list (the class `frmf4`) without its window: the caller's configuration, the
// list cursor `tempof4` (load and "FILTRAR"), and the write-back of "ACEPTAR" by purpose. The
// look-up box `txtf4` configures one by purpose and box (txtf4Spec). The window is
// classlib/ui/frmf4.h.
//
//   PickListSpec spec = *txtf4Spec(protocol.f4de(), "mitextbox1");
//   PickList list(dataFolder, spec);
//   list.load();                 // on every activation of the window
//   list.filter("BANCO+NORTE");  // every "+"-word in some text field of a row
//   acceptChoice(list, row, protocol, targets, ui);

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/list_source.h"
#include "xbase/field.h"
#include "xbase/query.h"
#include "xbase/value.h"

namespace desk {
class Ui;
}

namespace classlib {

class Protocol;
class Targets;

// A list that cannot be read: a missing table or field, a row condition that does not compile.
// The message is the user's, in Spanish.
class LookupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PickColumn {
    std::string caption;  // the header
    int width = 0;        // pixels; 0: the window's choice
};

// What the caller sets after creating the pick list and before showing it.
struct PickListSpec {
    std::string caption;  // the window caption
    // The table the list is read from, optionally followed by " where " and a row condition in
    // the expression language ("ipebade where tipo='TJ'"). Written by the program, never typed.
    std::string tabla;
    std::string campos;   // the comma-separated fields shown, one column each, in this order
    std::string elcampo;  // the field whose value on the highlighted row is the choice
    std::string eltext;   // the generic write-back's target path
    std::string elcampoCodigo, eltextCodigo;  // optional second field and target
    std::vector<PickColumn> columns;          // one per field of `campos`
};

// The configuration the look-up box opens for `purpose` in the box named `box`; nothing under
// a purpose the box does not serve.
std::optional<PickListSpec> txtf4Spec(std::string_view purpose, std::string_view box);

// The words of a "FILTRAR" text: trimmed, then cut at every "+" (empty words kept). An empty
// text gives no words.
std::vector<std::string> filterWords(std::string_view text);

class PickList {
  public:
    PickList(std::filesystem::path dataFolder, PickListSpec spec);

    const PickListSpec& spec() const { return spec_; }
    // The cursor's fields: those of `campos`, then `elcampo` and `elcampoCodigo` when `campos`
    // lacks them (read, not shown).
    const xbase::FieldList& fields() const { return fields_; }
    int shownColumns() const { return shownColumns_; }

    // Reads the rows of `tabla` that satisfy its condition and are not deleted, in record order.
    // Throws LookupError.
    void load();
    // "FILTRAR": an empty text loads the full list again; otherwise keeps the rows shown in
    // which every word is contained, as plain text and letters as typed, in at least one of the
    // shown text fields.
    void filter(std::string_view text);

    size_t size() const { return shown_.size(); }
    // The cell of the shown row `row` and the cursor's field `column`.
    const xbase::Value& cell(size_t row, int column) const {
        return rows_.cell(shown_[row], size_t(column));
    }
    // The cell as the list shows it: text without its padding, numbers, dates day/month/year.
    std::string cellText(size_t row, int column) const;
    // The row's value of a field of the cursor, as text with its padding; empty when missing.
    std::string value(size_t row, std::string_view field) const;

  private:
    int fieldOf(std::string_view name) const;
    std::filesystem::path folder_;
    PickListSpec spec_;
    xbase::FieldList fields_;
    int shownColumns_ = 0;
    std::vector<int> textColumns_;
    ListRows rows_;
    std::vector<uint32_t> shown_;
};

// "ACEPTAR" on the shown row `row`: writes the choice back by the purpose `F4DE` and says
// "Concepto ya fue incluido" where the target already holds it. The window closes afterwards
// in every case.
void acceptChoice(const PickList& list, size_t row, const Protocol& protocol, Targets& targets,
                  desk::Ui& ui);

// The message of a choice the target already holds, and the box targets of the payment dialogs.
inline constexpr std::string_view kYaIncluido = "Concepto ya fue incluido";
inline constexpr std::string_view kLaformaBox1 = "laforma.mitextbox1";
inline constexpr std::string_view kLaformaBox2 = "laforma.mitextbox2";

}  // namespace classlib
