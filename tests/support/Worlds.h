// Where the tests find the shared fixture worlds.
#pragma once

#include <filesystem>

namespace testsupport {

/// The folder of the world files, from the environment variable TOLVANE_WORLDS_DIR that
/// tolvane_add_test sets. Throws std::runtime_error when it is not set.
std::filesystem::path WorldsDir();

} // namespace testsupport
