// Reading world files (JSON) into worlds.
#pragma once

#include "sim/WorldSetup.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

class World;

/// A world file that cannot be read. `what()` names the file, the place (line and column
/// for a syntax error, the JSON pointer of the value otherwise) and the problem:
///   "broken.json:3:14: syntax error: ..."
///   "broken.json: /hosts/0/vms/1/state: unknown VM state "Runing" (expected ...)"
class WorldFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reads a world file's text. `sourceName` names it in errors. Unknown keys, values of the
/// wrong type, duplicate host names or VM identifiers and references to missing hosts or
/// snapshots are errors. Throws WorldFileError.
WorldSetup ParseWorld(std::string_view json, std::string_view sourceName);

/// Reads a world file's text and builds its world. Throws WorldFileError.
std::shared_ptr<World> LoadWorld(std::string_view json, std::string_view sourceName);

/// Reads the world file at `path` and builds its world. Throws WorldFileError, also when
/// the file cannot be read.
std::shared_ptr<World> LoadWorldFile(const std::filesystem::path& path);

} // namespace sim
