// The local registry, POSIX systems: a registry file in the user's configuration folder.
// Only calls available on every supported POSIX system belong here.
#include "platform/os/Registry.h"

#include "platform/os/Folders.h"
#include "platform/os/RegistryFile.h"

namespace os {

std::unique_ptr<Registry> OpenLocalRegistry() {
    // Assumption: without a system registry, every hive, the local machine's too, lives in the
    // current user's file; no other user's processes share it.
    const std::string folder = ConfigFolder();
    return std::make_unique<RegistryFile>(folder.empty() ? std::string() : folder + "registry.txt");
}

} // namespace os
