#include "integration/month_resend.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "integration/budget_update.h"
#include "integration/debt_exchange.h"
#include "integration/movement.h"
#include "integration/recoding.h"
#include "platform/folders.h"
#include "platform/launcher.h"
#include "posting/posting_session.h"
#include "shell/console_bridge.h"
#include "shell/funciones.h"
#include "shell/modules.h"
#include "shell/program.h"
#include "suite/delimited.h"
#include "suite/month_files.h"
#include "suite/transfer_program.h"
#include "templates/table_access.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace integration {

namespace fs = std::filesystem;
using desk::Message;
using posting::AccountingLine;
using posting::PostingSession;
using shell::Icon;
using xbase::Table;

namespace {

const char* const kNoPrograms = "MELSAK.EXE o KL.EXE";

Message stop(std::string text) {
    return {std::move(text), shell::kTitle, Icon::Stop};
}

Message noMovements(const std::string& mm) {
    return stop("No hay movimientos en el mes " + mm + " para integrar.");
}

int workingYear(shell::Program& program) {
    try {
        return std::stoi(program.text("g_periodo"));
    } catch (const std::exception&) {
        return 0;
    }
}

// The month as a number, for a month text of two digits; 0 otherwise (such a month names no
// month file, so it is refused as not open before this is asked).
int monthNumber(const std::string& mm) {
    if (mm.size() != 2 || mm[0] < '0' || mm[0] > '9' || mm[1] < '0' || mm[1] > '9') return 0;
    return (mm[0] - '0') * 10 + (mm[1] - '0');
}

suite::Flavour flavour(shell::Program& program) {
    return suite::flavourOf(program.text("g_versionnuv"));
}

std::unique_ptr<Table> openLedger(shell::Program& program, const char* name) {
    return templates::openShared(program.dataFolder(), name);
}

// This system's lines of a month file: origin "Predial", or the module's code the suite books
// them with.
bool ownLine(const std::string& origen) {
    std::string o = templates::trimmed(origen);
    return o == posting::kOrigen || o == suite::kBookedOrigin;
}

// Marks deleted this system's visible lines of a month file; their record numbers.
std::vector<uint32_t> markOwnLines(Table& month) {
    int origen = month.fieldIndex("ORIGEN");
    if (origen < 0) return {};
    std::vector<uint32_t> rows;
    month.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && ownLine(r.text(origen))) rows.push_back(r.recno());
        return true;
    });
    for (uint32_t r : rows) month.setDeleted(r, true);
    return rows;
}

// The visible lines waiting in the staging tables.
size_t waitingLines(PostingSession& s) {
    size_t n = 0;
    for (posting::Staged t :
         {posting::Staged::Tracon, posting::Staged::Trapre, posting::Staged::Traban})
        s.table(t).scan([&](const xbase::RecordRef& r) {
            n += !r.deleted();
            return true;
        });
    return n;
}

// A month file in the session's transaction while it is open; it leaves before it closes, also
// when an error unwinds.
struct JoinedMonth {
    PostingSession& session;
    std::unique_ptr<Table> table;
    JoinedMonth(PostingSession& s, shell::Program& program, const std::string& mm)
        : session(s),
          table(suite::openMonthFile(program.dataFolder(), suite::MonthFile::AccountingLines, mm,
                                     flavour(program))) {
        session.join(*table);
    }
    ~JoinedMonth() {
        try {
            session.leave(*table);
        } catch (...) {
        }
    }
    JoinedMonth(const JoinedMonth&) = delete;
    JoinedMonth& operator=(const JoinedMonth&) = delete;
};

Message waitingRefusal(size_t lines) {
    return stop("Hay " + std::to_string(lines) +
                " líneas de otra integración esperando su traslado; integre un movimiento del mes "
                "o espere a que se trasladen antes de reintegrar.");
}

std::vector<AccountingLine> linesOf(const std::vector<Movement>& rows,
                                    void (*make)(const Movement&, std::vector<AccountingLine>&)) {
    std::vector<AccountingLine> lines;
    lines.reserve(rows.size() * 3);
    for (const Movement& m : rows) make(m, lines);
    return lines;
}

Message transferFailed(const posting::SuiteRun& run, const std::string& mm) {
    std::string program =
        run.program.empty() ? std::string(kNoPrograms) : run.program.filename().string();
    std::string why = run.kind == posting::SuiteRun::Kind::NoProgram ? " no está en la carpeta"
                      : run.exitCode >= 0 ? " terminó con el código " + std::to_string(run.exitCode)
                                          : " no se pudo ejecutar";
    return stop("La integración a contabilidad no se realizó: " + program + why +
                (run.error.empty() ? std::string() : " (" + run.error + ")") + ".\nEl mes " + mm +
                " quedó como estaba: no se reintegró nada.");
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void removeIfThere(const fs::path& folder, const std::string& name) {
    if (auto file = platform::findInFolder(folder, name)) {
        std::error_code ec;
        fs::remove(*file, ec);
    }
}

}  // namespace

