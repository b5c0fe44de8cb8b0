#pragma once
// Text receipts go to the dot-matrix printer byte for byte (Windows-1252 with the printer's
// control codes): a raw job to a CUPS queue, or a write to a device path such as /dev/usb/lp0.

#include <filesystem>
#include <string>

#include "platform/launcher.h"

namespace platform {

struct PrinterConfig {
    std::string queue;             // CUPS queue; empty: the default destination
    std::filesystem::path device;  // when set, written to directly instead of a queue

    // Read from the settings file IMPRESORA.MEM of `folder` (values COLA and DISPOSITIVO);
    // a missing file gives the default CUPS destination.
    static PrinterConfig load(const std::filesystem::path& folder);
};

// Sends the file's bytes unchanged; throws std::runtime_error with a message for the user when
// the printer refuses the job.
void printRaw(const std::filesystem::path& file, const PrinterConfig& config, Launcher& launcher);

}  // namespace platform
