#pragma once
// A pop-up menu: items with a caption and a click handler, shown modal at
// a screen position. A control's PopupMenu opens by itself on a
// context-menu request while AutoPopup holds.
//
// In a layout the items are children of the menu:
//
//   object TrackMenu: TPopupMenu
//     object PlayItem: TMenuItem
//       Caption = '&Play'
//       OnClick = PlayItemClick
//     end
//   end

#include "platform/rtl/Component.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TPopupMenu;

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  // "&x" marks the access key; "-" alone is a separator.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value) { FCaption = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }

  // The menu the item belongs to, or nullptr.
  TPopupMenu* Menu() const { return FMenu; }
  // Runs OnClick, as a choice of the item does.
  virtual void Click();

  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* parent) override;

  TNotifyEvent OnClick;

private:
  friend class TPopupMenu;

  std::string FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  TPopupMenu* FMenu = nullptr;
};

class TPopupMenu : public TComponent {
public:
  // What a menu shown through the test seam chooses: the item to click, or
  // nullptr for none (the menu closed without a choice).
  using TPopupHook = std::function<TMenuItem*(TPopupMenu* menu, std::int32_t x, std::int32_t y)>;

  explicit TPopupMenu(TComponent* owner);
  // The items leave the menu; they belong to their owners.
  ~TPopupMenu() override;

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // Raises EListError for an index out of range.
  TMenuItem* Items(std::int32_t index) const;
  // Takes item over from any other menu; the item stays owned by its owner.
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);

  // Opens on a context-menu request over a control that names it.
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool value) { FAutoPopup = value; }
  // The control the menu was last opened for.
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* value);

  // Shows the menu with its top left at the screen position and returns
  // once it is closed, after the chosen item's OnClick. The mouse capture
  // is released first (its holder gets the cancel-mode notice).
  virtual void Popup(std::int32_t x, std::int32_t y);

  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  void Notification(TComponent* component, TOperation operation) override;

  // Before the menu shows.
  TNotifyEvent OnPopup;

private:
  std::vector<TMenuItem*> FItems;
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
};

// Replaces the modal menu for tests: every Popup asks the hook instead. An
// empty hook restores the menu.
void SetPopupMenuHook(TPopupMenu::TPopupHook hook);
