#pragma once
// The further owners of a property (`IPOTRPRO`) as the co-owner window keeps them: the rows of
// one cadastral code read for editing, and the rewrite of that code's rows in one transaction.
// A property's co-owners are the rows whose code equals its code exactly, so a code that is the
// beginning of another never takes that property's rows.

#include <string>
#include <string_view>
#include <vector>

#include "register/property.h"

namespace xbase {
class WorkArea;
}

namespace reg {

// The rows of `codpre` (trimmed) in `area` (IPOTRPRO, any order), in record order; none for an
// empty code.
std::vector<CoOwner> readCoOwners(xbase::WorkArea& area, std::string_view codpre);

// Replaces the rows of `codpre` (trimmed) by `rows`, in their order, surnames, names and
// telephone trimmed, in one transaction. Refused (false, nothing written) for an empty code:
// rows stored under no code would belong to no property. Throws xbase::Error when the table
// cannot be written (the transaction is rolled back).
bool storeCoOwners(xbase::WorkArea& area, std::string_view codpre,
                   const std::vector<CoOwner>& rows);

// The co-owner window's texts.
namespace otrosprop_text {
inline constexpr std::string_view Title = "Otros Propietarios";
inline constexpr std::string_view Principio = "Principio de fichero";
inline constexpr std::string_view Final = "Final de Fichero";
inline constexpr std::string_view Borrar = "¿Desea borrar esta ficha?";
inline constexpr std::string_view Atencion = "¡ATENCION!";
inline constexpr std::string_view SinCodigo =
    "Digite primero el Número de Predio: los otros propietarios no se guardaron";
}  // namespace otrosprop_text

// The find window's refusal.
inline constexpr std::string_view kCodigoNoExiste = "CODIGO NO EXISTE";

}  // namespace reg
