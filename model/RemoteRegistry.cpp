// THyperVServerItem: the host's registry through StdRegProv (HKEY_LOCAL_MACHINE).
#include "model/HyperVServerItem.h"
#include "platform/wmi/Error.h"
#include "platform/wmi/Services.h"
#include "platform/wmi/ValueToText.h"

namespace model {
namespace {

using Arguments = std::vector<std::pair<std::string, wmi::Variant>>;

// Calls a StdRegProv method on a new connection; every failure is swallowed (null result).
wmi::ObjectPtr CallRegistry(const HostAddress& address, const std::string& method,
                            const Arguments& arguments) {
    try {
        const HostConnection connection = OpenPlain(address, kCimV2Namespace);
        wmi::ObjectPtr in = connection.Services->Get("StdRegProv")->InParameters(method);
        for (const auto& [name, value] : arguments) {
            in->Set(name, value);
        }
        return connection.Services->ExecMethod("StdRegProv", method, in);
    } catch (const wmi::Error&) {
        return nullptr;
    }
}

void AppendNames(const wmi::ObjectPtr& out, std::vector<std::string>& names) {
    if (!out) {
        return;
    }
    try {
        const wmi::Variant value = out->Get("sNames");
        if (!value.IsArray()) {
            return;
        }
        for (const wmi::Variant& name : value.AsArray()) {
            names.push_back(wmi::ValueToText(name));
        }
    } catch (const wmi::Error&) {
        // No names to give.
    }
}

} // namespace

void THyperVServerItem::GetRegSubKeys(const std::string& subKeyName,
                                      std::vector<std::string>& keys) {
    AppendNames(CallRegistry(Address(), "EnumKey", {{"sSubKeyName", subKeyName}}), keys);
}

void THyperVServerItem::GetRegValueNames(const std::string& subKeyName,
                                         std::vector<std::string>& names) {
    AppendNames(CallRegistry(Address(), "EnumValues", {{"sSubKeyName", subKeyName}}), names);
}

std::string THyperVServerItem::GetRegStr(const std::string& subKeyName,
                                         const std::string& valueName) {
    const wmi::ObjectPtr out = CallRegistry(
        Address(), "GetStringValue", {{"sSubKeyName", subKeyName}, {"sValueName", valueName}});
    if (!out) {
        return "";
    }
    try {
        const wmi::Variant value = out->Get("sValue");
        return value.IsText() ? value.AsString() : "";
    } catch (const wmi::Error&) {
        return "";
    }
}

void THyperVServerItem::CreateRegKey(const std::string& subKeyName) {
    SetRegStr(subKeyName, "", "");
}

void THyperVServerItem::DelRegKey(const std::string& subKeyName) {
    CallRegistry(Address(), "DeleteKey", {{"sSubKeyName", subKeyName}});
}

void THyperVServerItem::DelRegValue(const std::string& subKeyName, const std::string& valueName) {
    CallRegistry(Address(), "DeleteValue",
                 {{"sSubKeyName", subKeyName}, {"sValueName", valueName}});
}

void THyperVServerItem::SetRegStr(const std::string& subKeyName, const std::string& valueName,
                                  const std::string& value) {
    const HostAddress address = Address();
    CallRegistry(address, "CreateKey", {{"sSubKeyName", subKeyName}});
    if (!valueName.empty()) {
        CallRegistry(address, "SetStringValue",
                     {{"sSubKeyName", subKeyName}, {"sValueName", valueName}, {"sValue", value}});
    }
}

} // namespace model
