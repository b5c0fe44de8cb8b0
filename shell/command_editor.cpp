#include "shell/command_editor.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/folders.h"
#include "shell/consulta.h"
#include "shell/data_names.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "xbase/codepage.h"
#include "xbase/context.h"
#include "xbase/expr/command.h"
#include "xbase/expr/context_host.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

// Any line break as `eol`.
std::string withLineBreaks(std::string_view text, std::string_view eol) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += eol;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What DO may call from a script: the pure procedures, the ones that work on the run's files of
// the data folder, and DBCIERRA over the script's own tables. Nothing that starts a program.
xbase::expr::ProcedureRegistry scriptProcedures(Program& program, xbase::TableContext& context) {
    xbase::expr::ProcedureRegistry procs;
    for (const auto& name : program.procedures().names())
        procs.add(name, *program.procedures().find(name));
    for (const char* name : {"Arctemp", "BORRATEMPO", "SIGPREFIJO"})
        if (const auto* p = program.library().find(name)) procs.add(name, *p);
    procs.add("DBCIERRA",
              {[&context](std::span<const xbase::Value> args, xbase::expr::Environment&) {
                   return xbase::Value(DBCIERRA(context, args[0]));
               },
               1, 1});
    return procs;
}

// The commands over the script's own context, with the users and rights tables out of reach.
class ScriptHost : public xbase::expr::ContextCommandHost {
  public:
    ScriptHost(xbase::expr::ContextEnvironment& env, fs::path dataFolder)
        : ContextCommandHost(env), dataFolder_(std::move(dataFolder)) {}
    void use(const xbase::expr::UseRequest& request) override {
        if (isUserTable(dataFolder_, request.table))
            throw xbase::expr::ExprError(xbase::expr::ExprErrorCode::NotAllowed,
                                         userTableRefusal(request.table));
        ContextCommandHost::use(request);
    }

  private:
    fs::path dataFolder_;
};

// Program-wide values that name files, folders or programs: what a script sets in them stays in
// the script, so that no later working-table name, clean-up or outside program follows it.
bool namesFiles(std::string_view name) {
    static const char* const kKept[] = {"NUVCAMINO",  "G_CAMINO",      "G__CAMINO",
                                        "G_PREFUSUA", "G_MATTEMPO",    "G_PASSWO",
                                        "G_NOMFACT",  "NOMBREARCHIVO", "G_VERSIONNUV"};
    const std::string key = xbase::upperText(name);
    return std::any_of(std::begin(kKept), std::end(kKept), [&](const char* k) { return key == k; });
}

}  // namespace

std::optional<std::string> CommandEditor::scriptFileName(std::string_view proceso) {
    while (!proceso.empty() && (proceso.back() == ' ' || proceso.back() == '\t'))
        proceso.remove_suffix(1);
    if (hasFolderPart(proceso) || proceso.find('\0') != std::string_view::npos) return std::nullopt;
    return "IP" + std::string(proceso) + ".TOO";
}

std::optional<fs::path> CommandEditor::scriptPath(std::string_view proceso) const {
    auto name = scriptFileName(proceso);
    if (!name) return std::nullopt;
    return platform::resolveInFolder(program_.dataFolder(), *name);
}

std::string CommandEditor::load(std::string_view proceso) const {
    auto name = scriptFileName(proceso);
    if (!name) return {};
    auto file = platform::findInFolder(program_.dataFolder(), *name);
    if (!file || !fs::is_regular_file(*file)) return {};
    std::ifstream in(*file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return withLineBreaks(xbase::cp1252ToUtf8(bytes), "\n");
}

bool CommandEditor::save(std::string_view proceso, std::string_view text) {
    auto path = scriptPath(proceso);
    if (!path) {
        program_.ui().inform("El nombre del proceso no puede llevar carpeta, unidad ni \"..\"",
                             kTitle, Icon::Stop);
        return false;
    }
    // Written beside the script and renamed over it, so a failed write leaves the old script.
    const fs::path temp = path->string() + "." + std::to_string(::getpid()) + ".tmp";
    const std::string bytes = xbase::utf8ToCp1252(withLineBreaks(text, "\r\n"));
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) ec = std::make_error_code(std::errc::io_error);
    }
    if (!ec) fs::rename(temp, *path, ec);
    if (ec) {
        fs::remove(temp, ec);
        program_.ui().inform("No se pudo guardar el proceso " + path->filename().string(), kTitle,
                             Icon::Stop);
        return false;
    }
    return true;
}

bool CommandEditor::run(std::string_view text) {
    xbase::TableContext context(program_.dataFolder());
    const auto procs = scriptProcedures(program_, context);
    // The script works on a copy of the program-wide values; what it set is handed back after,
    // except the values that name files, so that no assignment moves the run elsewhere.
    xbase::expr::Variables vars = program_.vars();
    struct HandBack {
        Program& program;
        xbase::expr::Variables& vars;
        ~HandBack() {
            for (const auto& name : vars.definedNames())
                if (!namesFiles(name)) program.vars().set(name, *vars.get(name));
        }
    } handBack{program_, vars};
    xbase::expr::ContextEnvironment env(context, vars, &procs, program_.clock);
    ScriptHost host(env, program_.dataFolder());
    xbase::expr::CommandRunner runner(host);
    // The last line closes every table, whether the script ran to its end or stopped.
    auto closeAll = [&] {
        try {
            host.closeAll();
        } catch (const std::exception&) {
            context.closeAll();
        }
    };
    try {
        runner.runScript(text);
    } catch (const xbase::expr::ScriptError& e) {
        closeAll();
        program_.ui().inform(std::string(e.what()) + "\n" + e.lineText() +
                                 "\nLas líneas anteriores se ejecutaron; las siguientes no.",
                             kTitle, Icon::Stop);
        return false;
    }
    closeAll();
    program_.ui().inform("Proceso ejecutado con éxito", kTitle, Icon::None);
    return true;
}

}  // namespace shell
