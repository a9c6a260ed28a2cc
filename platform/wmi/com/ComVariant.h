// WMI values between the COM VARIANT and wmi::Variant. Windows only.
#pragma once

#include "platform/wmi/Variant.h"

#include <memory>
#include <wbemcli.h>

namespace wmi::com {

class ComServices;

/// A VARIANT that clears itself (VariantClear) when it goes.
class ComVariant {
public:
    ComVariant() { VariantInit(&value_); }
    ~ComVariant() { VariantClear(&value_); }
    ComVariant(ComVariant&& other) noexcept;
    ComVariant& operator=(ComVariant&&) = delete;
    ComVariant(const ComVariant&) = delete;
    ComVariant& operator=(const ComVariant&) = delete;

    VARIANT* Get() { return &value_; }
    const VARIANT* Get() const { return &value_; }

private:
    VARIANT value_;
};

/// The wmi::Variant of a WMI value `value` whose CIM type is `type` (CIM_FLAG_ARRAY set for
/// an array). Values as WMI hands them over: uint32 as VT_I4, 64-bit integers, date-times and
/// references as text, arrays as SAFEARRAY, embedded objects as IWbemClassObject, which become
/// objects of `services`. Throws wmi::Error (type mismatch) for a value of no WMI type.
Variant FromComVariant(const VARIANT& value, CIMTYPE type,
                       const std::shared_ptr<ComServices>& services);

/// `value` as the VARIANT WMI takes for a property or parameter of CIM type `type`; empty and
/// null give VT_NULL. Throws wmi::Error (type mismatch) for a value that does not fit the type
/// (a number out of its range, text for a number, an object of another backend).
ComVariant ToComVariant(const Variant& value, CIMTYPE type);

} // namespace wmi::com
