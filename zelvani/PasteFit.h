// How a value goes into a field definition of the engine, for code that holds
// the definition only through its interface (the control, the batch driver).
// PasteValue answers True when the value's text went in whole and False both
// when it was cut to the field and when the field has no text for it at all,
// leaving the buffer as it was. AskPasteFit tells the three apart: it pastes
// the value into two buffers that differ everywhere; a paste covers the whole
// field, so only where nothing was pasted do they still differ afterwards.
#pragma once

#include <algorithm>
#include <string>

#include "platform/com/bstr.h"
#include "zelvani/Zelvani.h"

enum class PasteFit { None, Cut, Whole };

// Answers in FIT how VALUE goes into FIELD; a failing HRESULT of the field's
// calls is returned as it is.
inline HRESULT AskPasteFit(IQAVZLVFieldDef* field, const VARIANT& value, PasteFit* fit) {
  LONG size = 0;
  if (const HRESULT hr = field->get_Size(&size); FAILED(hr)) return hr;
  const auto width = static_cast<std::size_t>(std::max<LONG>(size, 1));
  std::u16string pasted[2];
  for (int k = 0; k < 2; ++k) {
    Bstr buffer(std::u16string(width, k == 0 ? u' ' : u'#'));
    BSTR raw = buffer.Detach();
    VARIANT_BOOL whole = VARIANT_FALSE;
    const HRESULT hr = field->PasteValue(&raw, value, 1, &whole);
    buffer = Bstr::Attach(raw);
    if (FAILED(hr)) return hr;
    if (whole) {
      *fit = PasteFit::Whole;
      return S_OK;
    }
    pasted[k] = std::u16string(BstrView(buffer.Get()));
  }
  *fit = pasted[0] == pasted[1] ? PasteFit::Cut : PasteFit::None;
  return S_OK;
}
