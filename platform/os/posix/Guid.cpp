// New GUIDs, POSIX systems: random (version 4) GUIDs from the kernel's random source.
// Only calls available on every supported POSIX system belong here.
#include "platform/os/Guid.h"

#include <cerrno>
#include <sys/random.h>

namespace os {

bool NewGuidBytes(GuidBytes& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // variant 1 (RFC 4122)
    return true;
}

} // namespace os
