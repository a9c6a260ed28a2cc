// COM for the threads that use WMI: initialised by the backend itself. Windows only.
#pragma once

namespace wmi::com {

/// Initialises COM (apartment model) for the calling thread on its first call there, and
/// uninitialises it when the thread ends; sets the process's COM security on the first call
/// in the process. A thread whose COM the program already initialised keeps its apartment.
/// Throws wmi::Error when COM cannot be initialised.
void EnsureComForThread();

} // namespace wmi::com
