#pragma once
// A non-visual component that sees every message of the form that owns it
// before the form does. Several may hook one form: they form a chain, the
// newest first, and any of them can leave it without breaking the others.
// Descendants override WndProc and call DefaultWndProc for what they let
// pass; a message they do not pass on never reaches the form.

#include "audio/KoObj.h"
#include "platform/gui/FormMessages.h"

#include <cstdint>

class TCustomForm;

class TKoWndProcComponent : public TKoNonVisualComponent {
public:
  // Raises Exception "Owner must be a Form" for any owner but a form.
  explicit TKoWndProcComponent(TComponent* owner);
  ~TKoWndProcComponent() override;

  // Installs the component in front of the form's window procedure; does
  // nothing while hooked.
  virtual void Hook();
  // Takes the component out of the chain; does nothing while not hooked.
  virtual void Unhook();

  bool Hooked() const { return FHooked; }
  // The form's window handle while hooked, else 0.
  HWND Handle() const { return FHandle; }
  TCustomForm* OwnerForm() const { return FOwnerForm; }

protected:
  // Passes every message on; descendants consume by not calling this.
  virtual void WndProc(TMessage& message);
  // Hands a message to the procedure hooked before this one (or the form's
  // own); 0 while not hooked.
  virtual LRESULT DefaultWndProc(std::uint32_t msg, WPARAM wParam, LPARAM lParam);

private:
  // The procedure this component replaced, and the one it installed.
  WNDPROC FPrevWndProc;
  WNDPROC FNewWndProc;
  HWND FHandle = 0;
  TCustomForm* FOwnerForm = nullptr;
  bool FHooked = false;
};
