#pragma once
// The parameter tables of Generalidades > "Edición de Tablas" without the screen: the list
// `IPTABLAS`, and how the editor is set up for each table code (the table, its columns with
// their captions, the order its rows show in). TABCO opens the liquidation lines
// (register/liquidation_lines.h); EXTEM opens the extemporaneity screen instead.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {
class Table;
}

namespace reg {

struct ParameterTable {
    std::string codigo;  // without blanks
    std::string descripcio;
    std::string archivo;
};

// The rows of IPTABLAS, in record order.
std::vector<ParameterTable> readParameterTables(const std::filesystem::path& dataFolder);

struct EditorColumn {
    std::string field;
    std::string caption;
};

// An in-place table code: its table, its columns, and the field its rows are ordered by
// (empty: stored order).
struct InPlaceSetup {
    std::string table;
    std::vector<EditorColumn> columns;
    std::string orderField;
};
// ZONAS, SECTO, ESTRA, TIPRE, INAAN, DEAAN, DIAAC and PRIAB; nothing for other codes.
std::optional<InPlaceSetup> inPlaceSetup(std::string_view code);

// The rows of `t` not deleted, in the order of `field` (text by byte, numbers by value; equal
// keys in record order), or in record order when `field` is empty.
std::vector<uint32_t> orderedRows(xbase::Table& t, std::string_view field);

// The rate table of a concept: its seven columns.
const std::vector<EditorColumn>& rateColumns();

}  // namespace reg
