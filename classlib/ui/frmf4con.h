#pragma once
// The concept look-up `frmf4con` ("Conceptos Definidos"): a modal, centred window without
// maximise and minimise buttons holding only the list `Grid1` ("Código", "Descripción") of
// every concept. Enter (or a double-click) on a row writes the concept back as
// classlib/concept_lookup.h says and closes; Esc closes without writing. The opener sets
// `F4CONCEPTO`, `NOMFORMULARIO`, `LOQUELLEVA` and `LAPOSICION` first.

#include <QDialog>
#include <vector>

#include "classlib/concept_lookup.h"
#include "classlib/ui/services.h"

class QTableView;

namespace classlib::ui {

class ListModel;

class FrmF4Con : public QDialog {
    Q_OBJECT
  public:
    explicit FrmF4Con(const Services& services, QWidget* parent = nullptr);

    bool load();  // false after saying why the concepts cannot be read
    const std::vector<ConceptRow>& concepts() const { return concepts_; }
    QTableView* grid() const { return grid_; }
    // Enter on the highlighted row.
    void choose();

  private:
    Services services_;
    std::vector<ConceptRow> concepts_;
    ListModel* model_;
    QTableView* grid_;
};

// Opens the concept look-up modally over `parent`; returns once it has closed.
bool showConceptLookup(const Services& services, QWidget* parent);

}  // namespace classlib::ui
