/*
 * Registers the TColor identifiers with RegisterIntegerConsts under the type name "TColor", so
 * colour values can be named by these strings. Registration runs during static initialisation of
 * this unit and can also be requested directly. call_once keeps the table from being registered
 * more than once.
 */
#include "platform/rtl/Colors.h"

#include "platform/rtl/TypInfo.h"

#include <mutex>

void RegisterColorIdents() {
  // call_once makes repeated calls, and concurrent first calls from several threads, register the
  // table exactly once.
  static std::once_flag once;
  std::call_once(once, [] {
    // The first name of a value is the one written back, so the usual name
    // comes before its alias (clSilver before clLtGray).
    RegisterIntegerConsts(
        "TColor",
        {{"clBlack", clBlack},
         {"clMaroon", clMaroon},
         {"clGreen", clGreen},
         {"clOlive", clOlive},
         {"clNavy", clNavy},
         {"clPurple", clPurple},
         {"clTeal", clTeal},
         {"clGray", clGray},
         {"clSilver", clSilver},
         {"clRed", clRed},
         {"clLime", clLime},
         {"clYellow", clYellow},
         {"clBlue", clBlue},
         {"clFuchsia", clFuchsia},
         {"clAqua", clAqua},
         {"clLtGray", clLtGray},
         {"clDkGray", clDkGray},
         {"clWhite", clWhite},
         {"clNone", clNone},
         {"clDefault", clDefault},
         {"clScrollBar", clScrollBar},
         {"clBackground", clBackground},
         {"clActiveCaption", clActiveCaption},
         {"clInactiveCaption", clInactiveCaption},
         {"clMenu", clMenu},
         {"clWindow", clWindow},
         {"clWindowFrame", clWindowFrame},
         {"clMenuText", clMenuText},
         {"clWindowText", clWindowText},
         {"clCaptionText", clCaptionText},
         {"clActiveBorder", clActiveBorder},
         {"clInactiveBorder", clInactiveBorder},
         {"clAppWorkSpace", clAppWorkSpace},
         {"clHighlight", clHighlight},
         {"clHighlightText", clHighlightText},
         {"clBtnFace", clBtnFace},
         {"clBtnShadow", clBtnShadow},
         {"clGrayText", clGrayText},
         {"clBtnText", clBtnText},
         {"clInactiveCaptionText", clInactiveCaptionText},
         {"clBtnHighlight", clBtnHighlight},
         {"cl3DDkShadow", cl3DDkShadow},
         {"cl3DLight", cl3DLight},
         {"clInfoText", clInfoText},
         {"clInfoBk", clInfoBk}});
  });
}

namespace {
// The comma operator runs the registration while this unit is initialised and yields true. The
// order of initialisation across files is unspecified, so code that needs the names earlier can
// call RegisterColorIdents itself without causing a second registration.
const bool registered = (RegisterColorIdents(), true);
}
