// A second workstation for the register's tests: adds `count` properties with codes made from
// `prefix`, each through the record bar and the register's save, and prints the accounts given.
// Usage: fichas_child <data folder> <prefix> <count>

#include <cstdio>
#include <iostream>
#include <string>

#include "classlib/record_bar.h"
#include "desk/scripted_ui.h"
#include "register/property.h"

namespace {

struct NoHost : classlib::RecordBarHost {
    void actualizagrid() override {}
    void limpiargrid() override {}
    void refreshControls() override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    try {
        desk::ScriptedUi ui;
        xbase::TableContext context(argv[1]);
        context.use("IPMAE");
        reg::PropertyRegister reg(context, 2013);
        NoHost host;
        classlib::RecordBar bar(context, "IPMAE", ui, host);
        const int count = std::stoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            if (!bar.nuevo()) return 3;
            xbase::WorkArea& a = context.area("IPMAE");
            char code[32];
            std::snprintf(code, sizeof code, "%s%06d", argv[2], i);
            a.replace("cuentapre", xbase::Value(reg.nextAccount()));
            a.replace("codpre", xbase::Value(std::string(code)));
            a.replace("direccion", xbase::Value("CALLE 1"));
            a.replace("estrato", xbase::Value("ESTRATO 1"));
            a.replace("apellidos", xbase::Value("PEÑA"));
            a.replace("nombres", xbase::Value("ANA"));
            for (const char* f : {"clase_pre", "tipo_ident", "persona"})
                a.replace(f, xbase::Value(1));
            a.replace("numero_ide", xbase::Value(1234.0));
            if (reg.save(bar, {{2013, double(i)}}, ui) !=
                reg::PropertyRegister::SaveResult::Stored) {
                for (const auto& m : ui.messages()) std::cerr << m.text << "\n";
                return 4;
            }
            std::cout << a.get("cuentapre").str() << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