MonthResend::MonthResend(shell::Program& program) : program_(program) {}

bool MonthResend::transferProgramThere(const std::string& mm) {
    if (posting::findSuiteProgram(program_.programFolder(), posting::ProgramChoice::MelsakThenKl))
        return true;
    program_.ui().message(stop("No se encontró el programa de contabilidad (" +
                               std::string(kNoPrograms) + ") en la carpeta del programa " +
                               program_.programFolder().string() + ": no se reintegró el mes " +
                               mm + ". Nada cambió."));
    return false;
}

void MonthResend::ReIntegrar() {
    const std::string mm = program_.text("xmes");
    if (!posting::checkMonthOpen(program_, mm)) return;
    if (!transferProgramThere(mm)) return;
    resendStaged(mm, false);
}

void MonthResend::Reintegrar_parcial() {
    const std::string mm = program_.text("xmes");
    const fs::path data = program_.dataFolder();
    if (auto stale = platform::findInFolder(data, "IPREINTEGRA.DBF")) Table::removeFiles(*stale);
    if (!posting::monthOpen(program_, mm)) {
        std::string suite = flavour(program_) == suite::Flavour::Dos ? "Nuv" : "Kelvo";
        program_.ui().message(
            stop("El periodo " + mm + " aun no ha sido abierto en el Sistema " + suite + "."));
        return;
    }
    if (!transferProgramThere(mm)) return;
    const std::string exchange = shell::Arctemp(program_);

    {
        // The console program: its own argument list, as a list, never through a shell.
        const std::string camino = program_.g_camino(), name = program_.g__camino();
        const std::string programFolder =
            camino.substr(0, camino.size() - std::min(name.size(), camino.size()));
        platform::LaunchRequest request;
        request.program = platform::resolveInFolder(fs::path(programFolder), "KVCONSE.EXE");
        request.workingFolder = programFolder;
        request.wait = false;
        request.arguments = {"auditoria_predial",
                             "ejecutar",
                             programFolder,
                             name + std::string(1, fs::path::preferred_separator),
                             mm,
                             mm,
                             program_.text("g_periodo"),
                             exchange};
        std::unique_ptr<desk::ProgressWindow> notice =
            program_.ui().progress("Detectando movimientos a reintegrar...", 0);
        if (notice) notice->step(0, "Detectando movimientos a reintegrar...");
        platform::ProcessLauncher processes;
        platform::Launcher& launcher = program_.launcher ? *program_.launcher : processes;
        platform::LaunchResult started = launcher.start(request);
        if (!started.started) {
            notice.reset();
            program_.ui().message(stop("No se pudo iniciar KVCONSE.EXE (" +
                                       request.program.string() + "): " + started.error));
            return;
        }
        const bool arrived = shell::waitForFlagFile(program_, data / "IPPROCESO.PY", flagWait,
                                                    "la búsqueda de los movimientos a reintegrar");
        notice.reset();
        if (!arrived) return;
        removeIfThere(data, "IPPROCESO.PY");
    }

    auto table = platform::findInFolder(data, "IPREINTEGRA.DBF");
    if (!table) return;
    {
        auto reintegra = Table::open(*table, xbase::OpenMode::Shared);
        fs::path file = platform::resolveInFolder(data, exchange);
        try {
            suite::appendDelimited(*reintegra, file);
        } catch (const suite::DelimitedError& e) {
            program_.ui().message(stop(
                "No se pudieron leer los movimientos a reintegrar del archivo " + file.string() +
                (e.line() ? " en la línea " + std::to_string(e.line()) : std::string()) + ": " +
                e.what() + ".\nNo se agregó ninguna fila a IPREINTEGRA."));
            return;
        }
        size_t rows = 0;
        reintegra->scan([&](const xbase::RecordRef& r) {
            rows += !r.deleted();
            return true;
        });
        if (rows == 0) {
            program_.ui().message(noMovements(mm));
            return;
        }
        removeIfThere(data, exchange);
    }
    resendStaged(mm, true);
}

