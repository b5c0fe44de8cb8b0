#pragma once
// The command editor `frmtools`: command scripts of the data folder ("IP" + name + ".TOO"),
// loaded and saved whole, and run line by line through the command language in a table context
// of their own over the data folder. A script reaches nothing outside the data folder and starts
// no program: DO calls only the shared procedures that work on the data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Program;

class CommandEditor {
  public:
    explicit CommandEditor(Program& program) : program_(program) {}

    // "IP" + the name without trailing blanks + ".TOO"; nothing for a name with a folder, a drive
    // or "..".
    static std::optional<std::string> scriptFileName(std::string_view proceso);

    // A key pressed in "Proceso": the whole text of the named script (line breaks as '\n'), or
    // empty when there is no such file.
    std::string load(std::string_view proceso) const;

    // "Guardar": writes the whole text, lines separated by CR LF, replacing the file (found
    // ignoring case). No message when it works; a refused name or a failed write is told.
    bool save(std::string_view proceso, std::string_view text);

    // "Ejecutar": runs each non-empty line, in order, then closes every table the script opened.
    // "Proceso ejecutado con éxito" only when every line ran; at the first failing line the
    // script stops and the message names the line and the error.
    bool run(std::string_view text);

  private:
    std::optional<std::filesystem::path> scriptPath(std::string_view proceso) const;

    Program& program_;
};

}  // namespace shell
