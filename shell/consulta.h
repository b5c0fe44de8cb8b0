#pragma once
// The table query `frmconsulta`: the rows of a table of the data folder that meet a condition
// typed by the user, with the fields or expressions the user lists, into the read-only result
// `CONSULTA`, optionally copied into a spreadsheet of the data folder. The typed texts are
// expressions of the expression language, evaluated over each row, never code or paths: the
// table and spreadsheet names are bare names of the data folder, the users and rights tables are
// refused, and a spreadsheet never replaces anything but an earlier spreadsheet, after asking.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"

namespace xbase {
class Table;
}

namespace shell {

class Program;

// True when a typed name reaches outside its folder: a folder separator, a drive or "..".
bool hasFolderPart(std::string_view name);

// One column of the field list: a field of the table, or an expression with its result column.
struct ConsultaColumn {
    std::string text;  // as typed, without the AS clause
    std::string name;  // the result's column name
    int field = -1;    // the table's field, or -1 for a computed column
};

// Cuts the field list at its top-level commas; "expr AS name" names a column, "*" stands for
// every field. Computed columns without a name are EXP_1, EXP_2 … in order; a name used twice
// gets a suffix. Throws std::invalid_argument for a column name a table cannot hold.
// `tableName` is the name `table.field` may use.
std::vector<ConsultaColumn> parseFieldList(std::string_view campos, const xbase::FieldList& fields,
                                           std::string_view tableName = {});

struct ConsultaRequest {
    std::string tabla;      // "Nombre de la tabla"
    std::string condicion;  // "Condición"
    std::string campos;     // "Campos"
    std::string excel;      // "Generar a Excel"
};

class Consulta {
  public:
    explicit Consulta(Program& program);
    ~Consulta();
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;

    // Leaving the table-name box: an empty name is told, and the cursor may still move on.
    void leaveTableName(std::string_view tabla);

    // "Aceptar": runs the query. True when `CONSULTA` holds the result (the spreadsheet written
    // when asked); false after the message that says why nothing was queried.
    bool aceptar(const ConsultaRequest& request);

    // The result of the last query, open read-only; null when there is none.
    xbase::Table* result() { return result_.get(); }
    // The spreadsheet the last query wrote; empty when none.
    const std::filesystem::path& spreadsheet() const { return spreadsheet_; }

    // After the browse window closes: every table the query opened is closed.
    void closeResult();

  private:
    Program& program_;
    std::filesystem::path workFolder_;  // private to this query window: the result's file
    std::unique_ptr<xbase::Table> result_;
    std::filesystem::path spreadsheet_;
};

}  // namespace shell