// Under the staging hold: the checks, then the month's lines (and, for the whole month, the marks
// on the old ones) in one transaction, and the hand-over. What is to be said is said once the
// hold is let go.
void MonthResend::resendStaged(const std::string& mm, bool fromConsole) {
    std::vector<Message> said;
    {
        PostingSession s(program_);
        s.deferMessages();
        auto start = std::chrono::steady_clock::now();
        std::vector<Movement> rows;
        std::vector<AccountingLine> lines;
        std::vector<std::unique_ptr<Table>> ledgerHandle;
        if (size_t waiting = waitingLines(s)) {
            said.push_back(waitingRefusal(waiting));
        } else {
            auto ledger = openLedger(program_, fromConsole ? "IPREINTEGRA" : "IPTRAIDC");
            rows = monthMovements(*ledger, monthNumber(mm), workingYear(program_));
            lines = linesOf(rows, resendLines);
            if (rows.empty()) {
                said.push_back(noMovements(mm));
            } else if (auto bad = unbalancedVouchers(lines); !bad.empty()) {
                said.push_back(stop(unbalancedText(bad, mm)));
            }
        }
        last = {rows.size(), lines.size(), secondsSince(start), 0, 0};
        start = std::chrono::steady_clock::now();
        if (said.empty()) {
            std::vector<uint32_t> marked;
            if (!fromConsole) {
                JoinedMonth month(s, program_, mm);
                marked = markOwnLines(*month.table);
                for (AccountingLine& l : lines) s.line(posting::Staged::Tracon) = std::move(l);
                s.commit();
            } else {
                for (AccountingLine& l : lines) s.line(posting::Staged::Tracon) = std::move(l);
                s.commit();
            }
            // A transfer that did not book the lines: the marks recalled and the staged lines
            // removed, in one transaction, so the month stays as it was.
            s.onTransferFailure([&, mm](PostingSession& session, const posting::SuiteRun& run) {
                std::optional<JoinedMonth> month;
                if (!marked.empty()) {
                    month.emplace(session, program_, mm);
                    for (uint32_t r : marked) month->table->setDeleted(r, false);
                }
                Table& staged = session.table(posting::Staged::Tracon);
                std::vector<uint32_t> ours;
                staged.scan([&](const xbase::RecordRef& r) {
                    if (!r.deleted()) ours.push_back(r.recno());
                    return true;
                });
                for (uint32_t r : ours) staged.setDeleted(r, true);
                session.commit();
                return transferFailed(run, mm);
            });
            last.staged = secondsSince(start);
            start = std::chrono::steady_clock::now();
            const std::string done =
                fromConsole ? "Proceso Finalizado. Por Favor Reorganice el modulo de Contabilidad "
                              "para el periodo " +
                                  mm
                            : "Por Favor Reorganice Contabilidad en el MES " + mm;
            s.handOver(mm, posting::kResendEmpties, {done, std::nullopt, Icon::Information});
            last.handedOver = secondsSince(start);
            said = s.takeMessages();
        }
    }
    for (const Message& m : said) program_.ui().message(m);
}

void MonthResend::ReIntegrarDirecto() {
    const std::string mm = program_.text("xmes");
    if (!posting::checkMonthOpen(program_, mm)) return;
    Message said{"Por Favor Reorganice Contabilidad en el MES " + mm, std::nullopt,
                 Icon::Information};
    {
        // Held, so that no posting hands lines of the month over while it is rebuilt.
        PostingSession s(program_);
        std::vector<AccountingLine> lines;
        if (size_t waiting = waitingLines(s)) {
            said = waitingRefusal(waiting);
        } else {
            auto ledger = openLedger(program_, "IPTRAIDC");
            auto rows = monthMovements(*ledger, monthNumber(mm), workingYear(program_),
                                       kDirectDistinctFields, false);
            lines = linesOf(rows, directLines);
            if (rows.empty())
                said = noMovements(mm);
            else if (auto bad = unbalancedVouchers(lines); !bad.empty())
                said = stop(unbalancedText(bad, mm));
        }
        if (said.icon == Icon::Information) {
            // The marks and the lines in one transaction.
            JoinedMonth month(s, program_, mm);
            posting::LineLayout layout(*month.table);
            markOwnLines(*month.table);
            for (AccountingLine& l : lines) {
                l.hora = posting::horaText(program_.now());
                month.table->append(layout.values(l));
            }
            s.commit();
        }
    }
    program_.ui().message(said);
}

