#pragma once
// Table templates as text definitions: each definition names the file it becomes in the program
// folder, its DBF version, its fields in table order, its index tags and the rows a new table
// starts with. The build writes every definition into a DBF file; start-up code reads the same
// definitions to know a table's tags.
//
// Definition syntax, one statement a line; `#` starts a comment that runs to the end of the line:
//   table   <file name>            first statement, e.g. `table IPMAE.ORG`
//   version 0x30 | 0x03            optional, 0x30 when left out (0x03: dBASE III, memo in .DBT)
//   like    <file name>            optional, before any field: the fields of another template
//   field   <name> <type> [<width> [<decimals>]]
//                                  types C N F L D M; L, D and M take their fixed width
//   tag     <name> <key expression>
//   row     <value> | <value> | …  one value per field, in field order; blank values allowed.
//                                  N/F a decimal number, D yyyymmdd, L T or F, C/M text (no `|`).

#include <cstdint>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"
#include "xbase/value.h"

namespace templates {

// A definition that cannot be read; the message names the source and line.
class TemplateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TagDef {
    std::string name;
    std::string expression;
};

struct TemplateDef {
    std::string fileName;  // as written in the program folder, e.g. "IPMAE.ORG"
    uint8_t version = 0x30;
    std::string like;  // the template whose fields come first, or empty
    xbase::FieldList fields;
    std::vector<TagDef> tags;
    std::vector<std::vector<xbase::Value>> rows;
    std::string source;  // where the definition was read from, for messages

    // Row lines as written, kept until the fields are known (see resolveTemplateSet).
    struct RawRow {
        int line = 0;
        std::vector<std::string> values;
    };
    std::vector<RawRow> rawRows;

    bool hasMemo() const;
    int fieldIndex(std::string_view name) const;  // ignoring case; -1 when missing
};

// Reads one definition. A `like` is kept unresolved: row lines are checked once fields are known,
// so a definition with `like` must be read through readTemplateSet.
TemplateDef parseTemplate(std::istream& in, const std::string& source);

// Reads every *.tpl file of a folder (in name order), resolves `like` and checks the rows.
// File names must be unique ignoring case.
std::vector<TemplateDef> readTemplateSet(const std::filesystem::path& folder);

// Resolves `like` and checks rows over definitions read with parseTemplate.
void resolveTemplateSet(std::vector<TemplateDef>& set);

// The definition of a template file, ignoring case; null when missing.
const TemplateDef* findTemplate(const std::vector<TemplateDef>& set, std::string_view fileName);

// The .ORG template of a table named without extension ("IPMAE"), ignoring case; null when missing.
const TemplateDef* findTable(const std::vector<TemplateDef>& set, std::string_view tableName);

// Writes the template's table file (and its empty memo file) into `folder`, replacing files of
// the same name.
void writeTemplate(const TemplateDef& def, const std::filesystem::path& folder);

}  // namespace templates
