// Fuzz target: the command-language runner over a temporary data folder. Each input is a script,
// run line by line as the command editor runs what a user types (a failing line does not stop
// the next), over a fresh copy of a small data folder: a table with every field type the system
// uses, a memo and two tags, and a second table without tags. Only the languages' and the
// tables' own errors may come out; nothing may appear outside the data folder; the tables left
// behind must open with their indexes sound.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/expr/command.h"
#include "xbase/expr/context_host.h"
#include "xbase/field.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

using namespace xbase;
using namespace xbase::expr;
namespace fs = std::filesystem;

namespace {

void makeTemplate(const fs::path& folder) {
    fs::create_directories(folder);
    {
        auto t = Table::create(folder / "IPMAE.DBF",
                               {makeField("CODPRE", 'C', 6), makeField("AVALUO", 'N', 12, 2),
                                makeField("NOMBRE", 'C', 20), makeField("FECHA", 'D'),
                                makeField("PAGADO", 'L'), makeField("NOTA", 'M')});
        const char* names[] = {"peña", "ruiz", "díaz", "soto", "TYPE(NOMBRE)"};
        for (int k = 0; k < 5; ++k)
            t->append({Value("00000" + std::to_string(k + 1)), Value(1000.5 * (k + 1) * (k + 1)),
                       Value(names[k]), Value(Date::fromYmd(2015, 3, 27 + k)), Value(k % 2 == 0),
                       Value(k == 1 ? std::string(200, 'x') : std::string("nota"))});
        t->setDeleted(4, true);
        IndexSet& set = createStructuralIndex(*t);
        set.createTag("CODPRE", "CODPRE");
        set.createTag("NOM", "UPPER(NOMBRE)");
    }
    auto e = Table::create(folder / "IPESTRA.DBF",
                           {makeField("CODIGO", 'C', 2), makeField("FACTOR", 'N', 6, 3)});
    e->append({Value("01"), Value(0.5)});
    e->append({Value("02"), Value(2.0)});
}

const fs::path& templateFolder() {
    static const fs::path path = [] {
        fs::path p = fuzz::runFolder() / "plantilla";
        makeTemplate(p);
        return p;
    }();
    return path;
}

void checkFolderAfterwards(const fs::path& data) {
    for (const auto& entry : fs::directory_iterator(fuzz::runFolder())) {
        const fs::path& p = entry.path();
        if (p != data && p != templateFolder())
            fuzz::fault("a file outside the data folder: " + p.string());
    }
    for (const auto& entry : fs::recursive_directory_iterator(data))
        if (entry.is_directory())
            fuzz::fault("a folder in the data folder: " + entry.path().string());
    for (const char* name : {"IPMAE.DBF", "IPESTRA.DBF"}) {
        try {
            auto t = Table::open(data / name, OpenMode::ReadOnly);
            for (const std::string& problem : checkIndexes(*t))
                fuzz::fault(std::string(name) + ": " + problem);
        } catch (const Error& e) {
            if (e.code() != ErrorCode::NotFound) fuzz::fault(std::string(name) + ": " + e.what());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    const fs::path folder = fuzz::runFolder() / "datos";
    fs::remove_all(folder);
    fs::copy(templateFolder(), folder);
    {
        TableContext ctx(folder);
        Variables vars;
        ContextEnvironment env(ctx, vars);
        ContextCommandHost host(env);
        CommandRunner run(host);
        size_t start = 0;
        while (start <= script.size()) {
            size_t end = script.find('\n', start);
            if (end == std::string_view::npos) end = script.size();
            try {
                run.runLine(script.substr(start, end - start));
            } catch (const ExprError&) {
            } catch (const Error&) {
            }
            start = end + 1;
        }
        for (const std::string& name : vars.definedNames()) fuzz::checkValue(*vars.get(name));
    }
    checkFolderAfterwards(folder);
    return 0;
}
