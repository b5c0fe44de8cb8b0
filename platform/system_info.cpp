#include "platform/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <QString>
#include <QSysInfo>
#include <cstdlib>

namespace platform {

std::string workstationName() {
    return QSysInfo::machineHostName().toUpper().toStdString();
}

std::string systemUser() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return pw->pw_name;
    const char* user = getenv("USER");
    return user ? user : "";
}

}  // namespace platform
