// Reading CIM-XML (DTD 2.0) INSTANCE text strictly, against the classes of a store.
#include "platform/wmi/Error.h"
#include "sim/CimStore.h"
#include "sim/CimXml.h"
#include "sim/NoCase.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

[[noreturn]] void Fail(std::uint32_t code, const std::string& detail) {
    throw wmi::Error(code, wmi::ErrorText(code) + "(embedded instance: " + detail + ")");
}

std::string Quoted(std::string_view text) {
    return '"' + std::string(text) + '"';
}

bool IsBlank(const pugi::xml_node& node) {
    const char* text = node.value();
    return std::strspn(text, " \t\r\n") == std::strlen(text);
}

bool IsText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The element children of `node`; text between them must be blank.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& node, std::string_view where) {
    std::vector<pugi::xml_node> elements;
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_element)
            elements.push_back(child);
        else if (IsText(child) && !IsBlank(child))
            Fail(wmi::kInvalidParameter, "unexpected text in " + std::string(where));
    }
    return elements;
}

void CheckAttributes(const pugi::xml_node& node, std::initializer_list<std::string_view> allowed) {
    for (const auto& attribute : node.attributes())
        if (std::find(allowed.begin(), allowed.end(), std::string_view(attribute.name())) ==
            allowed.end())
            Fail(wmi::kInvalidParameter,
                 "unexpected attribute " + Quoted(attribute.name()) + " of " + node.name());
}

// The text of a VALUE element: its character data, no elements.
std::string ValueText(const pugi::xml_node& value, std::string_view property) {
    std::string text;
    for (const auto& child : value.children()) {
        if (!IsText(child))
            Fail(wmi::kInvalidParameter, "unexpected element in the value of " + Quoted(property));
        text += child.value();
    }
    return text;
}

class Reader {
public:
    Reader(const CimStore& store, const EmbeddedObjectMaker& makeObject)
        : store_(store), makeObject_(makeObject) {}

    CimInstance Instance(std::string_view text) {
        pugi::xml_document document;
        const auto result = document.load_buffer(text.data(), text.size(), pugi::parse_default,
                                                 pugi::encoding_utf8);
        if (!result)
            Fail(wmi::kInvalidParameter, std::string("not well-formed XML: ") +
                                             result.description() + " at offset " +
                                             std::to_string(result.offset));
        const auto roots = Elements(document, "the document");
        if (roots.size() != 1 || std::string_view(roots.front().name()) != "INSTANCE")
            Fail(wmi::kInvalidParameter, "the text is not one INSTANCE element");
        return FromElement(roots.front());
    }

private:
    CimInstance FromElement(const pugi::xml_node& element) {
        CheckAttributes(element, {"CLASSNAME", "xml:lang"});
        const std::string_view className = element.attribute("CLASSNAME").value();
        const CimClassPtr cimClass = store_.FindClass(className);
        if (!cimClass)
            Fail(wmi::kInvalidParameter, "unknown class " + Quoted(className));
        CimInstance instance(cimClass);
        std::vector<std::string> seen;
        for (const auto& child : Elements(element, "INSTANCE")) {
            const std::string_view kind = child.name();
            if (kind == "QUALIFIER")
                continue;
            if (kind != "PROPERTY" && kind != "PROPERTY.ARRAY")
                Fail(wmi::kInvalidParameter,
                     "unexpected element " + std::string(kind) + " in INSTANCE");
            const std::string name = child.attribute("NAME").value();
            if (name.empty())
                Fail(wmi::kInvalidParameter, std::string(kind) + " without NAME");
            if (std::any_of(seen.begin(), seen.end(),
                            [&](const auto& s) { return EqualsNoCase(s, name); }))
                Fail(wmi::kInvalidParameter, "property " + Quoted(name) + " given twice");
            seen.push_back(name);
            if (name.starts_with("__"))
                continue; // system properties follow from the class and the keys
            const CimProperty* property = cimClass->FindProperty(name);
            if (!property)
                Fail(wmi::kInvalidParameter,
                     "class " + Quoted(cimClass->Name) + " has no property " + Quoted(name));
            ReadProperty(instance, *property, child);
        }
        return instance;
    }

