#pragma once
// The module's one entry, resolved by the host at run time.

#include <QtGlobal>

class QWidget;
namespace platform {
class PlatformRegistry;
}

#define ASSISTANT_MODULE_ENTRY "assistant_module_main"
#define ASSISTANT_MODULE_ABI 1

extern "C" {
// Called once by the host with its main window and its platform services.
// Starts the application and returns at once; `abi` must be ASSISTANT_MODULE_ABI.
Q_DECL_EXPORT int assistant_module_main(int abi, QWidget* window, platform::PlatformRegistry* registry);
}
