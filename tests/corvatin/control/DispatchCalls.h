// Calls through IDispatch by member name, for the tests that drive the
// control as a script host does.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "corvatin/Corvatin.h"
#include "platform/com/activation.h"
#include "platform/com/ansi.h"

namespace corvatin {

// Calls through IDispatch by member name, as a script engine does; a failing
// HRESULT fails the test with the member's name and the error's description.
class Script {
 public:
  static Variant Get(IDispatch* object, const char* name) { return Invoke(object, name, DISPATCH_PROPERTYGET, {}); }
  static void Put(IDispatch* object, const char* name, const Variant& value) {
    Invoke(object, name, DISPATCH_PROPERTYPUT, {value});
  }
  // Arguments in the order a script writes them.
  static Variant Call(IDispatch* object, const char* name, std::vector<Variant> args = {}) {
    return Invoke(object, name, DISPATCH_METHOD, std::move(args));
  }
  // Set object = CreateObject(progId)
  static ComPtr<IDispatch> CreateObject(const char16_t* progId) {
    CLSID clsid{};
    ComPtr<IDispatch> object;
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << WideToUtf8(progId);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IDispatch::Iid, object.OutVoid()), S_OK)
        << WideToUtf8(progId);
    return object;
  }
  static bool True(const Variant& v) { return v.vt == VT_BOOL && v.boolVal == VARIANT_TRUE; }
  static bool False(const Variant& v) { return v.vt == VT_BOOL && v.boolVal == VARIANT_FALSE; }
  static ComPtr<IDispatch> Object(const Variant& v) {
    ComPtr<IDispatch> d;
    if (v.vt == VT_DISPATCH && v.pdispVal) v.pdispVal->QueryInterface(IDispatch::Iid, d.OutVoid());
    return d;
  }

 private:
  static Variant Invoke(IDispatch* object, const char* name, WORD kind, std::vector<Variant> args) {
    std::u16string wide = Utf8ToWide(name);
    LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
    DISPID id = DISPID_UNKNOWN;
    const GUID none{};
    HRESULT hr = object->GetIDsOfNames(none, names, 1, 0, &id);
    EXPECT_EQ(hr, S_OK) << "no member " << name;
    if (FAILED(hr)) return Variant();
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    if (kind == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO excep;
    UINT argErr = 0;
    hr = object->Invoke(id, none, 0, kind, &params, kind == DISPATCH_PROPERTYPUT ? nullptr : &result, &excep,
                        &argErr);
    EXPECT_EQ(hr, S_OK) << name << ": "
                        << (excep.bstrDescription ? WideToUtf8(BstrView(excep.bstrDescription)) : "");
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return result;
  }
};

}  // namespace corvatin
