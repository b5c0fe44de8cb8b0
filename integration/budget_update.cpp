#include "integration/budget_update.h"

#include <cmath>

#include "shell/program.h"
#include "shell/unexpected.h"
#include "suite/month_files.h"
#include "templates/table_access.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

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

namespace {

// A line of the repair: its concept, accounts and the budget pair it crosses.
struct RepairLine {
    std::string renglon, actividad, codcon, cxcvac, cxcvan, codPrco, codPrdo;
};

std::vector<RepairLine> repairLines(const std::filesystem::path& data) {
    auto t = templates::openShared(data, "IPMLQPRV");
    std::vector<RepairLine> lines;
    auto at = [&](const xbase::RecordRef& r, const char* f) {
        const int i = t->fieldIndex(f);
        return i < 0 ? std::string() : templates::strippedAt(r, i);
    };
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        RepairLine l{at(r, "renglon"), at(r, "actividad"), at(r, "codcon"),  at(r, "cxcvac"),
                     at(r, "cxcvan"),  at(r, "cod_prco"),  at(r, "cod_prdo")};
        if (!l.codPrco.empty() && !l.codPrdo.empty()) lines.push_back(std::move(l));
        return true;
    });
    return lines;
}

int field(const xbase::Table& t, const char* name) {
    const int i = t.fieldIndex(name);
    if (i < 0)
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           std::string("falta el campo ") + name + " en " + t.path().string());
    return i;
}

// Every live row of `t` for which `match` holds, rewritten by `change` (field by field).
void rewrite(xbase::Table& t, const std::function<bool(const xbase::RecordRef&)>& match,
             const std::function<void(uint32_t)>& change) {
    std::vector<uint32_t> rows;
    t.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && match(r)) rows.push_back(r.recno());
        return true;
    });
    for (uint32_t recno : rows) change(recno);
}

// cod_prco takes the line's cod_prdo and cod_prdo its cod_prco.
void cross(xbase::Table& t, uint32_t recno, const RepairLine& l) {
    t.put(recno, field(t, "cod_prco"), xbase::Value(l.codPrdo));
    t.put(recno, field(t, "cod_prdo"), xbase::Value(l.codPrco));
}

bool ownOrigin(const xbase::RecordRef& r, int origen) {
    return templates::strippedAt(r, origen) == "Predial";
}

constexpr int kRepairMonths = 7;

}  // namespace

