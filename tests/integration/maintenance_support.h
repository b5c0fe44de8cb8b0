#pragma once
// The integration folder with the register, its parameters, liquidation lines and assessed values
// beside the ledger; the maintenance procedures registered in a dispatcher of the test's own, the
// console over it, the installation's one-off switch, and helpers that write and read rows by
// field name.

#include <map>

#include "integration/maintenance.h"
#include "integration/month_resend.h"
#include "integration/process_console.h"
#include "integration/recoding.h"
#include "integration_support.h"
#include "platform/settings_file.h"
#include "shell/dispatcher.h"
#include "shell/modules.h"
#include "shell/unexpected.h"

namespace integration::testing {

using Fields = std::map<std::string, Value>;

class MaintenanceFolder : public IntegrationFolder {
  protected:
    void SetUp() override {
        IntegrationFolder::SetUp();
        for (const char* t : {"IPPARAME", "IPAVALUO", "IPMLQPRV"})
            Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                             data() / (std::string(t) + ".DBF"));
        registerModule(modules, program);
        registerMaintenance(modules, program);
        ui.staging.clear();
    }

    fs::path table(const std::string& name) const { return data() / (name + ".DBF"); }

    // Appends a row with the fields given (names ignoring case); returns its number.
    static uint32_t add(const fs::path& file, const Fields& fields) {
        auto t = Table::open(file);
        const uint32_t r = t->appendBlank();
        for (const auto& [name, v] : fields) {
            const int f = t->fieldIndex(name);
            EXPECT_GE(f, 0) << name;
            if (f >= 0) t->put(r, f, v);
        }
        return r;
    }
    // A field of row `r`, texts trimmed on the right.
    static Value at(const fs::path& file, uint32_t r, const std::string& field) {
        auto t = Table::open(file, xbase::OpenMode::ReadOnly);
        Value v = t->get(r, t->fieldIndex(field));
        if (v.isCharacter()) {
            std::string s = v.str();
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return Value(s);
        }
        return v;
    }
    static std::string text(const fs::path& file, uint32_t r, const std::string& field) {
        return at(file, r, field).str();
    }
    static bool deleted(const fs::path& file, uint32_t r) {
        return Table::open(file, xbase::OpenMode::ReadOnly)->isDeleted(r);
    }
    static uint32_t count(const fs::path& file) {
        return Table::open(file, xbase::OpenMode::ReadOnly)->recordCount();
    }
    // Every file of the data folder but the run log, by name: its size and a digest of its bytes.
    std::map<std::string, std::string> folderFiles() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(data()))
            if (e.is_regular_file() && e.path().filename() != shell::kRunLog) {
                const std::string b = bytes(e.path());
                out[e.path().filename().string()] =
                    std::to_string(b.size()) + ":" + std::to_string(std::hash<std::string>{}(b));
            }
        return out;
    }

    // PROCESOS.MEM with these values.
    void enable(const Fields& values) {
        platform::SettingsFile s = platform::SettingsFile::load(data() / kOneOffSwitch);
        for (const auto& [name, v] : values) s.set(name, v);
        s.save(data() / kOneOffSwitch);
    }

    // The console's "Aceptar" with a name and a month.
    void run(const std::string& name, const std::string& month = "") {
        ProcessConsole console(program, dispatcher);
        console.open();
        console.aceptar(name, month);
    }
    std::string unknown(const std::string& name) const {
        return shell::unexpectedText({"Procesos especiales", ""}, "No existe el proceso " + name);
    }
    // The last message is the unexpected-error box of the procedure `name`.
    void expectUnexpected(const std::string& name) {
        ASSERT_FALSE(ui.messages().empty());
        const desk::Message& m = ui.lastMessage();
        EXPECT_EQ(m.icon, desk::Icon::Stop);
        EXPECT_EQ(m.title, std::optional<std::string>("Error"));
        EXPECT_EQ(m.text.rfind("Se produjo un error inesperado.\nOperación: Proceso " + name, 0),
                  0u)
            << m.text;
    }

    shell::Dispatcher dispatcher{program};
    shell::ModuleRegistry modules{program, dispatcher};
};

}  // namespace integration::testing
