#pragma once
// Who and where the program runs: the workstation's network name and the operating-system user,
// as the login and the workstation register record them.

#include <string>

namespace platform {

std::string workstationName();  // upper case, as the office's machine names were kept
std::string systemUser();

}  // namespace platform