bool PRESUPUESTO(shell::Program& program, std::chrono::milliseconds stepDelay,
                 const std::function<void(size_t)>& beforeLine) {
    desk::Ui& ui = program.ui();
    if (ui.message(
            {"              Este es un PROCESO EXCLUSIVO    \nEs necesario que NINGÚN "
             "Usuario se encuentre en el Sistema \n                       Desea Continuar ? ",
             desk::kTitle, desk::Icon::Exclamation, desk::Buttons::YesNo, desk::Answer::No}) !=
        desk::Answer::Yes)
        return false;
    const std::filesystem::path data = program.dataFolder();
    // Nobody else may be working: the ledger is taken for exclusive use before the first line.
    std::unique_ptr<xbase::Table> ledger;
    std::vector<RepairLine> lines;
    try {
        ledger = templates::openTable(data, "IPTRAIDC", xbase::OpenMode::Exclusive, {0, {}, {}});
        lines = repairLines(data);
    } catch (const xbase::Error& e) {
        if (e.code() != xbase::ErrorCode::InUse && e.code() != xbase::ErrorCode::Locked) {
            ui.message(failureBox(e, ""));
            return false;
        }
        ui.message({"La tabla IPTRAIDC de la carpeta " + data.string() +
                        " está en uso en otra estación de trabajo.\nEl proceso necesita su uso "
                        "exclusivo: ciérrela en las demás estaciones y vuelva a intentarlo. No se "
                        "realizó el proceso.",
                    desk::kTitle, desk::Icon::Stop});
        return false;
    } catch (const std::exception& e) {
        ui.message(failureBox(e, ""));
        return false;
    }
    const suite::Flavour flavour = suite::flavourOf(program.text("g_versionnuv"));
    for (size_t i = 0; i < lines.size(); ++i) {
        const RepairLine& l = lines[i];
        if (beforeLine) beforeLine(i);
        std::unique_ptr<desk::Message> failure;
        {
            std::vector<std::unique_ptr<xbase::Table>> accounting, budget;
            try {
                xbase::Transaction txn;
                txn.add(*ledger);
                const int codcon = field(*ledger, "codcon"), tipo = field(*ledger, "tipo_comp");
                rewrite(
                    *ledger,
                    [&](const xbase::RecordRef& r) {
                        return templates::strippedAt(r, tipo) == "IN" &&
                               templates::strippedAt(r, codcon) == l.codcon;
                    },
                    [&](uint32_t recno) { cross(*ledger, recno, l); });
                TERMO(ui, 2, "Tablas de Predial... " + l.actividad, stepDelay);
                // Each month file is taken for exclusive use as the line's transaction opens it;
                // one missing or held elsewhere is the line's error.
                for (int m = 1; m <= kRepairMonths; ++m) {
                    const std::string mm = suite::twoDigitMonth(m);
                    accounting.push_back(
                        suite::openMonthFile(data, suite::MonthFile::AccountingLines, mm, flavour,
                                             xbase::OpenMode::Exclusive, {0, {}, {}}));
                    xbase::Table& t = *accounting.back();
                    txn.add(t);
                    const int codigo = field(t, "codigo"), origen = field(t, "origen");
                    rewrite(
                        t,
                        [&](const xbase::RecordRef& r) {
                            const std::string c = templates::strippedAt(r, codigo);
                            return ownOrigin(r, origen) && (c == l.cxcvac || c == l.cxcvan);
                        },
                        [&](uint32_t recno) { cross(t, recno, l); });
                }
                TERMO(ui, 2, "Tablas de Contabilidad... " + l.actividad, stepDelay);
                for (int m = 1; m <= kRepairMonths; ++m) {
                    budget.push_back(suite::openMonthFile(data, suite::MonthFile::BudgetLines,
                                                          suite::twoDigitMonth(m), flavour,
                                                          xbase::OpenMode::Exclusive, {0, {}, {}}));
                    txn.add(*budget.back());
                }
                // The line's cod_prco made positive, then its cod_prdo negative.
                for (const auto& [code, sign] :
                     {std::pair{&l.codPrco, 1.0}, std::pair{&l.codPrdo, -1.0}}) {
                    for (auto& b : budget) {
                        xbase::Table& t = *b;
                        const int codigo = field(t, "codigo"), origen = field(t, "origen"),
                                  monto = field(t, "monto");
                        rewrite(
                            t,
                            [&](const xbase::RecordRef& r) {
                                return ownOrigin(r, origen) &&
                                       templates::strippedAt(r, codigo) == *code;
                            },
                            [&](uint32_t recno) {
                                const double v = t.get(recno, monto).num();
                                if (v != sign * std::fabs(v))
                                    t.put(recno, monto, xbase::Value(sign * std::fabs(v)));
                            });
                    }
                    if (sign > 0)
                        TERMO(ui, 2, "Tablas de Presupuesto... " + l.actividad, stepDelay);
                }
                txn.commit();
            } catch (const std::exception& e) {
                // The line's changes rolled back with its transaction.
                failure = std::make_unique<desk::Message>(failureBox(e, l.renglon));
            }
        }
        if (failure) {
            // The exclusive use let go before the box waits on the user.
            ledger.reset();
            ui.message(*failure);
            return false;
        }
    }
    ledger.reset();
    ui.message({"El Proceso Realizado con Exito", desk::kTitle, desk::Icon::Information});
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

const std::vector<std::string> kBudgetColumns = {"in_prc",  "in_prdo",  "in_prd",  "in_prdoc",
                                                 "in_prco", "in_prcoc", "an_prc",  "an_prdo",
                                                 "an_prd",  "an_prdoc", "an_prco", "an_prcoc"};

bool COMPACTAR(shell::Program& program) {
    desk::Ui& ui = program.ui();
    ui.message(
        {"La Estructura de la Base de Datos ha Cambiado \nEl Programa procederá a Crear los "
         "nuevos Campos\nEste Proceso durará algunos segundos ...Espere Porfavor",
         std::nullopt, desk::Icon::Exclamation});
    const bool done = shell::guarded(program, {"COMPACTAR", "IPTRAIDC"}, [&] {
        auto ledger = templates::openTable(program.dataFolder(), "IPTRAIDC",
                                           xbase::OpenMode::Exclusive, {0, {}, {}});
        std::vector<std::string> present;
        xbase::FieldList columns;
        for (const std::string& name : kBudgetColumns) {
            if (ledger->hasField(name)) present.push_back(name);
            columns.push_back(xbase::makeField(name, 'C', 40));
        }
        // One rebuild: a ledger left without the columns would fail every posting.
        ledger->restructure(present, columns);
    });
    if (!done) return false;
    ui.message(
        {"Revisar los Códigos Presupuestales de Vigencia Actual, Anterior e Intereses\n"
         "                En Devodu--->Edición de Tablas--->TABCO\n"
         "           Para una Correcta Integración con Presupuesto",
         desk::kTitle, desk::Icon::Exclamation});
    return true;
}

}  // namespace integration
