#include <stdexcept>

#include "receipts/general_receipt.h"

namespace receipts {

ReceiptLiquidator receiptLiquidator(shell::Program&, xbase::Date) {
    return [](const PropertyRow&) -> std::optional<Liquidation> {
        throw std::runtime_error("La liquidación de deudas no está disponible en esta versión");
    };
}

}  // namespace receipts
