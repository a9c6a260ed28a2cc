// An object's path as the scripting API's Path_ gives it.
#pragma once

#include <string>

namespace wmi {

/// The parts of a WMI object path:
///   Path      \\HOST\root\virtualization\v2:Msvm_ComputerSystem.CreationClassName="Msvm_ComputerSystem",Name="..."
///   RelPath   Msvm_ComputerSystem.CreationClassName="Msvm_ComputerSystem",Name="..."
///   Class     Msvm_ComputerSystem
///   Server    HOST
///   Namespace root\virtualization\v2
/// A class object has a RelPath of just the class name; an in-parameter or spawned
/// instance not yet written has empty Path and RelPath.
struct ObjectPath {
    std::string Path;
    std::string RelPath;
    std::string Class;
    std::string Server;
    std::string Namespace;
    bool IsClass = false;
};

} // namespace wmi
