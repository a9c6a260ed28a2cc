// The parsed form of a WQL query: SELECT with its condition tree, ASSOCIATORS OF, REFERENCES OF.
#pragma once

#include "platform/wmi/Object.h"
#include "sim/WqlLike.h"

#include <string>
#include <variant>
#include <vector>

namespace sim {

/// A literal of a WHERE clause as written.
struct WqlLiteral {
    enum class Kind { String, Integer, Real, Boolean, Null };
    Kind Type = Kind::Null;
    std::string Text;   // String: unescaped text; Integer, Real: the digits as written
    bool Value = false; // Boolean
};

enum class WqlOperator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

/// A node of a WHERE condition.
struct WqlCondition {
    enum class Kind { And, Or, Not, Compare, IsNull, IsNotNull, Like, Isa };
    Kind Type = Kind::Compare;
    std::vector<WqlCondition> Operands;        // And, Or: two or more; Not: one
    std::string Property;                      // Compare, IsNull, IsNotNull, Like, Isa
    WqlOperator Operator = WqlOperator::Equal; // Compare, with the property on the left
    WqlLiteral Literal;                        // Compare; Like and Isa: the pattern or class
    WqlLikePattern Pattern;                    // Like
};

/// SELECT list FROM class [WHERE condition].
struct WqlSelect {
    std::vector<std::string> Properties; // empty for *
    std::string ClassName;
    bool HasWhere = false;
    WqlCondition Where;
};

/// ASSOCIATORS OF {path} [WHERE ...].
struct WqlAssociators {
    std::string ObjectPath;
    wmi::AssociatorFilter Filter;
    bool ClassDefsOnly = false;
    bool KeysOnly = false;
    bool SchemaOnly = false;
    std::string RequiredQualifier;
    std::string RequiredAssocQualifier;
};

/// REFERENCES OF {path} [WHERE ...].
struct WqlReferences {
    std::string ObjectPath;
    wmi::ReferenceFilter Filter;
    bool ClassDefsOnly = false;
    bool KeysOnly = false;
    bool SchemaOnly = false;
    std::string RequiredQualifier;
};

using WqlQuery = std::variant<WqlSelect, WqlAssociators, WqlReferences>;

} // namespace sim
