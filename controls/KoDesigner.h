#pragma once
// The layout designer: a component placed on a form that helps while the
// form is designed. At run time it does one thing: a positive RuntimeHeight
// becomes the form's client height once loading is over.
//
// In design mode (the form read in design state, see TComponent's
// csDesigning) it lays a design surface over the form, hooks the form's
// window procedure (its size) and the application's message hook (the
// mouse on the surface), and draws the links between the form's components
// that a registered link kind describes: one component's property pointing
// at another. Each component taking part shows two 5 x 5 handles at its
// left edge, vertically centred, the input side first and the output side
// 27 pixels to the right; a link runs from the holder's handle on its
// kind's side to the target's handle on the other side. A left drag from
// a handle onto another component makes a link, a right click on a handle
// breaks the links there; each change writes the form's layout anew
// (LayoutText). Links show only while the designer's own icon (its design
// position) lies inside the form's client area. The designer button at the
// top right of the surface (ShowButton) toggles the form between its
// run-time and its full height (left button) or opens the designer window
// (right button, or left while not Active).
//
// Link kinds are registered process-wide; nothing in the program registers
// any, so at run time the registry stays empty.

#include "controls/KoWndProc.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/ComponentLink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TButton;
class TCheckBox;
class TDesignSurface;
class TListView;
class TTimer;

// ---- Link kinds --------------------------------------------------------------------------

// The side of the holder a link leaves from.
enum TKoLinkSide : std::uint8_t { lnInput, lnOutput };

// May refuse a link the classes allow.
using TKoLinkValidator = std::function<bool(TComponent* holder, TComponent* target)>;

struct TKoLinkKind {
  TKoLinkSide Side = lnOutput;
  // Registered class names: the component that holds the property, and the
  // one it may point to, must be of these classes or derive from them.
  std::string HolderClass;
  std::string PropName;
  std::string TargetClass;
  TKoLinkValidator Validate;

  // "HolderClass.PropName -> TargetClass": how lists name the kind.
  std::string Name() const;
  // The classes fit and the holder publishes the property as a component
  // reference (exclusions and the validator are not asked).
  bool Fits(TComponent* holder, TComponent* target) const;
};

void RegisterDesignerLink(TKoLinkKind kind);
// A pair the kinds would allow but that must not be linked: it matches a
// kind of the same side and property whose classes it fits.
void RegisterDesignerLinkExclusion(TKoLinkKind kind);
// Forgets every kind and exclusion.
void ClearDesignerLinks();
const std::vector<TKoLinkKind>& DesignerLinkKinds();
// Whether kind links holder to target: its classes fit, the property
// accepts the target, no exclusion matches and its validator agrees.
bool DesignerLinkAllowed(const TKoLinkKind& kind, TComponent* holder, TComponent* target);

// ---- The designer ------------------------------------------------------------------------

using TKoLayoutEvent = std::function<void(TObject* Sender, const std::string& Layout)>;

class TKoDesigner : public TKoWndProcComponent {
public:
  // Raises Exception "Only one Designer is allowed per Form" when the owner
  // form, or a form it lies in, has one already.
  explicit TKoDesigner(TComponent* owner);
  ~TKoDesigner() override;

