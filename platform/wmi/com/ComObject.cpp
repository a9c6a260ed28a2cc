// The Windows backend's WMI object (SWbemObject) over IWbemClassObject. Windows only.
#include "platform/wmi/com/ComObject.h"

#include "platform/os/win/WideText.h"
#include "platform/wmi/Error.h"
#include "platform/wmi/com/Bstr.h"
#include "platform/wmi/com/ComError.h"
#include "platform/wmi/com/ComServices.h"
#include "platform/wmi/com/ComVariant.h"

#include <utility>

namespace wmi::com {

using Microsoft::WRL::ComPtr;

namespace {

// A written instance's path, "\\SERVER\namespace:Class.Key=..." or relative "Class.Key=...",
// split into its parts; a relative one is placed on `server` and `nameSpace`.
ObjectPath SplitPath(const std::string& text, const std::string& server,
                     const std::string& nameSpace) {
    ObjectPath path;
    path.RelPath = text;
    path.Server = server;
    path.Namespace = nameSpace;
    if (text.rfind("\\\\", 0) == 0) {
        const auto serverEnd = text.find('\\', 2);
        const auto colon = text.find(':', serverEnd == std::string::npos ? 2 : serverEnd);
        if (serverEnd != std::string::npos && colon != std::string::npos) {
            path.Server = text.substr(2, serverEnd - 2);
            path.Namespace = text.substr(serverEnd + 1, colon - serverEnd - 1);
            path.RelPath = text.substr(colon + 1);
        }
    }
    if (!path.RelPath.empty())
        path.Path = "\\\\" + path.Server + "\\" + path.Namespace + ":" + path.RelPath;
    path.Class = path.RelPath.substr(0, path.RelPath.find_first_of(".="));
    return path;
}

ComPtr<IWbemClassObject> SpawnFrom(IWbemClassObject* classObject) {
    ComPtr<IWbemClassObject> instance;
    ThrowIfFailed(classObject->SpawnInstance(0, instance.GetAddressOf()));
    return instance;
}

} // namespace

ComObject::ComObject(std::shared_ptr<ComServices> services, ComPtr<IWbemClassObject> object)
    : services_(std::move(services)), object_(std::move(object)) {}

Variant ComObject::Get(std::string_view name) const {
    ComVariant value;
    CIMTYPE type = CIM_EMPTY;
    ThrowIfFailed(object_->Get(os::win::Widen(name).c_str(), 0, value.Get(), &type, nullptr));
    return FromComVariant(*value.Get(), type, services_);
}

void ComObject::Set(std::string_view name, const Variant& value) {
    const std::wstring wideName = os::win::Widen(name);
    CIMTYPE type = CIM_EMPTY;
    // The current value is read too: some implementations (wine's) give no type without it.
    ComVariant current;
    ThrowIfFailed(object_->Get(wideName.c_str(), 0, current.Get(), &type, nullptr));
    ComVariant converted = ToComVariant(value, type);
    ThrowIfFailed(object_->Put(wideName.c_str(), 0, converted.Get(), 0));
}

std::vector<Property> ComObject::Properties_() const {
    ThrowIfFailed(object_->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY));
    std::vector<Property> properties;
    for (;;) {
        Bstr name;
        ComVariant value;
        CIMTYPE type = CIM_EMPTY;
        const HRESULT result = object_->Next(0, name.Out(), value.Get(), &type, nullptr);
        if (result == WBEM_S_NO_MORE_DATA)
            break;
        if (FAILED(result)) {
            object_->EndEnumeration();
            ThrowIfFailed(result);
        }
        properties.push_back({name.ToUtf8(), static_cast<CimType>(type & ~CIM_FLAG_ARRAY),
                              (type & CIM_FLAG_ARRAY) != 0,
                              FromComVariant(*value.Get(), type, services_)});
    }
    object_->EndEnumeration();
    return properties;
}

ObjectPath ComObject::Path_() const {
    ObjectPath path;
    path.Path = SystemText(L"__PATH");
    path.RelPath = SystemText(L"__RELPATH");
    path.Class = SystemText(L"__CLASS");
    path.Server = SystemText(L"__SERVER");
    path.Namespace = SystemText(L"__NAMESPACE");
    ComVariant genus;
    ThrowIfFailed(object_->Get(L"__GENUS", 0, genus.Get(), nullptr, nullptr));
    path.IsClass = genus.Get()->vt == VT_I4 && genus.Get()->lVal == WBEM_GENUS_CLASS;
    return path;
}

