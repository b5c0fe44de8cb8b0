// Payments at the cashier's pace: 10,000 properties of the demo maker's register, each owing
// three years of three concepts (IMPRE, SOBAM, BOMBE, with the demo's interest and discounts),
// each paid in full in cash: liquidated, its rows built, posted in one synced transaction and
// handed over to the transfer stand-in, one payment after the other as one workstation does.
// Then the same for 1,000 more with no transfer program in the program folder, which gives the
// transfer program's share of a payment. Counts the syncs of this process per payment.
//   build/bench/payment_bench [payments]
// Compare with build/bench/sync_floor on the same disk.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "large_demo.h"
#include "large_ledger.h"
#include "payments/debt.h"
#include "payments/payment_posting.h"
#include "payments/payment_rows.h"
#include "posting/numbering.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "xbase/table.h"

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

// Every sync of this process goes through these two, counted.
namespace {
std::atomic<long> syncs{0};
}
extern "C" int fdatasync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++syncs;
    return real(fd);
}
extern "C" int fsync(int fd) {
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++syncs;
    return real(fd);
}

namespace {

const int kYear = 2026;

// Three years (2024 to 2026) of the three concepts, one bill each, for every account.
void makeLedger(const fs::path& data, const std::vector<std::string>& accounts) {
    auto t = largeledger::emptyLedger(data);
    auto at = [&](const char* name) { return size_t(t->fieldIndex(name)); };
    const std::vector<Value> blank = largeledger::blankRow(*t);
    const struct {
        const char *codcon, *codigo, *detalle;
        double share;
    } concepts[] = {{"IMPRE", "130507", "IMPUESTO PREDIAL UNIFICADO", 1.0},
                    {"SOBAM", "130510", "SOBRETASA AMBIENTAL", 0.15},
                    {"BOMBE", "130512", "SOBRETASA BOMBERIL", 0.05}};
    int number = 0;
    for (size_t i = 0; i < accounts.size(); ++i) {
        for (int y = kYear - 2; y <= kYear; ++y) {
            char numero[16];
            std::snprintf(numero, sizeof numero, "IP%06d", ++number);
            for (const auto& c : concepts) {
                const double monto = std::round((100000 + double(i % 50) * 1000) * c.share);
                std::vector<Value> row = blank;
                row[at("codigo")] = Value(c.codigo);
                row[at("apu_dir")] = Value(accounts[i]);
                row[at("emision")] = Value(Date::fromYmd(y, 1, 1));
                row[at("vence")] = Value(Date::fromYmd(y, 3, 31));
                row[at("tipo")] = Value("FC");
                row[at("numero")] = Value(numero);
                row[at("comproba")] = Value(numero);
                row[at("monto")] = Value(monto);
                row[at("detalle")] = Value(c.detalle);
                row[at("tipo_comp")] = Value("NC");
                row[at("base_imp")] = Value(monto);
                row[at("codcon")] = Value(c.codcon);
                row[at("prdopago")] = Value(y);
                row[at("orden_mov")] = Value("1");
                t->append(row);
            }
        }
    }
    largeledger::tagLedger(*t);
}

struct Run {
    int posted = 0, refused = 0;
    double seconds = 0;
    long syncs = 0;
    double amount = 0;
};

// Liquidates, builds, posts and hands over the payment of each account in turn.
Run pay(shell::Program& program, desk::ScriptedUi& ui, const std::vector<std::string>& accounts) {
    Run run;
    const long before = syncs;
    const auto start = std::chrono::steady_clock::now();
    const auto spec = posting::scanOf(program);
    payments::DebtEngine engine(program, {});
    for (const auto& account : accounts) {
        payments::Debt d = engine.liquidate(account, engine.propertyOf(account));
        payments::PaymentRequest req;
        req.account = account;
        req.paymentDate = req.lafecha = Date::fromYmd(kYear, 6, 15);
        req.stamp = d.stamp;
        req.vectors = d.vectors;
        double net = 0;
        for (const auto& y : d.years) {
            req.marked.push_back({y.fila, std::atoi(y.periodo.c_str())});
            net += y.neto;
        }
        req.received = req.shown = net;
        req.forms = {{"110505", "FE", net, "EFECTIVO", "EFECTIVO"}};
        auto voucher = posting::proposeVoucher(program, posting::VoucherSequence::Income, spec);
        if (!voucher) {
            ++run.refused;
            continue;
        }
        req.voucher = *voucher;
        payments::PaymentRows rows =
            payments::buildPaymentRows(req, payments::readRowSources(program, req));
        for (auto& r : rows.rows) r.comproba = r.rferen = req.voucher;
        auto r = payments::postPayment(program, req, rows);
        if (r.outcome == payments::PostOutcome::Posted) {
            ++run.posted;
            run.amount += net;
        } else {
            ++run.refused;
        }
        ui.clear();
    }
    run.seconds = largedemo::seconds(start);
    run.syncs = syncs - before;
    return run;
}

void print(const char* what, const Run& r) {
    std::printf(
        "%s: %d posted (%d refused), %.0f collected, in %.1f s: %.1f payments/s, %.1f ms each, "
        "%.1f syncs a payment\n",
        what, r.posted, r.refused, r.amount, r.seconds, r.posted / r.seconds,
        r.seconds * 1000 / std::max(1, r.posted), double(r.syncs) / std::max(1, r.posted));
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    const int payments = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int withoutTransfer = std::max(1, payments / 10);
    setenv("IP_BENCH_PROPERTIES", std::to_string(payments + withoutTransfer).c_str(), 0);
    const fs::path prog = largedemo::makeProgramFolder("payment_bench");
    if (prog.empty()) return 1;
    const fs::path data = prog / "BENCH26";
    std::vector<std::string> accounts = largeledger::registerAccounts(data);
    if (accounts.size() < size_t(payments + withoutTransfer)) {
        std::fprintf(stderr, "the register has %zu properties\n", accounts.size());
        return 1;
    }
    accounts.resize(size_t(payments + withoutTransfer));
    auto start = std::chrono::steady_clock::now();
    makeLedger(data, accounts);
    suite::openMonth(prog, data, "06", suite::Flavour::Win);
    {
        // The year's counters, so that no start question is asked.
        auto consec = xbase::Table::open(data / "IPCONSEC.DBF");
        const uint32_t r = consec->appendBlank();
        consec->put(r, consec->fieldIndex("periodo"), Value(std::to_string(kYear)));
        for (const char* f : {"numfc", "numnc", "numin"})
            consec->put(r, consec->fieldIndex(f), Value("IP000001"));
    }
    std::printf("ledger of %zu rows made in %.1f s\n", accounts.size() * 9,
                largedemo::seconds(start));

    desk::ScriptedUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH26");
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_origen", std::string("Predial"));
    program.set("g_fecha", Date::fromYmd(kYear, 6, 15));
    program.set("g_periodo", std::to_string(kYear));
    program.user = "CAJERO1";
    program.workstation = "CAJA1";
    program.clock = [] {
        return xbase::expr::ClockReading{Date::fromYmd(kYear, 6, 15), 10 * 3600000};
    };
    program.setParameters(shell::ParameterRecord::read(data));

    const std::vector<std::string> first(accounts.begin(), accounts.begin() + payments);
    const std::vector<std::string> rest(accounts.begin() + payments, accounts.end());
    const Run handed = pay(program, ui, first);
    print("with the transfer program", handed);

    fs::remove(prog / "MELSAK.EXE");
    fs::remove(prog / "KL.EXE");
    const Run alone = pay(program, ui, rest);
    print("without a transfer program", alone);
    const double each = handed.seconds / std::max(1, handed.posted),
                 eachAlone = alone.seconds / std::max(1, alone.posted);
    std::printf("the transfer program's share of a payment: %.0f %% (%.1f ms of %.1f ms)\n",
                100 * (each - eachAlone) / each, (each - eachAlone) * 1000, each * 1000);
    std::printf("peak memory %.0f MB\n", largedemo::peakMegabytes());
    fs::remove_all(prog);
    return 0;
}
