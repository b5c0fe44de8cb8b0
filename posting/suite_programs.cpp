#include "posting/suite_programs.h"

#include <cstdio>

#include "platform/folders.h"
#include "platform/launcher.h"
#include "shell/program.h"
#include "shell/ui.h"
#include "suite/month_files.h"
#include "templates/table_access.h"

namespace posting {

namespace fs = std::filesystem;

std::optional<fs::path> findSuiteProgram(const fs::path& programFolder, ProgramChoice choice) {
    if (choice == ProgramChoice::MelsakThenKl)
        if (auto p = platform::findInFolder(programFolder, "MELSAK.EXE")) return p;
    return platform::findInFolder(programFolder, "KL.EXE");
}

SuiteRun runSuiteProgram(shell::Program& program, const std::string& verb,
                         const std::vector<std::string>& arguments, bool wait,
                         ProgramChoice choice) {
    SuiteRun run;
    fs::path folder = program.programFolder();
    std::optional<fs::path> exe = findSuiteProgram(folder, choice);
    if (!exe) return run;
    run.program = *exe;
    platform::LaunchRequest request;
    request.program = *exe;
    request.workingFolder = folder;
    request.arguments.push_back(verb);
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.wait = wait;
    request.captureError = wait;
    platform::ProcessLauncher processes;
    platform::Launcher& launcher = program.launcher ? *program.launcher : processes;
    platform::LaunchResult r = launcher.start(request);
    if (!r.started) {
        run.kind = SuiteRun::Kind::Failed;
        run.error = r.error;
        return run;
    }
    if (!wait) {
        run.kind = SuiteRun::Kind::Started;
        return run;
    }
    if (!r.finished) {
        run.kind = SuiteRun::Kind::Failed;
        run.error = r.error;
        return run;
    }
    run.exitCode = r.exitCode;
    run.kind = r.exitCode == 0 ? SuiteRun::Kind::Done : SuiteRun::Kind::Failed;
    if (r.exitCode != 0) {
        std::string err = r.errorOutput;
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        run.error = err;
    }
    return run;
}

SuiteRun IPINTRACON(shell::Program& program, std::string_view mm, ProgramChoice choice) {
    return runSuiteProgram(program, "IPINTRACON", {program.g_camino(), std::string(mm)}, true,
                           choice);
}

SuiteRun IPREVER(shell::Program& program, std::string_view mm, std::string_view tipoComp,
                 std::string_view comproba, xbase::Date fecha) {
    return runSuiteProgram(program, "IPREVER",
                           {program.g_camino(), std::string(mm),
                            std::string(tipoComp) + std::string(comproba), dateText(fecha)},
                           true);
}

namespace {

using templates::trimmedRight;

std::string padded(std::string s, int width) {
    if (static_cast<int>(s.size()) < width) s.append(static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

bool holdsVoucher(xbase::Table& month, const std::string& key) {
    int tc = month.fieldIndex("TIPO_COMP"), cp = month.fieldIndex("COMPROBA");
    if (tc < 0 || cp < 0) return false;
    auto same = [&](uint32_t r) {
        return !month.isDeleted(r) &&
               trimmedRight(month.get(r, tc).str()) + trimmedRight(month.get(r, cp).str()) == key;
    };
    xbase::Order* order = month.indexes() ? month.indexes()->tag("KVTRCOX1") : nullptr;
    if (order) {
        // Keys are the type and the number at their widths, then the date.
        const std::string prefix =
            padded(key.substr(0, 2), month.fields()[static_cast<size_t>(tc)].width) +
            padded(key.substr(2), month.fields()[static_cast<size_t>(cp)].width);
        for (uint32_t r = order->seek(xbase::Value(prefix), true); r; r = order->next(r)) {
            std::string k = trimmedRight(month.get(r, tc).str());
            if (k != key.substr(0, 2) || trimmedRight(month.get(r, cp).str()) != key.substr(2))
                return false;
            if (same(r)) return true;
        }
        return false;
    }
    bool found = false;
    month.scan([&](const xbase::RecordRef& r) {
        found = same(r.recno());
        return !found;
    });
    return found;
}

}  // namespace

std::optional<std::string> postedMonth(shell::Program& program, std::string_view tipoComp,
                                       std::string_view comproba, std::string_view first) {
    suite::Flavour flavour = suite::flavourOf(program.text("g_versionnuv"));
    const std::string key = templates::trimmedRight(std::string(tipoComp)) +
                            templates::trimmedRight(std::string(comproba));
    std::vector<std::string> months{std::string(first)};
    for (int m = 1; m <= 12; ++m)
        if (suite::twoDigitMonth(m) != first) months.push_back(suite::twoDigitMonth(m));
    for (const auto& mm : months) {
        if (mm.empty() || !monthOpen(program, mm)) continue;
        auto t = suite::openMonthFile(program.dataFolder(), suite::MonthFile::AccountingLines, mm,
                                      flavour, xbase::OpenMode::Shared);
        if (holdsVoucher(*t, key)) return mm;
    }
    return std::nullopt;
}

SuiteRun ALTF3(shell::Program& program, const fs::path& textFile) {
    return runSuiteProgram(program, "ALTF3", {program.g_camino(), textFile.string()}, false);
}

bool monthOpen(shell::Program& program, std::string_view mm) {
    suite::Flavour flavour = suite::flavourOf(program.text("g_versionnuv"));
    std::string name = suite::monthFileName(suite::MonthFile::AccountingLines, mm, flavour);
    return platform::findInFolder(program.dataFolder(), name).has_value();
}

bool checkMonthOpen(shell::Program& program, std::string_view mm) {
    if (monthOpen(program, mm)) return true;
    program.ui().message({"Mes " + std::string(mm) + " inexistente o no está en línea.",
                          shell::kTitle, shell::Icon::Stop});
    return false;
}

std::string dateText(xbase::Date d) {
    if (d.empty()) return "  /  /    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day(), d.month(), d.year());
    return buf;
}

}  // namespace posting