  bool Active() const { return FActive; }
  void SetActive(bool value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  std::int32_t LineWidth() const { return FLineWidth; }
  void SetLineWidth(std::int32_t value);
  std::int32_t Margin() const { return FMargin; }
  void SetMargin(std::int32_t value);
  bool AutoUpdate() const { return FAutoUpdate; }
  void SetAutoUpdate(bool value) { FAutoUpdate = value; }
  // Always false; setting it redraws the links once.
  bool Update() const { return false; }
  void SetUpdate(bool value);
  bool Sound() const { return FSound; }
  void SetSound(bool value) { FSound = value; }
  bool ShowButton() const { return FShowButton; }
  void SetShowButton(bool value);
  std::int32_t RuntimeHeight() const { return FRuntimeHeight; }
  void SetRuntimeHeight(std::int32_t value) { FRuntimeHeight = value; }

  void Loaded() override;
  void SetDesigning(bool value) override;
  void Notification(TComponent* component, TOperation operation) override;

  // ---- Design mode
  // Draws the links (and the button) anew.
  void RedrawLinks();
  // The kinds that fit a pair of the form's components at the last drawing.
  const std::vector<std::string>& KindsInUse() const { return FKindsInUse; }
  // Kinds not drawn and not offered for links, by name.
  const std::vector<std::string>& HiddenKinds() const { return FHiddenKinds; }
  void SetHiddenKinds(std::vector<std::string> names);
  // Shows the designer window modally (and starts height mode when its
  // height button closed it). Freeing the designer closes the window.
  void ShowDesignerForm();
  // A white XOR line across the form follows the mouse; the next click
  // stores its client y in RuntimeHeight.
  void StartHeightMode();
  bool HeightMode() const { return FHeightMode; }
  // What the button's left click does while Active: the run-time height
  // (RuntimeHeight, or just above the designer's icon when it is not
  // positive) when the icon lies inside the client area and the form has
  // another height, else the height that shows every component.
  void ToggleHeight();
  // The surface while in design mode, else nullptr.
  TDesignSurface* Surface() const { return FSurface.get(); }
  // Client coordinates of the designer button on the surface, and the
  // handle of component on a side.
  TRect ButtonRect() const;
  TRect HandleRect(TComponent* component, TKoLinkSide side) const;
  // The form's layout as written after the last link change ("" before).
  const std::string& LayoutText() const { return FLayoutText; }

  // Fires with the new layout after every link made or broken.
  TKoLayoutEvent OnLayoutChanged;

protected:
  void WndProc(TMessage& message) override;

private:
  struct TLink {
    const TKoLinkKind* Kind;
    TComponent* Holder;
    TComponent* Target;
  };
  struct THandleRef {
    TComponent* Component = nullptr;
    TKoLinkSide Side = lnInput;
  };

  void StartDesigning();
  void StopDesigning();
  void Beep(std::uint32_t type) const;
  bool IconInClient() const;
  bool LinksShown() const;
  bool Visible(const TKoLinkKind& kind) const;
  // The form's components that may take part in links (the designer excluded).
  std::vector<TComponent*> Candidates() const;
  TRect ComponentRect(TComponent* component) const;
  TRect IconRect() const;
  struct TLinkScan {
    // The links of visible kinds that are set.
    std::vector<TLink> Links;
    // The components a visible kind allows to link, each with its handles.
    std::vector<TComponent*> Participants;
  };
  TLinkScan ScanLinks();
  void DrawButton();
  void DrawLink(const TLink& link);
  THandleRef HandleAt(TPoint p);
  TComponent* ComponentAt(TPoint p, TComponent* except) const;
  // The kind that links a drag from from onto target, with the holder and
  // target it sets; Kind nullptr when none.
  TLink LinkFor(const THandleRef& from, TComponent* target) const;
  void LinksChanged();

  // Mouse through the application hook, in form client coordinates.
  void HookMessage(TControl* control, const TMessage& message);
  bool ButtonMouse(std::uint32_t msg, TPoint p);
  void ButtonReleased(bool left);
  void HeightMouse(std::uint32_t msg, TPoint p);
  void LinkMouse(std::uint32_t msg, WPARAM keys, TPoint p);
  void BreakLinksAt(const THandleRef& handle);
  void StartDrag(const THandleRef& handle);
  void DragTo(TPoint p);
  void Drop(TPoint p);
  void EndDrag();
  void ConfineCursor();
  void ReleaseCursor();

  bool FActive = true;
  TColor FColor = clRed;
  std::int32_t FLineWidth = 1;
  std::int32_t FMargin = 6;
  bool FAutoUpdate = true;
  bool FSound = true;
  bool FShowButton = false;
  std::int32_t FRuntimeHeight = -1;

  bool FDesigning = false;
  std::unique_ptr<TTimer> FTimer;
  std::unique_ptr<TDesignSurface> FSurface;
  std::unique_ptr<TBitmap> FButtonBitmap;
  std::uint64_t FMessageHook = 0;
  std::vector<std::string> FKindsInUse;
  std::vector<std::string> FHiddenKinds;
  std::string FLayoutText;

  // The designer button: which mouse button holds it, and whether it shows pressed.
  std::int32_t FButtonHeldBy = 0;
  bool FButtonPressed = false;
  bool FShowingForm = false;
  // A drag from a handle: its rubber-band line's ends and the target last offered.
  THandleRef FDragFrom;
  TPoint FDragOrigin;
  TPoint FDragEnd;
  TComponent* FDragTarget = nullptr;
  bool FCursorConfined = false;
  // Height mode and the y of its line.
  bool FHeightMode = false;
  std::int32_t FHeightY = -1;
};

// ---- The designer window -----------------------------------------------------------------

// Check boxes for Active, AutoUpdate and Sound, the link kinds in use (the
// selected ones are drawn; the list is enabled only while Active) with All
// and None, and a Height button that closes the window and asks for
// height mode. The window closes (mrCancel) when its designer goes.
class TKoDesignerForm : public TForm {
public:
  TKoDesignerForm(TComponent* owner, TKoDesigner* designer);

  // nullptr once the designer has gone.
  TKoDesigner* Designer() const { return FDesigner; }
  void Notification(TComponent* component, TOperation operation) override;

  TCheckBox* ActiveBox() const { return FActiveBox; }
  TCheckBox* AutoUpdateBox() const { return FAutoUpdateBox; }
  TCheckBox* SoundBox() const { return FSoundBox; }
  TListView* KindList() const { return FKindList; }
  TButton* AllButton() const { return FAllButton; }
  TButton* NoneButton() const { return FNoneButton; }
  TButton* HeightButton() const { return FHeightButton; }
  bool HeightRequested() const { return FHeightRequested; }

private:
  TCheckBox* AddCheckBox(const std::string& caption, std::int32_t top, bool checked);
  TButton* AddButton(const std::string& caption, std::int32_t left, std::int32_t top);
  void SelectAll(bool selected);
  void Apply();

  TComponentLink<TKoDesigner> FDesigner{this};
  TCheckBox* FActiveBox;
  TCheckBox* FAutoUpdateBox;
  TCheckBox* FSoundBox;
  TListView* FKindList;
  TButton* FAllButton;
  TButton* FNoneButton;
  TButton* FHeightButton;
  bool FHeightRequested = false;
};
