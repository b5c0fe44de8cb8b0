#pragma once
// The look-up protocol's program-wide values, typed. An opener names the purpose (`F4DE`) and,
// for some look-ups, a target or a mode, then opens the look-up modally; the look-up reads them
// to choose its list and the controls that receive the choice, and writes the choice straight
// into those controls (see targets.h). The values live in the run's program-wide map under the
// system's names, so stored texts and the command language see them too; nothing else keeps
// them. A value never set reads as empty text, 0 or false.

#include <string>
#include <string_view>

namespace shell {
class Program;
}

namespace classlib {

// The purposes (`F4DE`) the class library's look-ups serve themselves. The property look-up
// window serves further ones of its own.
namespace purpose {
inline constexpr std::string_view Efectivo = "EFECTIVO";
inline constexpr std::string_view Tarjetas = "TARJETAS";
inline constexpr std::string_view Bancos = "BANCOS";
inline constexpr std::string_view Ebade = "EBADE";
inline constexpr std::string_view Conceptos = "CONCEPTOS";
inline constexpr std::string_view Estrato = "ESTRATO";
inline constexpr std::string_view Prescripcion = "PRESCRIPCION";
inline constexpr std::string_view Anulacion = "ANULACION";
}  // namespace purpose

// `gridcolumna` naming no target.
inline constexpr std::string_view kNoTarget = "SINC";

// The screens the concept look-up writes into when `F4CONCEPTO` is raised (`NOMFORMULARIO`).
namespace concept_form {
inline constexpr std::string_view Conceptos = "FRMCONCEPTOS";
inline constexpr std::string_view CaptuSaldo = "FRMCAPTUSALDO";
inline constexpr std::string_view Recibo = "FRMRECIBO";
}  // namespace concept_form

// The number of instalments `arrfecuotas` holds.
inline constexpr int kMaxCuotas = 12;

// A typed view of the protocol's values in one run's program-wide map.
class Protocol {
  public:
    explicit Protocol(shell::Program& program) : program_(program) {}

    // `F4DE`: the purpose of the look-up about to open; empty for the generic write-back.
    std::string f4de() const;
    void setF4de(std::string_view purpose);

    // `gridcolumna`: the account-chart look-up's target, a control path or a variable name;
    // "SINC" for none.
    std::string gridcolumna() const;
    void setGridcolumna(std::string_view target);
    // `F4`: position the account-chart list on the code already in the target.
    bool f4() const;
    void setF4(bool raised);

    // The concept look-up's mode and targets.
    bool f4concepto() const;  // `F4CONCEPTO`: a parameter screen's concept list
    void setF4concepto(bool on);
    std::string nomformulario() const;  // `NOMFORMULARIO`
    void setNomformulario(std::string_view form);
    std::string loquelleva() const;  // `LOQUELLEVA`: the path of the receiving box's value
    void setLoquelleva(std::string_view path);
    int laposicion() const;  // `LAPOSICION`: the layout column 1..9 of FRMRECIBO
    void setLaposicion(int column);

    // The property look-up's selectors: `opciones` (report and receipt options, by `FOCO` 1..4),
    // `cual` (1 or 2, the official liquidation's box) and `NOMBRE` ("PAGOS" while the payments
    // screen is open).
    bool opciones() const;
    void setOpciones(bool on);
    int foco() const;
    void setFoco(int focus);
    int cual() const;
    void setCual(int which);
    std::string nombre() const;
    void setNombre(std::string_view name);

    // `ELCODIGO`: the table code of the open table editor.
    std::string elcodigo() const;
    void setElcodigo(std::string_view code);

    // The dialogs' shared values: the amount the last form-of-payment dialog took
    // (`ttalrecibido`), the instalment count (`cuotas`) and the due date typed for each
    // instalment (`arrfecuotas`, entries 1..12).
    double ttalrecibido() const;
    void setTtalrecibido(double amount);
    int cuotas() const;
    void setCuotas(int count);
    std::string arrfecuotas(int i) const;  // empty outside 1..12 or never set
    void setArrfecuotas(int i, std::string_view text);

  private:
    shell::Program& program_;
};

}  // namespace classlib
