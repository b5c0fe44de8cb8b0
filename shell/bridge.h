#pragma once
// The shell's names for the suite component's bridge.

#include "suite/bridge.h"

namespace shell {
using suite::Bridge;
using suite::BridgeError;
using suite::BridgeFactory;
}  // namespace shell
