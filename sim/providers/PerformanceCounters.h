// Performance counters of root\CIMV2: Win32_PerfFormattedData_Counters_ProcessorInformation
// (a row per logical processor and the "_Total" rows) and Win32_PerfFormattedData_PerfOS_Memory.
#pragma once

namespace sim {

class CimStore;
class ProviderRegistry;

/// Defines the counter classes in a root\CIMV2 store; other stores get none.
void DefinePerformanceCounterClasses(CimStore& store);
/// Computes the counters' rows for every query.
void InstallPerformanceCounterProvider(ProviderRegistry& registry);

} // namespace sim
