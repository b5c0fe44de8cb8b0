#include "platform/raw_printer.h"

#include <fstream>
#include <stdexcept>

#include "platform/folders.h"
#include "platform/settings_file.h"

namespace platform {

PrinterConfig PrinterConfig::load(const std::filesystem::path& folder) {
    const SettingsFile s = SettingsFile::load(resolveInFolder(folder, "IMPRESORA.MEM"));
    PrinterConfig c;
    c.queue = s.text("COLA", "");
    c.device = s.text("DISPOSITIVO", "");
    return c;
}

void printRaw(const std::filesystem::path& file, const PrinterConfig& config, Launcher& launcher) {
    if (!config.device.empty()) {
        const std::string bytes = readFile(file);
        std::ofstream out(config.device, std::ios::binary | std::ios::app);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) throw std::runtime_error("No se pudo imprimir en " + config.device.string());
        return;
    }
    LaunchRequest r;
    r.program = "lp";
    if (!config.queue.empty()) r.arguments = {"-d", config.queue};
    r.arguments.insert(r.arguments.end(), {"-o", "raw", "--", file.string()});
    r.wait = true;
    const LaunchResult res = launcher.start(r);
    if (!res.finished || res.exitCode != 0) {
        throw std::runtime_error("No se pudo enviar " + file.filename().string() +
                                 " a la impresora" +
                                 (res.error.empty() ? std::string() : ": " + res.error));
    }
}

}  // namespace platform
