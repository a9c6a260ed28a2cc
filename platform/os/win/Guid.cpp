// New GUIDs, Windows: the system's generator (CoCreateGuid).
// Only calls available on every supported Windows version belong here.
#include "platform/os/Guid.h"

#include <objbase.h>

namespace os {

bool NewGuidBytes(GuidBytes& bytes) {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid)))
        return false;
    // The text shows the first three fields as numbers, most significant byte first.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(guid.Data1 >> (24 - 8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(guid.Data2 >> (8 - 8 * i));
        bytes[6 + i] = static_cast<std::uint8_t>(guid.Data3 >> (8 - 8 * i));
    }
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = guid.Data4[i];
    return true;
}

} // namespace os
