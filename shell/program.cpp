#include "shell/program.h"

namespace shell {

Program::Program(Ui& ui) : ui_(&ui) {}
Program::~Program() = default;

std::string Program::text(std::string_view name) const {
    const xbase::Value* v = vars_.get(name);
    return v && v->isCharacter() ? v->str() : std::string();
}

double Program::number(std::string_view name) const {
    const xbase::Value* v = vars_.get(name);
    return v && v->isNumeric() ? v->num() : 0.0;
}

bool Program::logical(std::string_view name) const {
    const xbase::Value* v = vars_.get(name);
    return v && v->isLogical() && v->logical();
}

xbase::Date Program::date(std::string_view name) const {
    const xbase::Value* v = vars_.get(name);
    return v && v->isDate() ? v->date() : xbase::Date{};
}

void Program::declare() {
    // Set at start-up.
    for (const char* name :
         {"nuvcamino", "g_camino", "g__camino", "g_empresa", "g_versionnuv", "g_integrar",
          "g_titulo", "g_passwo", "g_origen", "g_mattempo", "g_prefusua"})
        set(name, std::string());
    // The parameters' values, at their defaults until start-up reads the record.
    setParameters(ParameterRecord{});
    set("esprescripcion", false);
    // Owned by other modules: false until a screen sets them.
    for (const char* name :
         {"g_fecha", "g_periodo", "g_fec_emision", "g_fec_fc", "g_fec_ca", "frmprescrip",
          "g_nomfact", "g_neto", "plata", "g_consecutivopago", "estaenpagos", "nombrearchivo",
          "g_fechalimite", "restriccion", "g_tempopagos", "G_AñoDescuento", "codconcepto", "neter"})
        set(name, false);
    yz.clear();
}

void Program::setParameters(ParameterRecord parameters) {
    parameters_ = std::move(parameters);
    parameters_.publish(*this);
}

void Program::setFolders(const std::filesystem::path& programFolder, const std::string& argument) {
    std::string program = programFolder.string();
    if (program.empty() || program.back() != '/') program += '/';
    set("nuvcamino", program);
    set("g_camino", program + argument);
    set("g__camino", argument);
}

xbase::expr::ClockReading Program::now() const {
    return clock ? clock() : xbase::expr::systemClock();
}

}  // namespace shell
