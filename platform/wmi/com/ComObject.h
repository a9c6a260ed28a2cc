// The Windows backend's WMI object (SWbemObject) over IWbemClassObject. Windows only.
#pragma once

#include "platform/wmi/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <wbemcli.h>
#include <wrl/client.h>

namespace wmi::com {

class ComServices;

/// A WMI class object or instance. Calls that reach the host go through the connection it
/// came from, which it keeps alive. Belongs to the thread that got it.
class ComObject : public Object {
public:
    ComObject(std::shared_ptr<ComServices> services,
              Microsoft::WRL::ComPtr<IWbemClassObject> object);

    Variant Get(std::string_view name) const override;
    void Set(std::string_view name, const Variant& value) override;
    std::vector<Property> Properties_() const override;
    ObjectPath Path_() const override;
    std::vector<std::string> Methods_() const override;
    ObjectPtr InParameters(std::string_view method) const override;
    ObjectPtr ExecMethod_(std::string_view method, const ObjectPtr& inParameters) override;
    ObjectPtr SpawnInstance_() const override;
    ObjectPtr Clone_() const override;
    ObjectPath Put_() override;
    void Delete_() override;
    ObjectSet Associators_(const AssociatorFilter& filter = {}) const override;
    ObjectSet References_(const ReferenceFilter& filter = {}) const override;
    std::string GetText_(int format) const override;

    IWbemClassObject* Raw() const { return object_.Get(); }

private:
    /// A system property's text (`__RELPATH` ...); empty when it is null.
    std::string SystemText(const wchar_t* name) const;
    /// The relative path the host calls use; throws wmi::Error for an object not yet written.
    std::string RelPathForCall() const;
    /// This object when it is a class, else its class fetched from the host.
    Microsoft::WRL::ComPtr<IWbemClassObject> ClassObject() const;

    std::shared_ptr<ComServices> services_;
    Microsoft::WRL::ComPtr<IWbemClassObject> object_;
};

/// The IWbemClassObject of an object of this backend; null for another backend's object.
IWbemClassObject* RawObject(const ObjectPtr& object);

} // namespace wmi::com
