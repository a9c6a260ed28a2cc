// The Windows backend's connection to one namespace of one host, over IWbemServices.
// Windows only.
#include "platform/wmi/com/ComServices.h"

#include "platform/wmi/Error.h"
#include "platform/wmi/com/Bstr.h"
#include "platform/wmi/com/ComError.h"
#include "platform/wmi/com/ComObject.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace wmi::com {

using Microsoft::WRL::ComPtr;

namespace {

static_assert(kFlagReturnImmediately == WBEM_FLAG_RETURN_IMMEDIATELY);
static_assert(kFlagForwardOnly == WBEM_FLAG_FORWARD_ONLY);

// WBEM_INFINITE, which does not fit the LONG the calls take.
constexpr LONG kWaitForever = -1;

// Objects fetched from the host per round trip while enumerating.
constexpr ULONG kBatchSize = 64;

// Class and role names go into the query text unquoted, so they must be plain names.
void AppendCondition(std::string& query, std::string_view keyword, std::string_view name) {
    if (name.empty())
        return;
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
    if (!plain)
        throw Error(kInvalidParameter);
    query += query.find(" WHERE") == std::string::npos ? " WHERE " : " ";
    query += keyword;
    query += " = ";
    query += name;
}

} // namespace

ComServices::ComServices(ComPtr<IWbemServices> services,
                         std::shared_ptr<const ProxySecurity> security)
    : services_(std::move(services)), security_(std::move(security)) {}

ObjectSet ComServices::ExecQuery(std::string_view query, std::string_view language, int flags) {
    ComPtr<IEnumWbemClassObject> enumerator;
    ThrowIfFailed(services_->ExecQuery(Bstr(language).Get(), Bstr(query).Get(), flags, nullptr,
                                       enumerator.GetAddressOf()));
    return Enumerate(std::move(enumerator));
}

ObjectPtr ComServices::Get(std::string_view path) {
    ComPtr<IWbemClassObject> object;
    ThrowIfFailed(services_->GetObject(Bstr(path).Get(), WBEM_FLAG_RETURN_WBEM_COMPLETE, nullptr,
                                       object.GetAddressOf(), nullptr));
    return Wrap(std::move(object));
}

ObjectPtr ComServices::ExecMethod(std::string_view path, std::string_view method,
                                  const ObjectPtr& inParameters) {
    IWbemClassObject* in = nullptr;
    if (inParameters) {
        in = RawObject(inParameters);
        if (in == nullptr)
            throw Error(kInvalidParameter);
    }
    ComPtr<IWbemClassObject> out;
    ThrowIfFailed(services_->ExecMethod(Bstr(path).Get(), Bstr(method).Get(), 0, nullptr, in,
                                        out.GetAddressOf(), nullptr));
    return out ? Wrap(std::move(out)) : nullptr;
}

ObjectSet ComServices::AssociatorsOf(std::string_view path, const AssociatorFilter& filter) {
    std::string query = "ASSOCIATORS OF {" + std::string(path) + "}";
    AppendCondition(query, "AssocClass", filter.AssocClass);
    AppendCondition(query, "ResultClass", filter.ResultClass);
    AppendCondition(query, "ResultRole", filter.ResultRole);
    AppendCondition(query, "Role", filter.Role);
    return ExecQuery(query);
}

ObjectSet ComServices::ReferencesTo(std::string_view path, const ReferenceFilter& filter) {
    std::string query = "REFERENCES OF {" + std::string(path) + "}";
    AppendCondition(query, "ResultClass", filter.ResultClass);
    AppendCondition(query, "Role", filter.Role);
    return ExecQuery(query);
}

ObjectSet ComServices::InstancesOf(std::string_view className) {
    ComPtr<IEnumWbemClassObject> enumerator;
    ThrowIfFailed(services_->CreateInstanceEnum(Bstr(className).Get(), kFlagsQueryDefault, nullptr,
                                                enumerator.GetAddressOf()));
    return Enumerate(std::move(enumerator));
}

void ComServices::Delete(std::string_view path) {
    ThrowIfFailed(services_->DeleteInstance(Bstr(path).Get(), 0, nullptr, nullptr));
}

ObjectPtr ComServices::Wrap(ComPtr<IWbemClassObject> object) {
    return std::make_shared<ComObject>(shared_from_this(), std::move(object));
}

ComPtr<IWbemClassObject> ComServices::GetClassObject(std::string_view className) {
    ComPtr<IWbemClassObject> object;
    ThrowIfFailed(services_->GetObject(Bstr(className).Get(), WBEM_FLAG_RETURN_WBEM_COMPLETE,
                                       nullptr, object.GetAddressOf(), nullptr));
    return object;
}

std::string ComServices::PutInstance(IWbemClassObject* instance) {
    ComPtr<IWbemCallResult> result;
    ThrowIfFailed(services_->PutInstance(instance, WBEM_FLAG_CREATE_OR_UPDATE, nullptr,
                                         result.GetAddressOf()));
    if (!result)
        return {};
    security_->Apply(result.Get());
    Bstr path;
    // A provider that names no path for what it wrote leaves the text empty.
    if (FAILED(result->GetResultString(kWaitForever, path.Out())))
        return {};
    return path.ToUtf8();
}

ObjectSet ComServices::Enumerate(ComPtr<IEnumWbemClassObject> enumerator) {
    // The enumerator is a proxy of its own: without the blanket a remote host refuses it.
    security_->Apply(enumerator.Get());
    std::vector<ObjectPtr> objects;
    for (;;) {
        IWbemClassObject* batch[kBatchSize] = {};
        ULONG returned = 0;
        // With "return immediately" a failed query reports its error here, not in ExecQuery.
        const HRESULT result = enumerator->Next(kWaitForever, kBatchSize, batch, &returned);
        std::vector<ComPtr<IWbemClassObject>> received(returned);
        for (ULONG i = 0; i < returned; ++i)
            received[i].Attach(batch[i]);
        for (auto& object : received)
            objects.push_back(Wrap(std::move(object)));
        ThrowIfFailed(result);
        if (result == WBEM_S_FALSE)
            break;
    }
    return ObjectSet(std::move(objects));
}

} // namespace wmi::com
