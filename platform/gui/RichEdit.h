#pragma once
// A read-only viewer of long plain texts (logs): a memo that loads files
// and appends further files' text.

#include "platform/gui/StdCtrls.h"

#include <string>

class TRichEdit : public TCustomMemo {
public:
  explicit TRichEdit(TComponent* owner);

  // Only plain text is shown; the property is kept for layouts that set it.
  bool PlainText() const { return true; }
  void SetPlainText(bool) {}

  // Replaces the text with the file's; a missing file raises EFOpenError.
  void LoadFromFile(const std::string& fileName);
  // Adds the file's lines after the present ones.
  void AppendFile(const std::string& fileName);
};
