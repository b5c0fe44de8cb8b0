#include "integration/budget_update.h"

#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "xbase/table.h"

namespace integration {

using T = TaxYears;

const std::vector<RecodeStep> kBudgetUpdate = {
    {"", "an_prc", true, T::BeforeY, "", {"an_prc", "cod_prc"}, "an_prc"},
    {"", "an_prc", true, T::EqualY, "", {"an_prc"}, "cod_prc"},
    {"", "an_prc", false, T::All, "", {"an_prc"}, "cod_prc"},
    {"", "an_prd", true, T::BeforeY, "", {"an_prd", "cod_prd"}, "an_prd"},
    {"", "an_prd", true, T::EqualY, "", {"an_prd"}, "cod_prd"},
    {"", "an_prd", false, T::All, "", {"an_prd"}, "cod_prd"},
    {"", "an_prco", true, T::BeforeY, "IN", {"an_prco", "cod_prco"}, "an_prdo"},
    {"", "an_prco", true, T::BeforeY, "NC", {"an_prco", "cod_prco"}, "an_prco"},
    {"", "an_prco", true, T::EqualY, "IN", {"an_prco", "cod_prco"}, "cod_prdo"},
    {"", "an_prco", true, T::EqualY, "NC", {"an_prco", "cod_prco"}, "cod_prco"},
    {"", "an_prco", false, T::All, "IN", {"an_prco", "cod_prco"}, "cod_prdo"},
    {"", "an_prco", false, T::All, "NC", {"an_prco", "cod_prco"}, "cod_prco"},
    {"Códigos Presupuestales... ", "", true, T::All, "", {}, ""},
    {"", "an_prdo", true, T::BeforeY, "IN", {"an_prdo", "cod_prdo"}, "an_prco"},
    {"", "an_prdo", true, T::BeforeY, "NC", {"an_prdo", "cod_prdo"}, "an_prdo"},
    {"", "an_prdo", true, T::EqualY, "IN", {"an_prdo", "cod_prdo"}, "cod_prco"},
    {"", "an_prdo", true, T::EqualY, "NC", {"an_prdo", "cod_prdo"}, "cod_prdo"},
    {"", "an_prdo", false, T::All, "IN", {"an_prdo", "cod_prdo"}, "cod_prco"},
    {"", "an_prdo", false, T::All, "NC", {"an_prdo", "cod_prdo"}, "cod_prdo"},
    {"", "an_prdoc", true, T::BeforeY, "", {"an_prdoc", "cod_prdoc"}, "an_prdoc"},
    {"", "an_prdoc", true, T::EqualY, "", {"an_prdoc"}, "cod_prdoc"},
    {"", "an_prdoc", false, T::All, "", {"an_prdoc"}, "cod_prdoc"},
    {"", "an_prcoc", true, T::BeforeY, "", {"an_prcoc", "cod_prcoc"}, "an_prcoc"},
    {"Códigos Presupuestales Intereses... ", "", true, T::All, "", {}, ""},
    {"", "in_prc", true, T::All, "", {"in_prc", "in_prdo"}, "in_prc"},
    {"", "in_prd", true, T::All, "", {"in_prd", "in_prdoc"}, "in_prd"},
    {"", "in_prco", true, T::All, "", {"in_prco"}, "in_prco"},
    {"", "in_prcoc", true, T::All, "", {"in_prcoc"}, "in_prcoc"},
};

bool ACTUALIZAR_PRESUPUESTO(shell::Program& program, std::chrono::milliseconds stepDelay) {
    Recoding recoding(program, kBudgetUpdate);
    recoding.stepDelay = stepDelay;
    bool done = false;
    {
        std::unique_ptr<xbase::Table> ledger;
        try {
            ledger = templates::openShared(program.dataFolder(), "IPTRAIDC");
        } catch (const std::exception& e) {
            program.ui().message(failureBox(e, ""));
            return false;
        }
        done = recoding.runOver(*ledger);
    }
    if (!done) return false;
    program.ui().message({"Proceso Realizado con Exito", desk::kTitle, desk::Icon::Information});
    program.ui().message(
        {"Se Recomienda Ejecutar el Proceso 'RECONT' en el Módulo de "
         "Contabilidad\n        En Contabilidad--->Informes--->Otros "
         "Informes/procesos",
         desk::kTitle, desk::Icon::Exclamation});
    return true;
}

void LIMPIAR(shell::Program& program) {
    // Exclusive use first: while another workstation has the table open, a posting of its own
    // may have lines waiting there for their transfer, and nothing is removed.
    size_t removed = 0;
    const bool done = shell::guarded(program, {"LIMPIAR", "IPTRACON"}, [&] {
        auto staging = templates::openTable(program.dataFolder(), "IPTRACON",
                                            xbase::OpenMode::Exclusive, {0, {}, {}});
        staging->scan([&](const xbase::RecordRef& r) {
            removed += !r.deleted();
            return true;
        });
        staging->zap();
    });
    if (done)
        program.ui().message(
            {"Proceso Realizado con Exito: " + std::to_string(removed) + " líneas eliminadas",
             desk::kTitle, desk::Icon::None});
}

}  // namespace integration
