// The demo world (worlds/demo.json), compiled into the library.
#pragma once

#include <memory>
#include <string_view>

namespace sim {

class World;

/// The text of worlds/demo.json as it was when the library was built.
std::string_view DemoWorldText();

/// Builds the demo world with the same loader as every world file.
std::shared_ptr<World> LoadDemoWorld();

} // namespace sim
