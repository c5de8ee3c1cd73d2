#pragma once
// A list of bitmaps stored with its form (the binary property "ListItems",
// plain or compressed, see KoBmpLstCodec), and the base of the controls
// that draw one bitmap of such a list and repaint when it changes.

#include "audio/KoObj.h"
#include "audio/KoObsrv.h"
#include "controls/KoObjVis.h"
#include "platform/gui/Bitmap.h"
#include "platform/rtl/ComponentLink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Lets the owner choose the cell of a control's strip; setting Index to -1
// keeps the control's own choice. IsDown: the control is being pressed.
using TKoGetGylphIndex = std::function<void(TObject* Sender, bool IsDown, std::int32_t& Index)>;

// "No colour fixed" for the transparent colour of the list controls.
inline constexpr TColor clKoNoColor = 0x20000000;

class TKoBitmapList : public TKoNonVisualComponent {
public:
  explicit TKoBitmapList(TComponent* owner);
  ~TKoBitmapList() override;

  std::int32_t Count() const { return static_cast<std::int32_t>(FBitmaps.size()); }
  // Entry index; EListError outside the list.
  TBitmap* Get(std::int32_t index);
  // Replaces entry index by a copy of bitmap (the caller keeps its own); the
  // old entry is freed.
  void Put(std::int32_t index, TBitmap* bitmap);
  // Adds a copy; answers its index.
  std::int32_t Add(TBitmap* bitmap);
  void Insert(std::int32_t index, TBitmap* bitmap);
  void Delete(std::int32_t index);
  void Clear();
  void AddList(TKoBitmapList* source);
  // One OnChanging before and one OnChange after a batch.
  void BeginUpdate();
  void EndUpdate();
  // From another list (itself: nothing), nullptr clears.
  void Assign(TPersistent* source) override;

  bool Compressed() const { return FCompressed; }
  void SetCompressed(bool value) { FCompressed = value; }

  void AddObserver(TKoObserver* observer);
  void RemoveObserver(TKoObserver* observer);

  // Raises EStreamError "Invalid BitmapList stream" for damaged data; the
  // list is then empty.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  void DefineProperties(TFiler& filer) override;
  virtual void Changed();
  virtual void Changing();
  void SetUpdating(bool updating);

private:
  std::unique_ptr<TBitmap> MakeCopy(TBitmap* bitmap);

  std::vector<std::unique_ptr<TBitmap>> FBitmaps;
  std::int32_t FUpdateCount = 0;
  std::unique_ptr<TKoObservable> FObservable;
  bool FCompressed = false;
};

class TKoCustomBitmapListControl : public TKoGraphicControl {
public:
  explicit TKoCustomBitmapListControl(TComponent* owner);
  ~TKoCustomBitmapListControl() override;

  std::int32_t Tag2() const { return FTag2; }
  void SetTag2(std::int32_t value) { FTag2 = value; }
  std::int32_t BitmapIndex() const { return FBitmapIndex; }
  // Below -1 stores -1.
  void SetBitmapIndex(std::int32_t value);
  TKoBitmapList* BitmapList() const { return FBitmapList; }
  void SetBitmapList(TKoBitmapList* value);
  // clKoNoColor: none fixed (tmAuto).
  TColor TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor value);
  TTransparentMode TransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode value);

  bool HasBitmap() const;
  TBitmap* GetBitmap() const;
  // The fixed colour as RGB, else the automatic one.
  TColor GetTransparentColor() const;
  virtual TColor GetAutoTransparentColor() const;
  std::vector<TColor> GetPalette() const;

  void Notification(TComponent* component, TOperation operation) override;
  void WndProc(TMessage& message) override;

protected:
  virtual void BitmapChanged();

private:
  void LinkList(TKoBitmapList* value);

  std::int32_t FTag2 = 0;
  std::int32_t FBitmapIndex = -1;
  TComponentLink<TKoBitmapList> FBitmapList{this};
  std::unique_ptr<TKoObserver> FObserver;
  TColor FTransparentColor = clKoNoColor;
  TTransparentMode FTransparentMode = tmAuto;
};
