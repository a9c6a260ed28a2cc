// New GUIDs as text in the registry form "{8-4-4-4-12}".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace os {

/// The 16 bytes of a GUID in the order its text shows them (the first group first).
using GuidBytes = std::array<std::uint8_t, 16>;

/// A new GUID as text, upper-case hexadecimal in groups of 8, 4, 4, 4 and 12 digits joined
/// by hyphens, in braces unless `stripBraces`; empty text when the system could not make one.
///   CreateGuid(false) => "{0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0}"
///   CreateGuid(true)  => "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0"
/// Thread-safe.
std::string CreateGuid(bool stripBraces = false);

/// The registry form of `bytes`, with or without braces (see CreateGuid).
std::string FormatGuid(const GuidBytes& bytes, bool stripBraces);

/// Fills `bytes` with a new GUID from the system's generator. False when it has none to give.
/// Thread-safe.
bool NewGuidBytes(GuidBytes& bytes);

} // namespace os