std::vector<std::string> ComObject::Methods_() const {
    const ComPtr<IWbemClassObject> classObject = ClassObject();
    ThrowIfFailed(classObject->BeginMethodEnumeration(0));
    std::vector<std::string> names;
    for (;;) {
        Bstr name;
        // Some implementations (wine's) insist on receiving the signatures too.
        ComPtr<IWbemClassObject> in;
        ComPtr<IWbemClassObject> out;
        const HRESULT result =
            classObject->NextMethod(0, name.Out(), in.GetAddressOf(), out.GetAddressOf());
        if (result == WBEM_S_NO_MORE_DATA)
            break;
        if (FAILED(result)) {
            classObject->EndMethodEnumeration();
            ThrowIfFailed(result);
        }
        names.push_back(name.ToUtf8());
    }
    classObject->EndMethodEnumeration();
    return names;
}

ObjectPtr ComObject::InParameters(std::string_view method) const {
    // Only a class object describes its methods; an instance answers "not found".
    const ComPtr<IWbemClassObject> classObject = ClassObject();
    ComPtr<IWbemClassObject> signature;
    const HRESULT result = classObject->GetMethod(os::win::Widen(method).c_str(), 0,
                                                  signature.GetAddressOf(), nullptr);
    if (result == static_cast<HRESULT>(WBEM_E_NOT_FOUND))
        throw Error(kInvalidMethod);
    ThrowIfFailed(result);
    if (!signature)
        return nullptr;
    return services_->Wrap(SpawnFrom(signature.Get()));
}

ObjectPtr ComObject::ExecMethod_(std::string_view method, const ObjectPtr& inParameters) {
    return services_->ExecMethod(RelPathForCall(), method, inParameters);
}

ObjectPtr ComObject::SpawnInstance_() const {
    return services_->Wrap(SpawnFrom(ClassObject().Get()));
}

ObjectPtr ComObject::Clone_() const {
    ComPtr<IWbemClassObject> copy;
    ThrowIfFailed(object_->Clone(copy.GetAddressOf()));
    return services_->Wrap(std::move(copy));
}

ObjectPath ComObject::Put_() {
    const std::string written = services_->PutInstance(object_.Get());
    return SplitPath(written, SystemText(L"__SERVER"), SystemText(L"__NAMESPACE"));
}

void ComObject::Delete_() {
    services_->Delete(RelPathForCall());
}

ObjectSet ComObject::Associators_(const AssociatorFilter& filter) const {
    return services_->AssociatorsOf(RelPathForCall(), filter);
}

ObjectSet ComObject::References_(const ReferenceFilter& filter) const {
    return services_->ReferencesTo(RelPathForCall(), filter);
}

std::string ComObject::GetText_(int format) const {
    ComPtr<IWbemObjectTextSrc> textSource;
    ThrowIfFailed(CoCreateInstance(CLSID_WbemObjectTextSrc, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWbemObjectTextSrc,
                                   reinterpret_cast<void**>(textSource.GetAddressOf())));
    Bstr text;
    ThrowIfFailed(
        textSource->GetText(0, object_.Get(), static_cast<ULONG>(format), nullptr, text.Out()));
    return text.ToUtf8();
}

std::string ComObject::SystemText(const wchar_t* name) const {
    ComVariant value;
    ThrowIfFailed(object_->Get(name, 0, value.Get(), nullptr, nullptr));
    return value.Get()->vt == VT_BSTR ? BstrToUtf8(value.Get()->bstrVal) : std::string();
}

std::string ComObject::RelPathForCall() const {
    std::string relPath = SystemText(L"__RELPATH");
    if (relPath.empty())
        throw Error(kInvalidObjectPath);
    return relPath;
}

ComPtr<IWbemClassObject> ComObject::ClassObject() const {
    ComVariant genus;
    ThrowIfFailed(object_->Get(L"__GENUS", 0, genus.Get(), nullptr, nullptr));
    if (genus.Get()->vt == VT_I4 && genus.Get()->lVal == WBEM_GENUS_CLASS)
        return object_;
    return services_->GetClassObject(SystemText(L"__CLASS"));
}

IWbemClassObject* RawObject(const ObjectPtr& object) {
    const auto* comObject = dynamic_cast<const ComObject*>(object.get());
    return comObject ? comObject->Raw() : nullptr;
}

} // namespace wmi::com
