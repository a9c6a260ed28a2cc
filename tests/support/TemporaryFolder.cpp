// Temporary folders for tests.
#include "tests/support/TemporaryFolder.h"

#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace testsupport {

TemporaryFolder::TemporaryFolder() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Test binaries run in parallel: a random name that already exists is drawn again.
    for (;;) {
        std::filesystem::path candidate = parent / ("tolvane-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace testsupport
