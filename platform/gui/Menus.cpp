/*
 * Implements pop-up menus and their items. A menu keeps non-owning pointers to its items, and each
 * item a back-pointer to its menu. Both sides clear these links on removal and destruction, so an
 * item lives in at most one menu. Popup releases the mouse, runs OnPopup, and then lets either a
 * process-wide hook or a modal QMenu choose an item, whose OnClick runs afterwards. Both classes
 * register their streamable properties at static initialisation.
 */
#include "platform/gui/Menus.h"

#include "platform/gui/Mouse.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QString>

#include <algorithm>
#include <memory>

namespace {

TPopupMenu::TPopupHook& PopupHook() {
  // Empty until SetPopupMenuHook sets it; while empty, Popup shows a real QMenu.
  static TPopupMenu::TPopupHook hook;
  return hook;
}

// The item chosen in a modal QMenu, or nullptr.
TMenuItem* ChooseFromQMenu(TPopupMenu& menu, std::int32_t x, std::int32_t y) {
  // The QMenu is rebuilt from the items at each call, so caption, enabled and visible changes show
  // at the next popup.
  QMenu qmenu;
  for (std::int32_t i = 0; i < menu.Count(); ++i) {
    TMenuItem* item = menu.Items(i);
    // A hidden item is left out, but the indices stored below still count it, so later items keep
    // their position in FItems.
    if (!item->Visible()) continue;
    if (item->Caption() == "-") {
      qmenu.addSeparator();
      continue;
    }
    QAction* action = qmenu.addAction(QString::fromStdString(item->Caption()));
    action->setEnabled(item->Enabled());
    // The action stores the item's index rather than a pointer; the index is checked against Count
    // again after the menu closes.
    action->setData(i);
  }
  // exec blocks in a modal loop and gives nullptr when the menu closes without a choice.
  const QAction* chosen = qmenu.exec(QPoint(x, y));
  if (chosen == nullptr) return nullptr;
  const std::int32_t index = chosen->data().toInt();
  return index < menu.Count() ? menu.Items(index) : nullptr;
}

} // namespace

void SetPopupMenuHook(TPopupMenu::TPopupHook hook) { PopupHook() = std::move(hook); }

// ---- TMenuItem ----------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  // Unlinks the item so the menu keeps no pointer to it.
  if (FMenu != nullptr) FMenu->Remove(this);
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

TComponent* TMenuItem::GetParentComponent() const { return FMenu; }

void TMenuItem::SetParentComponent(TComponent* parent) {
  // A parent that is not a TPopupMenu is ignored.
  if (auto* menu = dynamic_cast<TPopupMenu*>(parent)) menu->Add(this);
}

// ---- TPopupMenu ---------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}

TPopupMenu::~TPopupMenu() {
  // Items are unlinked, not deleted: their owners free them.
  for (TMenuItem* item : FItems) item->FMenu = nullptr;
  // Drops the free notification registered on the popup component.
  SetPopupComponent(nullptr);
}

TMenuItem* TPopupMenu::Items(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, index));
  return FItems[static_cast<std::size_t>(index)];
}

void TPopupMenu::Add(TMenuItem* item) {
  // Adding an item already in this menu, or nullptr, does nothing, so FItems holds no duplicates.
  if (item == nullptr || item->FMenu == this) return;
  // An item moves from its old menu rather than being listed in two.
  if (item->FMenu != nullptr) item->FMenu->Remove(item);
  FItems.push_back(item);
  item->FMenu = this;
}

void TPopupMenu::Remove(TMenuItem* item) {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  // Removing an item that is not listed does nothing.
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FMenu = nullptr;
}

// The link is cleared when the component goes.
void TPopupMenu::SetPopupComponent(TComponent* value) {
  // The free notification lets Notification clear FPopupComponent before the component is
  // destroyed; the old registration is removed first.
  if (FPopupComponent == value) return;
  if (FPopupComponent != nullptr) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = value;
  if (value != nullptr) value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::GetChildren(const TGetChildProc& proc, TComponent* root) {
  // Only items owned by root are reported; items owned elsewhere stay in the menu but are skipped
  // here.
  for (TMenuItem* item : FItems)
    if (item->Owner() == root) proc(item);
}

void TPopupMenu::Popup(std::int32_t x, std::int32_t y) {
  // Mouse release comes first, so the holder of the capture gets its cancel notice before the
  // modal loop starts.
  ReleaseMouse();
  // OnPopup runs before the items are read, so it can change them for this showing.
  if (OnPopup) OnPopup(this);
  TMenuItem* chosen = PopupHook() ? PopupHook()(this, x, y) : ChooseFromQMenu(*this, x, y);
  // A hook may return a disabled item; its click is skipped just like a disabled menu action.
  if (chosen != nullptr && chosen->Enabled()) chosen->Click();
}

// ---- Registration -------------------------------------------------------------------------

namespace {

const bool registered = [] {
  RegisterClassInfo<TMenuItem, TComponent>("TMenuItem")
      .String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption, "")
      .Bool("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled, true)
      .Bool("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible, true)
      .Event("OnClick", &TMenuItem::OnClick);
  RegisterClassInfo<TPopupMenu, TComponent>("TPopupMenu")
      .Bool("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup, true)
      .Event("OnPopup", &TPopupMenu::OnPopup);
  return true;
}();

} // namespace