void MonthResend::Integrar() {
    const std::string mm = program_.text("xmes");
    if (!posting::checkMonthOpen(program_, mm)) return;
    // The lines the month file should hold for the ledger, against those it holds, paired on
    // the property account, the date, the voucher, the account, the amount and the number.
    using Key = std::tuple<std::string, int32_t, std::string, std::string, std::string, long long,
                           std::string>;
    auto keyOf = [](const std::string& cta, xbase::Date fecha, const std::string& tc,
                    const std::string& cp, const std::string& codigo, double monto,
                    const std::string& numero) {
        return Key{cta,   fecha.jdn, tc,
                   cp,    codigo,    std::llround(xbase::roundHalfAway(monto, 2) * 100),
                   numero};
    };
    std::map<Key, size_t> booked;
    {
        auto month = suite::openMonthFile(program_.dataFolder(), suite::MonthFile::AccountingLines,
                                          mm, flavour(program_), xbase::OpenMode::ReadOnly);
        const Table& t = *month;
        int origen = t.fieldIndex("ORIGEN"), cta = t.fieldIndex("CTA_DIR"),
            fecha = t.fieldIndex("FECHA_COM"), tc = t.fieldIndex("TIPO_COMP"),
            cp = t.fieldIndex("COMPROBA"), codigo = t.fieldIndex("CODIGO"),
            monto = t.fieldIndex("MONTO"), numero = t.fieldIndex("NUMERO");
        if (origen >= 0 && cta >= 0 && fecha >= 0 && tc >= 0 && cp >= 0 && codigo >= 0 &&
            monto >= 0 && numero >= 0)
            month->scan([&](const xbase::RecordRef& r) {
                if (r.deleted() || !ownLine(r.text(origen))) return true;
                auto text = [&](int f) { return templates::trimmedAt(r, f); };
                xbase::Value d = r.value(fecha);
                ++booked[keyOf(text(cta), d.isDate() ? d.date() : xbase::Date{}, text(tc), text(cp),
                               text(codigo), r.number(monto), text(numero))];
                return true;
            });
    }
    std::vector<Movement> rows;
    {
        auto ledger = openLedger(program_, "IPTRAIDC");
        rows = monthMovements(*ledger, monthNumber(mm), workingYear(program_));
    }
    size_t movementsWithout = 0;
    std::vector<AccountingLine> lines;
    for (const Movement& m : rows) {
        lines.clear();
        resendLines(m, lines);
        bool whole = true;
        for (const AccountingLine& l : lines) {
            auto it = booked.find(keyOf(l.cta_dir, l.fecha_com, l.tipo_comp, l.comproba, l.codigo,
                                        l.monto, l.numero));
            if (it == booked.end() || it->second == 0)
                whole = false;
            else
                --it->second;
        }
        movementsWithout += !whole;
    }
    size_t linesWithout = 0;
    for (const auto& [key, count] : booked) linesWithout += count;
    program_.ui().message(
        {"Comparación del mes " + mm +
             " con la contabilidad:\nMovimientos sin su línea contable: " +
             std::to_string(movementsWithout) +
             "\nLíneas contables de Predial sin movimiento: " + std::to_string(linesWithout),
         shell::kTitle, Icon::Information});
}

void registerModule(shell::ModuleRegistry& modules, shell::Program& program) {
    registerDebtExchange(modules, program);
    using Run = void (MonthResend::*)();
    const std::pair<const char*, Run> procedures[] = {
        {"ReIntegrar", &MonthResend::ReIntegrar},
        {"Reintegrar_parcial", &MonthResend::Reintegrar_parcial},
        {"_ReIntegrar", &MonthResend::ReIntegrarDirecto},
        {"Integrar", &MonthResend::Integrar}};
    for (const auto& [name, run] : procedures)
        modules.libraryProcedure(
            "procedimientos", name,
            {[&program, run](std::span<const xbase::Value>, xbase::expr::Environment&) {
                 MonthResend resend(program);
                 (resend.*run)();
                 return xbase::Value(true);
             },
             0, 0});
    modules.libraryProcedure("procedimientos", "ACTUALIZAR_PRESUPUESTO",
                             {[&program](std::span<const xbase::Value>, xbase::expr::Environment&) {
                                  ACTUALIZAR_PRESUPUESTO(program);
                                  return xbase::Value(true);
                              },
                              0, 0});
    modules.libraryProcedure("procedimientos", "PRESUPUESTO",
                             {[&program](std::span<const xbase::Value>, xbase::expr::Environment&) {
                                  PRESUPUESTO(program);
                                  return xbase::Value(true);
                              },
                              0, 0});
    modules.libraryProcedure("procedimientos", "LIMPIAR",
                             {[&program](std::span<const xbase::Value>, xbase::expr::Environment&) {
                                  LIMPIAR(program);
                                  return xbase::Value(true);
                              },
                              0, 0});
    modules.libraryProcedure("procedimientos", "COMPACTAR",
                             {[&program](std::span<const xbase::Value>, xbase::expr::Environment&) {
                                  COMPACTAR(program);
                                  return xbase::Value(true);
                              },
                              0, 0});
    modules.libraryProcedure("procedimientos", "ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR",
                             {[&program](std::span<const xbase::Value>, xbase::expr::Environment&) {
                                  ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR(program);
                                  return xbase::Value(true);
                              },
                              0, 0});
}

}  // namespace integration
