#include "shell/program.h"

#include <cstdlib>

#include "templates/table_access.h"
#include "xbase/transaction.h"

namespace shell {

namespace {
Program* gNoticed = nullptr;  // the run whose Ui tells what the engine's recovery set aside
}  // namespace

// A file recovery could not use (damaged, or planted on the shared folder) is renamed out of the
// way by the engine; the user is told which, so that it can be looked at.
Program::Program(Ui& ui) : ui_(&ui) {
    gNoticed = this;
    xbase::setRecoveryNotice([](const std::string& text) {
        if (gNoticed)
            gNoticed->ui().message(
                {"Se apartó un archivo de la carpeta de datos que no se puede "
                 "usar:\r\n" +
                     text,
                 kTitle, Icon::Exclamation});
    });
}

Program::~Program() {
    if (gNoticed != this) return;
    gNoticed = nullptr;
    xbase::setRecoveryNotice({});
}

std::string Program::text(std::string_view name) const {
    const xbase::Value* v = vars_.get(name);
    return v && v->isCharacter() ? v->str() : std::string();
}

std::string Program::workingYearText() const {
    return templates::trimmed(text("g_periodo"));
}

int Program::workingYear() const {
    const xbase::Value* v = vars_.get("g_periodo");
    if (!v) return 0;
    if (v->isNumeric()) return static_cast<int>(v->num());
    if (v->isCharacter()) return std::atoi(v->str().c_str());
    return 0;
}

bool Program::workingYearIs(int year) const {
    return workingYearText() == std::to_string(year);
}

bool Program::workingYearIsCalendarYear() const {
    return workingYearIs(now().date.year());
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

void Program::logIn(std::string name, const Rights& rights) {
    user = std::move(name);
    rights_ = rights;
    loggedIn_ = true;
}

void Program::logOut() {
    user.clear();
    rights_ = {};
    loggedIn_ = false;
}

xbase::expr::ClockReading Program::now() const {
    return clock ? clock() : xbase::expr::systemClock();
}

}  // namespace shell
