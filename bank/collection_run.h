#pragma once
// The bank collection run `recaudo_bancos`: a bank's collection file read and checked
// (bank/collection_file.h), applied once, then line by line the property step `Pago_Bancos`
// (the property found by its cadastral code, its debt liquidated as of the bank's payment date)
// and the posting step `LLENAR_PREDIAL` (bank/collected_payment.h), the next line only once the
// confirmation has closed. The dialog "Recaudo Banco" (bank/ui/recaudo_banco.h) and the bank
// collection screen start it.
//
//   bank::recaudo_bancos(program, path, depositPrompt, openConfirmation);
//
// A file is applied once: every posted line leaves a row in the collection log IPRECBAN, written
// in the payment's own transaction. A file wholly in the log is refused; one applied in part
// asks whether to apply what is left; a line whose code, date, amount and occurrence are in the
// log, from any file, is not posted again. The log is read once more under the posting's hold,
// so two workstations applying one file never post a line twice.

#include <filesystem>
#include <optional>
#include <string>

#include "bank/collected_payment.h"
#include "bank/collection_file.h"
#include "bank/deposit.h"

namespace shell {
class Program;
}

namespace bank {

inline const std::string kFinishedText = "Proceso Finalizado";
inline const std::string kNoRatesText =
    "No ha parametrizado la tabla de intereses y descuentos para la vigencia actual, \n"
    "en la opción parametrizar tablas del menu carita";
inline const std::string kLogTable = "IPRECBAN";

// The run over the file at `archivo_banco` (its existence checked by the caller). The deposit is
// asked of `prompt` once, after the file's checks and before its first line; every posting
// confirmation is shown through `open`. `empresa_recaudo`, the caller's collecting entity, is
// taken and changes nothing.
void recaudo_bancos(shell::Program& program, const std::filesystem::path& archivo_banco,
                    DepositPrompt& prompt, const OpenConfirmation& open,
                    const std::optional<std::string>& empresa_recaudo = std::nullopt);

}  // namespace bank
