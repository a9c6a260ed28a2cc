// WMI values between the COM VARIANT and wmi::Variant. Windows only.
#include "platform/wmi/com/ComVariant.h"

#include "platform/wmi/Error.h"
#include "platform/wmi/com/Bstr.h"
#include "platform/wmi/com/ComError.h"
#include "platform/wmi/com/ComObject.h"
#include "platform/wmi/com/ComServices.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include <wrl/client.h>

namespace wmi::com {

namespace {

[[noreturn]] void ThrowTypeMismatch() {
    throw Error(kTypeMismatch);
}

// The automation type WMI uses for values of a CIM type.
VARTYPE AutomationType(CimType type) {
    switch (type) {
    case CimType::Boolean:
        return VT_BOOL;
    case CimType::UInt8:
        return VT_UI1;
    case CimType::SInt8:
    case CimType::SInt16:
    case CimType::Char16:
        return VT_I2;
    case CimType::UInt16:
    case CimType::SInt32:
    case CimType::UInt32:
        return VT_I4;
    case CimType::Real32:
        return VT_R4;
    case CimType::Real64:
        return VT_R8;
    case CimType::SInt64:
    case CimType::UInt64:
    case CimType::String:
    case CimType::DateTime:
    case CimType::Reference:
        return VT_BSTR;
    case CimType::Object:
        return VT_UNKNOWN;
    case CimType::Empty:
        break;
    }
    ThrowTypeMismatch();
}

// The CIM type of a value that came without one.
CimType CimTypeOfAutomationType(VARTYPE type) {
    switch (type) {
    case VT_I1:
        return CimType::SInt8;
    case VT_UI1:
        return CimType::UInt8;
    case VT_I2:
        return CimType::SInt16;
    case VT_UI2:
        return CimType::UInt16;
    case VT_I4:
    case VT_INT:
        return CimType::SInt32;
    case VT_UI4:
    case VT_UINT:
        return CimType::UInt32;
    case VT_I8:
        return CimType::SInt64;
    case VT_UI8:
        return CimType::UInt64;
    case VT_R4:
        return CimType::Real32;
    case VT_R8:
        return CimType::Real64;
    case VT_BOOL:
        return CimType::Boolean;
    case VT_BSTR:
        return CimType::String;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return CimType::Object;
    default:
        ThrowTypeMismatch();
    }
}

// Any integer VARIANT; WMI hands a uint32 over as VT_I4 with the same bits.
std::int64_t IntegerOf(const VARIANT& value) {
    switch (value.vt) {
    case VT_I1:
        return value.cVal;
    case VT_UI1:
        return value.bVal;
    case VT_I2:
        return value.iVal;
    case VT_UI2:
        return value.uiVal;
    case VT_I4:
        return value.lVal;
    case VT_UI4:
        return value.ulVal;
    case VT_INT:
        return value.intVal;
    case VT_UINT:
        return value.uintVal;
    case VT_I8:
        return value.llVal;
    default:
        ThrowTypeMismatch();
    }
}

std::string TextOf(const VARIANT& value) {
    if (value.vt != VT_BSTR)
        ThrowTypeMismatch();
    return BstrToUtf8(value.bstrVal);
}

double RealOf(const VARIANT& value) {
    if (value.vt == VT_R4)
        return value.fltVal;
    if (value.vt == VT_R8)
        return value.dblVal;
    ThrowTypeMismatch();
}

Variant ObjectOf(const VARIANT& value, const std::shared_ptr<ComServices>& services) {
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH)
        ThrowTypeMismatch();
    Microsoft::WRL::ComPtr<IWbemClassObject> object;
    if (value.punkVal == nullptr ||
        FAILED(value.punkVal->QueryInterface(IID_IWbemClassObject,
                                             reinterpret_cast<void**>(object.GetAddressOf()))))
        ThrowTypeMismatch();
    return Variant::Object(services->Wrap(std::move(object)));
}

Variant ScalarOf(const VARIANT& value, CimType type, const std::shared_ptr<ComServices>& services) {
    if (value.vt == VT_EMPTY)
        return {};
    if (value.vt == VT_NULL)
        return Variant::Null();
    switch (type) {
    case CimType::Boolean:
        if (value.vt != VT_BOOL)
            ThrowTypeMismatch();
        return Variant(value.boolVal != VARIANT_FALSE);
    case CimType::SInt8:
        return Variant::SInt8(static_cast<std::int8_t>(IntegerOf(value)));
    case CimType::UInt8:
        return Variant::UInt8(static_cast<std::uint8_t>(IntegerOf(value)));
    case CimType::SInt16:
        return Variant::SInt16(static_cast<std::int16_t>(IntegerOf(value)));
    case CimType::UInt16:
        return Variant::UInt16(static_cast<std::uint16_t>(IntegerOf(value)));
    case CimType::SInt32:
        return Variant::SInt32(static_cast<std::int32_t>(IntegerOf(value)));
    case CimType::UInt32:
        return Variant::UInt32(static_cast<std::uint32_t>(IntegerOf(value)));
    case CimType::SInt64:
        if (value.vt == VT_BSTR)
            return Variant::FromText(CimType::SInt64, TextOf(value));
        return Variant::SInt64(IntegerOf(value));
    case CimType::UInt64:
        if (value.vt == VT_BSTR)
            return Variant::FromText(CimType::UInt64, TextOf(value));
        if (value.vt == VT_UI8)
            return Variant::UInt64(value.ullVal);
        return Variant::UInt64(static_cast<std::uint64_t>(IntegerOf(value)));
    case CimType::Real32:
        return Variant::Real32(static_cast<float>(RealOf(value)));
    case CimType::Real64:
        return Variant::Real64(RealOf(value));
    case CimType::Char16:
        return Variant::Char16(static_cast<char16_t>(IntegerOf(value)));
    case CimType::String:
        return Variant(TextOf(value));
    case CimType::DateTime:
        return Variant::DateTime(TextOf(value));
    case CimType::Reference:
        return Variant::Reference(TextOf(value));
    case CimType::Object:
        return ObjectOf(value, services);
    case CimType::Empty:
        return ScalarOf(value, CimTypeOfAutomationType(value.vt), services);
    }
    ThrowTypeMismatch();
}

Variant ArrayOf(const VARIANT& value, CimType type, const std::shared_ptr<ComServices>& services) {
    if ((value.vt & VT_ARRAY) == 0 || (value.vt & VT_BYREF) != 0 || value.parray == nullptr ||
        SafeArrayGetDim(value.parray) != 1)
        ThrowTypeMismatch();
    SAFEARRAY* array = value.parray;
    const VARTYPE elementAutomationType = value.vt & VT_TYPEMASK;
    const CimType elementType =
        type != CimType::Empty ? type : CimTypeOfAutomationType(elementAutomationType);
    LONG lower = 0;
    LONG upper = -1;
    ThrowIfFailed(SafeArrayGetLBound(array, 1, &lower));
    ThrowIfFailed(SafeArrayGetUBound(array, 1, &upper));
    std::vector<Variant> elements;
    for (LONG index = lower; index <= upper; ++index) {
        ComVariant element;
        if (elementAutomationType == VT_VARIANT) {
            ThrowIfFailed(SafeArrayGetElement(array, &index, element.Get()));
        } else {
            // The element's data goes where a VARIANT keeps its value; its type is set after,
            // so a failed read leaves nothing to clear.
            ThrowIfFailed(SafeArrayGetElement(array, &index, &element.Get()->bVal));
            element.Get()->vt = elementAutomationType;
        }
        elements.push_back(ScalarOf(*element.Get(), elementType, services));
    }
    return Variant::Array(elementType, std::move(elements));
}

template <typename Integer> Integer Bounded(const Variant& value) {
    const std::int64_t number = value.AsInt64();
    if (number < std::numeric_limits<Integer>::min() ||
        number > static_cast<std::int64_t>(std::numeric_limits<Integer>::max()))
        ThrowTypeMismatch();
    return static_cast<Integer>(number);
}

void PutText(VARIANT& out, std::string_view text) {
    out.bstrVal = Bstr(text).Release();
    out.vt = VT_BSTR;
}

void PutScalar(const Variant& value, CimType type, VARIANT& out) {
    switch (type) {
    case CimType::Boolean:
        out.boolVal = value.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case CimType::SInt8:
        out.iVal = Bounded<std::int8_t>(value);
        break;
    case CimType::UInt8:
        out.bVal = Bounded<std::uint8_t>(value);
        break;
    case CimType::SInt16:
        out.iVal = Bounded<std::int16_t>(value);
        break;
    case CimType::Char16:
        out.iVal = static_cast<SHORT>(Bounded<std::uint16_t>(value));
        break;
    case CimType::UInt16:
        out.lVal = Bounded<std::uint16_t>(value);
        break;
    case CimType::SInt32:
        // WMI carries both 32-bit types as VT_I4, so a uint32 keeps its bits (wine declares
        // some uint32 parameters, StdRegProv's hDefKey among them, as sint32).
        out.lVal = value.Type() == CimType::UInt32
                       ? static_cast<LONG>(Bounded<std::uint32_t>(value))
                       : Bounded<std::int32_t>(value);
        break;
    case CimType::UInt32:
        out.lVal = static_cast<LONG>(Bounded<std::uint32_t>(value));
        break;
    case CimType::SInt64:
        PutText(out, std::to_string(value.AsInt64()));
        return;
    case CimType::UInt64:
        PutText(out, std::to_string(value.AsUInt64()));
        return;
    case CimType::Real32:
        out.fltVal = static_cast<float>(value.AsDouble());
        break;
    case CimType::Real64:
        out.dblVal = value.AsDouble();
        break;
    case CimType::String:
    case CimType::DateTime:
    case CimType::Reference:
        if (!value.IsText())
            ThrowTypeMismatch();
        PutText(out, value.AsString());
        return;
    case CimType::Object: {
        IWbemClassObject* object = value.IsObject() ? RawObject(value.AsObject()) : nullptr;
        if (object == nullptr)
            ThrowTypeMismatch();
        object->AddRef();
        out.punkVal = object;
        break;
    }
    case CimType::Empty:
        ThrowTypeMismatch();
    }
    out.vt = AutomationType(type);
}

void PutArray(const Variant& value, CimType elementType, VARIANT& out) {
    if (!value.IsArray())
        ThrowTypeMismatch();
    const auto& elements = value.AsArray();
    const VARTYPE elementAutomationType = AutomationType(elementType);
    SAFEARRAY* array =
        SafeArrayCreateVector(elementAutomationType, 0, static_cast<ULONG>(elements.size()));
    if (array == nullptr)
        throw std::bad_alloc();
    out.parray = array;
    out.vt = VT_ARRAY | elementAutomationType;
    for (LONG index = 0; index < static_cast<LONG>(elements.size()); ++index) {
        ComVariant element;
        PutScalar(elements[static_cast<std::size_t>(index)], elementType, *element.Get());
        VARIANT& data = *element.Get();
        // Strings and interfaces go in as themselves, everything else by its address.
        void* item = elementAutomationType == VT_BSTR      ? static_cast<void*>(data.bstrVal)
                     : elementAutomationType == VT_UNKNOWN ? static_cast<void*>(data.punkVal)
                                                           : static_cast<void*>(&data.bVal);
        ThrowIfFailed(SafeArrayPutElement(array, &index, item));
    }
}

} // namespace

ComVariant::ComVariant(ComVariant&& other) noexcept : value_(other.value_) {
    VariantInit(&other.value_);
}

Variant FromComVariant(const VARIANT& value, CIMTYPE type,
                       const std::shared_ptr<ComServices>& services) {
    const auto elementType = static_cast<CimType>(type & ~CIM_FLAG_ARRAY);
    if ((value.vt & VT_ARRAY) != 0)
        return ArrayOf(value, elementType, services);
    return ScalarOf(value, elementType, services);
}

ComVariant ToComVariant(const Variant& value, CIMTYPE type) {
    ComVariant out;
    if (value.IsEmpty() || value.IsNull()) {
        out.Get()->vt = VT_NULL;
        return out;
    }
    const auto elementType = static_cast<CimType>(type & ~CIM_FLAG_ARRAY);
    if ((type & CIM_FLAG_ARRAY) != 0)
        PutArray(value, elementType, *out.Get());
    else
        PutScalar(value, elementType, *out.Get());
    return out;
}

} // namespace wmi::com
