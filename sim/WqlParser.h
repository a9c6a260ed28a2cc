// Parsing WQL text into a WqlQuery.
#pragma once

#include "sim/WqlQuery.h"

#include <string_view>

namespace sim {

/// Parses a data query: `SELECT * | p1, p2 FROM Class [WHERE condition]`, `ASSOCIATORS OF
/// {path} [WHERE AssocClass = A ResultClass = R ResultRole = X Role = Y ClassDefsOnly ...]`,
/// `REFERENCES OF {path} [WHERE ResultClass = R Role = Y ...]`. Keywords and names without
/// regard to case; AND binds tighter than OR; `= NULL` and `<> NULL` mean IS [NOT] NULL; a
/// literal on the left of a comparison is turned round. Does not look at any class.
/// Throws wmi::Error(kInvalidQuery) for malformed text.
WqlQuery ParseWql(std::string_view query);

} // namespace sim
