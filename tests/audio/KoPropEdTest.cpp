/*
 * Registers a test component whose DeviceID property is written through named integer constants
 * and whose Bevel is a persistent sub-object, then reads it from text layouts and writes it back.
 * The first test checks that named and numeric ids both read to the right value and are written in
 * the same spelling. The second checks that Bevel properties read as dotted names, that unchanged
 * ones are written too, and that the written text reads back and writes out identically.
 */
#include "audio/KoObj.h"
#include "audio/KoPropEd.h"

#include "platform/rtl/Layout.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// A device-like component with a DeviceID stored by name where it has one.
class TDeviceHolder : public TKoNonVisualComponent {
public:
  using TKoNonVisualComponent::TKoNonVisualComponent;
  TKoDeviceId DeviceID() const { return FDeviceID; }
  void SetDeviceID(TKoDeviceId value) { FDeviceID = value; }
  // Returns the member's address so the Persistent registration can reach the sub-object's own
  // properties, which appear in layouts as "Bevel.Name".
  TKoBevel* Bevel() { return &FBevel; }

private:
  TKoDeviceId FDeviceID = 0;
  TKoBevel FBevel;
};

// The immediately invoked lambda runs the registration during static initialisation, before any
// test asks ReadComponent for "TDeviceHolder" by name; the bool only forces that call.
const bool registered = [] {
  RegisterClassInfo<TDeviceHolder, TKoNonVisualComponent>("TDeviceHolder")
      .IntConsts("DeviceID", KoDeviceIdTypeName, &TDeviceHolder::DeviceID, &TDeviceHolder::SetDeviceID, 0)
      .Persistent("Bevel", &TDeviceHolder::Bevel);
  return true;
}();

} // namespace

TEST(KoPropEd, DeviceIdsTravelByNameInLayouts) {
  struct Case {
    const char* value;
    TKoDeviceId expected;
    const char* written;
  } cases[] = {{"MapperId", -1, "DeviceID = MapperId"},
               {"InvalidId", -2, "DeviceID = InvalidId"},
               {"3", 3, "DeviceID = 3"},
               {"-7", -7, "DeviceID = -7"}};
  for (const auto& c : cases) {
    // The value goes into the layout unquoted, so named constants and signed numbers both pass
    // through the same property parser.
    const std::string layout = std::string("object Holder: TDeviceHolder\n  DeviceID = ") + c.value + "\nend\n";
    std::unique_ptr<TComponent> holder(ReadComponent(layout, nullptr));
    auto* device = dynamic_cast<TDeviceHolder*>(holder.get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DeviceID(), c.expected) << c.value;
    // The written text must spell the value as the layout did: "MapperId" stays a name, while 3
    // has no name and is written as digits.
    EXPECT_NE(WriteComponentResource(device).find(c.written), std::string::npos) << c.value;
  }
}

TEST(KoPropEd, BevelPropertiesRoundTripAsSubObject) {
  const char* layout =
      "object Holder: TDeviceHolder\n"
      "  Bevel.BevelOuter = bvRaised\n"
      "  Bevel.BorderStyle = bsSingle\n"
      "  Bevel.BorderColor = clRed\n"
      "  Bevel.InnerShadowColor = 255\n"
      "end\n";
  std::unique_ptr<TComponent> holder(ReadComponent(layout, nullptr));
  auto* device = dynamic_cast<TDeviceHolder*>(holder.get());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Bevel()->BevelOuter(), bvRaised);
  EXPECT_EQ(device->Bevel()->BorderStyle(), bsSingle);
  EXPECT_EQ(device->Bevel()->BorderColor(), clRed);
  const std::string written = WriteComponentResource(device);
  // Bevel values have no stored default, so even unchanged ones are written.
  EXPECT_NE(written.find("Bevel.BevelInnerWidth = 1"), std::string::npos) << written;
  EXPECT_NE(written.find("Bevel.OuterLightColor = clBtnHighlight"), std::string::npos) << written;
  // Reading the written text and writing it again must give the same text, so the output is stable
  // under a second round trip.
  std::unique_ptr<TComponent> again(ReadComponent(written, nullptr));
  auto* copy = dynamic_cast<TDeviceHolder*>(again.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(WriteComponentResource(copy), written);
}
