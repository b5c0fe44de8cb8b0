#pragma once
// The property look-up "Predios" without its window: the register list read from IPMAE through
// a handle of its own, the six orders of its index tags, the search box's prefix move, the
// "FILTRAR" word filter over the whole register, and the write-back of "ACEPTAR" by purpose
// (`F4DE`) into the opener's controls. The window is classlib/ui/frmf4predios.h.
//
//   PropertyList list(dataFolder);
//   list.open();                       // sorted by account (ipmaex5)
//   list.sortBy(2);                    // by surnames
//   auto at = list.search("PEÑ");      // first surname beginning so
//   list.filter("PEÑA+ANA");           // both words, each in code, surnames or names
//   acceptProperty(list.row(i), protocol, elfoco, targets);

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/list_source.h"

namespace xbase {
class TableContext;
class Table;
class Order;
}  // namespace xbase

namespace classlib {

class Protocol;
class Targets;

// The purposes the property look-up serves.
namespace property_purpose {
inline constexpr std::string_view Liquidacion = "LIQUIDACION";
inline constexpr std::string_view Facturacion = "FACTURACION";
inline constexpr std::string_view Reporfac = "REPORFAC";
inline constexpr std::string_view Fichas = "FICHAS";
inline constexpr std::string_view Pagos = "PAGOS";
inline constexpr std::string_view Numpredio = "NUMPREDIO";
inline constexpr std::string_view Paz = "PAZ";
inline constexpr std::string_view Pre1 = "PRE1";
inline constexpr std::string_view Pre2 = "PRE2";
inline constexpr std::string_view Anul1 = "ANUL1";
inline constexpr std::string_view Anul2 = "ANUL2";
inline constexpr std::string_view Aval = "AVAL";
inline constexpr std::string_view Liqofic = "LIQOFIC";
inline constexpr std::string_view Captusaldo = "CAPTUSALDO";
inline constexpr std::string_view Cancelado = "CANCELADO";
inline constexpr std::string_view Cartera1 = "CARTERA1";
inline constexpr std::string_view Cartera2 = "CARTERA2";
}  // namespace property_purpose

// Whether the property look-up serves `purpose`.
bool isPropertyPurpose(std::string_view purpose);

// One property as the list holds it: text fields with their padding removed.
struct PropertyRow {
    uint32_t recno = 0;
    std::string codpre, apellidos, nombres, numeroIde, cuentapre, direccion;
    double numeroIdeValue = 0;
    std::string nombrePre, acuerdopag;  // acuerdopag as day/month/year, empty when blank
};

// The six columns, in their order, with the tag of each.
inline constexpr int kPropertyColumns = 6;
const char* propertyColumnCaption(int column);  // 0-based
const char* propertyTag(int column);            // "ipmaex1" .. "ipmaex6"

class PropertyList {
  public:
    explicit PropertyList(std::filesystem::path dataFolder);
    ~PropertyList();
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // Opens IPMAE (rows marked deleted left out), reads the register and sorts it by account.
    // Throws LookupError when the table cannot be read.
    void open();
    // Closes the table the list opened; the rows read stay.
    void close();

    size_t size() const { return shown_.size(); }
    const PropertyRow& row(size_t i) const { return rows_[shown_[i]]; }
    std::string cellText(size_t i, int column) const;

    // The sort: 1..6 for ipmaex1..ipmaex6. No effect while a filter result is shown.
    void sortBy(int tag);
    int sortTag() const { return tag_; }
    bool filtered() const { return filtered_; }

    // The position of the property whose cadastral code equals the trimmed `code`.
    std::optional<size_t> positionOfCode(std::string_view code) const;
    // The search box: the first property, in the current sort, whose search field begins with
    // `text` (account, surnames, names or address for their own sorts; the cadastral code
    // otherwise). Nothing when none does, while a filter result is shown, or for an empty text.
    std::optional<size_t> search(std::string_view text) const;
    // "FILTRAR": the properties of the whole register, in register order, for which every word
    // of the text (trimmed, upper case, cut at "+") is contained in the cadastral code, the
    // surnames or the names. An empty text keeps every property.
    void filter(std::string_view text);

  private:
    const std::string& searchField(const PropertyRow& r) const;
    bool walkTag(xbase::Order& index, std::vector<uint32_t>& order) const;
    std::filesystem::path folder_;
    std::unique_ptr<xbase::TableContext> context_;
    std::vector<PropertyRow> rows_;  // register order
    std::vector<uint32_t> shown_;    // indices into rows_
    std::vector<int32_t> rowOfRecno_;
    std::vector<uint32_t> orders_[kPropertyColumns];  // by tag, built on first use
    int tag_ = 5;
    bool filtered_ = false;
    mutable PrefixSeek search_;  // over the rows shown, by the search field of the sort
};

// "ACEPTAR" on `row`: writes the property into the opener's controls by the purpose `F4DE` and
// its selectors (`opciones`, `FOCO`, `cual`, `NOMBRE`, and the opener's `ELFOCO` passed as
// `elfoco`). Returns the number of targets written; 0 under a purpose it does not serve.
int acceptProperty(const PropertyRow& row, const Protocol& protocol, std::string_view elfoco,
                   Targets& targets);

// The opener whose `ELFOCO` the look-up reads for `purpose` ("FRMFACGRAL", "FRMREPORFAC"), or
// empty.
std::string_view elfocoScreen(std::string_view purpose);
// The opener's box whose code positions the list when the window opens, for the purposes that
// do so ("FRMMVMTOS.Idcf41", the focused box of "FRMFACGRAL", "frmbuscar.IDCF41",
// "frmprescrip.PREDIO"); empty for the others.
std::string startBox(std::string_view purpose, std::string_view elfoco);

}  // namespace classlib
