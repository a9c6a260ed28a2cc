// The readings of a VM as its host reports them, with the defaults of a world file that gives none.
#pragma once

#include "sim/CimInstance.h"
#include "sim/WorldSetup.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sim {

/// True while the VM has a worker process: every state but Off and Saved.
bool HasWorker(VmState state);
/// The VM of the host with that identifier (without regard to case); null when the world file
/// does not describe it.
const VmSetup* FindVmSetup(const HostSetup& host, std::string_view id);
/// MemoryUsage in MB: the world file's, else MemoryMB while running or paused, else 0.
std::uint64_t MemoryUsageMB(const VmSetup& vm, VmState state);
/// The load of each virtual processor (Processors entries) in percent; 0 without a worker.
std::vector<std::uint16_t> ProcessorLoads(const VmSetup& vm, VmState state);
/// The mean of ProcessorLoads.
std::uint16_t MeanProcessorLoad(const VmSetup& vm, VmState state);
/// The colour of the VM's screen as 0xRRGGBB; nullopt when there is no picture (no worker, or
/// "none").
std::optional<std::uint32_t> ScreenColour(const VmSetup& vm, VmState state);
/// The 5-6-5 picture of the screen, width x height pixels, each low byte first; nullopt when
/// there is none.
std::optional<std::vector<std::uint8_t>> RenderThumbnail(const VmSetup& vm, VmState state,
                                                         int width, int height);
/// The state a namespace's EnabledState stands for (see EnabledStateOf); Off when unknown.
VmState StateOfEnabledState(std::uint16_t enabledState, bool v1);

class CimStore;

/// The VM a setting-data object (current settings or a snapshot) belongs to: its SystemName
/// in root\virtualization, its VirtualSystemIdentifier in root\virtualization\v2.
std::string VmIdOfSettings(const CimInstance& settings);
/// True for a snapshot's setting data (SettingType 5, or a VirtualSystemType naming one).
bool IsSnapshotSettings(const CimInstance& settings);
/// The computer system (realized or planned) whose Name is `id`; nullopt when none.
std::optional<CimInstance> FindComputerSystem(const CimStore& store, std::string_view id);
/// The state the computer system's EnabledState stands for in the store's namespace.
VmState StateOfSystem(const CimStore& store, const CimInstance& system);

} // namespace sim
