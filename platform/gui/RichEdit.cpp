#include "platform/gui/RichEdit.h"

#include "platform/rtl/TypInfo.h"

TRichEdit::TRichEdit(TComponent* owner) : TCustomMemo(owner) {}

void TRichEdit::LoadFromFile(const std::string& fileName) { Lines()->LoadFromFile(fileName); }

void TRichEdit::AppendFile(const std::string& fileName) {
  // Read completely first: a file that fails to open leaves the text as it was.
  TStringList file;
  file.LoadFromFile(fileName);
  Lines()->AddStrings(file);
}

namespace {

const bool registered = [] {
  RegisterClassInfo<TRichEdit, TCustomMemo>("TRichEdit")
      .Bool("PlainText", &TRichEdit::PlainText, &TRichEdit::SetPlainText, true);
  return true;
}();

} // namespace