    void CheckType(const CimProperty& property, const pugi::xml_node& element) {
        CheckAttributes(
            element, {"NAME", "TYPE", "CLASSORIGIN", "PROPAGATED", "EmbeddedObject", "xml:lang"});
        const bool isArray = std::string_view(element.name()) == "PROPERTY.ARRAY";
        if (isArray != property.IsArray)
            Fail(wmi::kTypeMismatch,
                 Quoted(property.Name) + (property.IsArray ? " is an array" : " is not an array"));
        const std::string_view typeName = element.attribute("TYPE").value();
        const auto type = wmi::CimTypeFromName(typeName);
        const bool embedded = !element.attribute("EmbeddedObject").empty();
        const bool fits =
            type == property.Type ||
            (property.Type == wmi::CimType::Reference && type == wmi::CimType::String) ||
            (property.Type == wmi::CimType::Object && type == wmi::CimType::String && embedded);
        if (!fits)
            Fail(wmi::kTypeMismatch, Quoted(property.Name) + " is of type " +
                                         std::string(wmi::CimTypeName(property.Type)) + ", not " +
                                         Quoted(typeName));
    }

    wmi::Variant Scalar(const CimProperty& property, const std::string& text) {
        if (property.Type == wmi::CimType::Object) {
            if (!makeObject_)
                Fail(wmi::kInvalidParameter, "embedded object in " + Quoted(property.Name));
            return wmi::Variant::Object(makeObject_(Reader(store_, makeObject_).Instance(text)));
        }
        try {
            return wmi::Variant::FromText(property.Type, text);
        } catch (const wmi::Error&) {
            Fail(wmi::kTypeMismatch, Quoted(text) + " is not a " +
                                         std::string(wmi::CimTypeName(property.Type)) +
                                         " value for " + Quoted(property.Name));
        }
    }

    // The VALUE (or VALUE.ARRAY) child of a property element, or null.
    pugi::xml_node OnlyChild(const pugi::xml_node& element, std::string_view wanted,
                             std::string_view property) {
        pugi::xml_node found;
        for (const auto& child : Elements(element, property)) {
            const std::string_view kind = child.name();
            if (kind == "QUALIFIER" && !found)
                continue;
            if (kind != wanted || found)
                Fail(wmi::kInvalidParameter,
                     "unexpected element " + std::string(kind) + " in " + Quoted(property));
            found = child;
        }
        return found;
    }

    void ReadProperty(CimInstance& instance, const CimProperty& property,
                      const pugi::xml_node& element) {
        CheckType(property, element);
        wmi::Variant value = wmi::Variant::Null();
        if (!property.IsArray) {
            if (const auto child = OnlyChild(element, "VALUE", property.Name))
                value = Scalar(property, ValueText(child, property.Name));
        } else if (const auto array = OnlyChild(element, "VALUE.ARRAY", property.Name)) {
            std::vector<wmi::Variant> elements;
            for (const auto& child : Elements(array, property.Name)) {
                if (std::string_view(child.name()) != "VALUE")
                    Fail(wmi::kInvalidParameter, "unexpected element " + std::string(child.name()) +
                                                     " in " + Quoted(property.Name));
                elements.push_back(Scalar(property, ValueText(child, property.Name)));
            }
            value = wmi::Variant::Array(property.Type, std::move(elements));
        }
        try {
            instance.Set(property.Name, value);
        } catch (const wmi::Error& error) {
            Fail(error.Code(), "bad value for " + Quoted(property.Name));
        }
    }

    const CimStore& store_;
    const EmbeddedObjectMaker& makeObject_;
};

} // namespace

CimInstance InstanceFromCimXml(const CimStore& store, std::string_view text,
                               const EmbeddedObjectMaker& makeObject) {
    return Reader(store, makeObject).Instance(text);
}

} // namespace sim
