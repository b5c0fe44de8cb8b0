/*
 * Gives typed access to a fixed set of keys in the program-wide map held by `program_`. A getter
 * and its setter must spell the same key, because that text is the only link between them. Whole
 * numbers come back from the map as double and are rounded on reading, and texts are copied into a
 * std::string before they are stored. Only the instalment entries check their argument; the other
 * setters pass on what they are given.
 */
#include "classlib/protocol.h"

#include <cmath>

#include "shell/program.h"

namespace classlib {

namespace {
// Puts the index inside the key itself, so entry 3 is stored under "arrfecuotas(3)". It does not
// check the range; both callers do that first.
std::string entryName(int i) {
    return "arrfecuotas(" + std::to_string(i) + ")";
}
}  // namespace

std::string Protocol::f4de() const {
    return program_.text("F4DE");
}
void Protocol::setF4de(std::string_view purpose) {
    program_.set("F4DE", std::string(purpose));
}

std::string Protocol::gridcolumna() const {
    return program_.text("gridcolumna");
}
void Protocol::setGridcolumna(std::string_view target) {
    program_.set("gridcolumna", std::string(target));
}
bool Protocol::f4() const {
    return program_.logical("F4");
}
void Protocol::setF4(bool raised) {
    program_.set("F4", raised);
}

bool Protocol::f4concepto() const {
    return program_.logical("F4CONCEPTO");
}
void Protocol::setF4concepto(bool on) {
    program_.set("F4CONCEPTO", on);
}
std::string Protocol::nomformulario() const {
    return program_.text("NOMFORMULARIO");
}
void Protocol::setNomformulario(std::string_view form) {
    program_.set("NOMFORMULARIO", std::string(form));
}
std::string Protocol::loquelleva() const {
    return program_.text("LOQUELLEVA");
}
void Protocol::setLoquelleva(std::string_view path) {
    program_.set("LOQUELLEVA", std::string(path));
}
// lround goes to the nearest whole number, so a stored 2.9999 reads as 3, where the cast alone
// would give 2.
int Protocol::laposicion() const {
    return static_cast<int>(std::lround(program_.number("LAPOSICION")));
}
void Protocol::setLaposicion(int column) {
    program_.set("LAPOSICION", column);
}

bool Protocol::opciones() const {
    return program_.logical("opciones");
}
void Protocol::setOpciones(bool on) {
    program_.set("opciones", on);
}
int Protocol::foco() const {
    return static_cast<int>(std::lround(program_.number("FOCO")));
}
void Protocol::setFoco(int focus) {
    program_.set("FOCO", focus);
}
int Protocol::cual() const {
    return static_cast<int>(std::lround(program_.number("cual")));
}
void Protocol::setCual(int which) {
    program_.set("cual", which);
}
std::string Protocol::nombre() const {
    return program_.text("NOMBRE");
}
void Protocol::setNombre(std::string_view name) {
    program_.set("NOMBRE", std::string(name));
}

std::string Protocol::elcodigo() const {
    return program_.text("ELCODIGO");
}
void Protocol::setElcodigo(std::string_view code) {
    program_.set("ELCODIGO", std::string(code));
}

double Protocol::ttalrecibido() const {
    return program_.number("ttalrecibido");
}
void Protocol::setTtalrecibido(double amount) {
    program_.set("ttalrecibido", amount);
}
int Protocol::cuotas() const {
    return static_cast<int>(std::lround(program_.number("cuotas")));
}
void Protocol::setCuotas(int count) {
    program_.set("cuotas", count);
}
// Entries count from 1: 1 and 12 are read, while 0 and 13 give empty text without a look at the
// map.
std::string Protocol::arrfecuotas(int i) const {
    if (i < 1 || i > kMaxCuotas) return {};
    return program_.text(entryName(i));
}
// An index outside the range is dropped silently, so no stray key such as "arrfecuotas(0)" enters
// the map.
void Protocol::setArrfecuotas(int i, std::string_view text) {
    if (i < 1 || i > kMaxCuotas) return;
    program_.set(entryName(i), std::string(text));
}

}  // namespace classlib
