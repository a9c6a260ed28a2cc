// Where the tests find the shared fixture worlds.
#include "tests/support/Worlds.h"

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

std::filesystem::path WorldsDir() {
    const char* folder = std::getenv("TOLVANE_WORLDS_DIR");
    if (folder == nullptr || *folder == '\0') {
        throw std::runtime_error(
            "TOLVANE_WORLDS_DIR is not set: run the test through ctest, or set it to the "
            "worlds folder of the source tree");
    }
    return std::filesystem::path(folder);
}

} // namespace testsupport
