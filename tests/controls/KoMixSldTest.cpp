// Mixer sliders on the software mixer: the range taken from the control,
// the values written for positions, changes made by another handle, drags
// while the echoes of the slider's own writes arrive, keys, refused and
// removed controls, and layouts.
#include "controls/KoMixSld.h"

#include "platform/gui/ControlTestSupport.h"
#include "platform/mm/Mixer.h"
#include "platform/mm/MixerDevice.h"
#include "platform/mm/SoftwareMixerDevice.h"
#include "platform/rtl/Layout.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using controltest::MakeForm;

// The software mixer's volume control id, which RawVolume passes straight to the mixer API instead
// of going through the form's components.
constexpr TKoControlId kVolume = TSoftwareMixerDevice::kVolumeControlId;

// The volume as another program sets and sees it, through its own handle.
MMRESULT RawVolume(std::vector<std::int32_t>& values, bool write) {
  // Each call opens mixer device 0 on a fresh handle and closes it afterwards, so the read or
  // write comes from outside the slider, as another program's would. If the open fails,
  // MMSYSERR_ERROR is returned with values untouched. One 32-bit detail is passed per entry of
  // values, so the vector's size is the channel count.
  HMIXER other = nullptr;
  if (mixerOpen(&other, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return MMSYSERR_ERROR;
  MIXERCONTROLDETAILS details;
  details.cbStruct = sizeof(details);
  details.dwControlID = static_cast<DWORD>(kVolume);
  details.cChannels = static_cast<DWORD>(values.size());
  details.cbDetails = sizeof(std::int32_t);
  details.paDetails = values.data();
  const auto mixer = reinterpret_cast<HMIXEROBJ>(other);
  const MMRESULT result = write ? mixerSetControlDetails(mixer, &details, MIXER_OBJECTF_HMIXER)
                                : mixerGetControlDetails(mixer, &details, MIXER_OBJECTF_HMIXER);
  mixerClose(other);
  return result;
}

// The two entries start at -1 so that a read that fills nothing cannot pass for a real volume. The
// first entry is the left channel and the second the right, as the chLeft case below shows.
std::vector<std::int32_t> ReadVolume() {
  std::vector<std::int32_t> values(2, -1);
  EXPECT_EQ(RawVolume(values, false), MMSYSERR_NOERROR);
  return values;
}

// Takes the vector by value because RawVolume needs a buffer it can write into.
void WriteVolume(std::vector<std::int32_t> values) { EXPECT_EQ(RawVolume(values, true), MMSYSERR_NOERROR); }

// A slider whose control may be given another range.
class TSeamSlider : public TKoMixerSlider {
public:
  using TKoMixerSlider::TKoMixerSlider;
  // When empty, ControlRange falls back to the range the base class reads from the control. When
  // set, it replaces that range: {0, 65535, 0} names no steps and gives 32 positions.
  std::optional<TKoControlRange> Range;

protected:
  TKoControlRange ControlRange() override { return Range ? *Range : TKoMixerSlider::ControlRange(); }
};

// The master volume as the main window wires it, with a slider on it.
struct TMasterForm {
  // Members are built in declaration order, so the environment already selects the software mixer
  // when the device below is constructed. The override lasts as long as the form.
  testsupport::TEnvOverride Software{kMixerEnvVar, "software"};
  controltest::TFormPtr<> Form = MakeForm("object TForm\n  Width = 300\n  Height = 120\nend\n");
  TKoMixerDevice* Mixer = new TKoMixerDevice(Form.get());
  TKoAudioLine* Line = new TKoAudioLine(Form.get());
  TKoMixerControl* Volume = new TKoMixerControl(Form.get());
  TKoMixerControl* Mute = new TKoMixerControl(Form.get());
  TSeamSlider* Slider = new TSeamSlider(Form.get());

  // Full volume is written first, so every test starts from 65535 on both channels. The range
  // override is stored before SetControl, so whatever range the slider reads on taking the control
  // is already the override.
  explicit TMasterForm(std::optional<TKoControlRange> range = std::nullopt) {
    WriteVolume({65535, 65535});
    Mixer->SetName("Mixer");
    Line->SetName("Speakers");
    Volume->SetName("Volume");
    Mute->SetName("Mute");
    Slider->SetName("Slider");
    Line->SetMixer(Mixer);
    Line->SetComponentType(ctDstSpeakers);
    Volume->SetAudioLine(Line);
    Volume->SetControlType(ctVolume);
    Mute->SetAudioLine(Line);
    Mute->SetControlType(ctMute);
    Mixer->SetActive(true);
    Slider->SetParent(Form.get());
    Slider->SetBounds(10, 10, 200, 40);
    Slider->Range = range;
    Slider->SetControl(Volume);
    Form->Show();
  }
  // Restores full volume, so the next test's starting level does not depend on what this one
  // wrote.
  ~TMasterForm() { WriteVolume({65535, 65535}); }
};

// The count must equal the number of steps asked for, so the top position lands on the top value.
// For example, 65535 split into 32 steps gives a step of 2047.97 and a count of 32. A zero span
// still counts one position.
TEST(KoMixSldTest, StepCountKeepsTheTopValue) {
  struct TCase {
    std::int64_t span;
    std::int32_t steps, count;
  };
  for (const TCase& c : {TCase{100, 11, 11}, TCase{65535, 32, 32}, TCase{65535, 64, 64}, TCase{10, 3, 3},
                         TCase{1, 7, 7}, TCase{100, 21, 21}, TCase{1, 15, 15}})
    EXPECT_EQ(MixerStepCount(c.span, static_cast<long double>(c.span) / c.steps), c.count)
        << c.span << " in " << c.steps;
  EXPECT_EQ(MixerStepCount(0, 0), 1) << "an empty range still has a top";
}

// Position 16 times the step 65535/32 (about 2047.97) gives 32767.5, which rounds to 32768. The
// channel the slider is not on stays at 65535.
TEST(KoMixSldTest, PositionsWriteTheMixerOnEachChannel) {
  struct TCase {
    TKoChannel channel;
    std::vector<std::int32_t> written;
  };
  for (const TCase& c : {TCase{chBoth, {32768, 32768}}, TCase{chLeft, {32768, 65535}},
                         TCase{chRight, {65535, 32768}}}) {
    // A fresh form for each case, so each one starts from full volume.
    TMasterForm f(TKoControlRange{0, 65535, 0});
    TKoMixerSlider* s = f.Slider;
    s->SetChannel(c.channel);
    EXPECT_TRUE(s->TControl::Enabled());
    EXPECT_EQ(s->MinValue(), 0);
    EXPECT_EQ(s->MaxValue(), 32) << "no steps named: 32";
    EXPECT_EQ(s->Position(), 32) << "full volume";
    s->SetPosition(16);
    EXPECT_EQ(ReadVolume(), c.written) << "Round(16 x 2047.97) on channel " << int(c.channel);
    // Lets the change notice for the slider's own write come back before the thumb is checked.
    testsupport::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(s->Position(), 16) << "the echo of its own write leaves the thumb";
  }
}

TEST(KoMixSldTest, FollowsAnotherHandleAndKeepsADragInPlace) {
  TMasterForm f;
  TKoMixerSlider* s = f.Slider;
  // 16384 is 16 steps of 65535/64 (about 1023.98).
  ASSERT_EQ(s->MaxValue(), 64) << "the software volume's 64 steps";
  WriteVolume({16384, 8000});
  ASSERT_TRUE(testsupport::PumpUntil([&] { return s->Position() == 16; })) << s->Position();

  // A drag: each move writes, the notices of the writes arrive later.
  s->SetPosition(10);
  // Lets the echo of this write pass, so the drag that follows starts from a settled position.
  testsupport::PumpFor(std::chrono::milliseconds(30));
  const TRect thumb = s->ThumbRect();
  const QPoint grip((thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2);
  controltest::Press(s, grip);
  // Each move with the button held writes the mixer. The notices for those writes are still queued
  // when the drag ends.
  for (int dx : {10, 25, 40}) controltest::MoveTo(s, grip + QPoint(dx, 0), Qt::LeftButton);
  const std::int32_t dragged = s->Position();
  ASSERT_GT(dragged, 10);
  // The queued echoes of the earlier drag writes arrive during this pump. The thumb must stay
  // where the drag left it.
  testsupport::PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(s->Position(), dragged) << "no jump back while the echoes arrive";
  controltest::Release(s, grip + QPoint(40, 0));
  // The release writes the dragged position times the step, rounded with RoundEven, to both
  // channels.
  const auto expected = static_cast<std::int32_t>(RoundEven(dragged * s->Step()));
  EXPECT_EQ(ReadVolume(), (std::vector<std::int32_t>{expected, expected}));

  // The key is only delivered to the slider once it has focus.
  s->SetFocus();
  controltest::KeyStroke(s, Qt::Key_Right);
  EXPECT_EQ(s->Position(), dragged + 1);
  const auto keyed = static_cast<std::int32_t>(RoundEven((dragged + 1) * s->Step()));
  EXPECT_EQ(ReadVolume(), (std::vector<std::int32_t>{keyed, keyed})) << "keys set the mixer too";
}

TEST(KoMixSldTest, RefusedUnusableAndRemovedControls) {
  TMasterForm f;
  TKoMixerSlider* s = f.Slider;
  // A mute control is a switch, not a fader. SetControl must throw and keep the volume control it
  // already had.
  try {
    s->SetControl(f.Mute);
    ADD_FAILURE() << "a switch was taken";
  } catch (const EKoMixerControlsError& e) {
    EXPECT_EQ(e.Message(), "Invalid control class");
  }
  EXPECT_EQ(s->Control(), f.Volume);

  // Item 5 does not exist on this control, so the slider disables itself and shows a placeholder
  // range of 2 with position 1.
  s->SetItem(5);
  EXPECT_FALSE(s->TControl::Enabled()) << "a single-item control has no item 5";
  EXPECT_EQ(s->MaxValue(), 2);
  EXPECT_EQ(s->Position(), 1);
  s->SetItem(NoItem);
  EXPECT_TRUE(s->TControl::Enabled());
  // TControl::Enabled is the state actually in effect. The slider's own Enabled reports what
  // SetEnabled asked for. Both read false here.
  s->SetEnabled(false);
  EXPECT_FALSE(s->TControl::Enabled()) << "the user's wish";
  EXPECT_FALSE(s->Enabled());
  s->SetEnabled(true);

  s->SetControl(nullptr);
  EXPECT_EQ(s->Control(), nullptr);
  EXPECT_FALSE(s->TControl::Enabled());
  s->SetControl(f.Volume);
  // Deleting the control must unlink it from the slider. The SetPosition that follows must then
  // leave the mixer at full volume.
  delete f.Volume;
  f.Volume = nullptr;
  EXPECT_EQ(s->Control(), nullptr) << "a freed control is unlinked";
  EXPECT_FALSE(s->TControl::Enabled());
  s->SetPosition(0); // no write through a dangling control
  EXPECT_EQ(ReadVolume(), (std::vector<std::int32_t>{65535, 65535}));
}

TEST(KoMixSldTest, LayoutsWriteBackTheSameText) {
  std::string written;
  {
    TMasterForm f;
    f.Slider->SetChannel(chLeft);
    written = WriteComponentResource(f.Form.get());
  }
  // The seam class is no layout class: the text names the published one.
  const std::string seam = "TSeamSlider", plain = "TKoMixerSlider";
  ASSERT_NE(written.find(seam), std::string::npos) << written;
  // MakeForm can only create the published class, so the written text is edited to name it.
  written.replace(written.find(seam), seam.size(), plain);
  for (const char* key : {"Control = Volume", "Channel = chLeft"})
    EXPECT_NE(written.find(key), std::string::npos) << key << "\n" << written;
  // The first form's override ended with its scope, so the software mixer is selected again for
  // the reload.
  testsupport::TEnvOverride software{kMixerEnvVar, "software"};
  auto again = MakeForm(written);
  auto* s = dynamic_cast<TKoMixerSlider*>(again->FindComponent("Slider"));
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->Control(), nullptr);
  // Writing the reloaded form must give exactly the same text as the edited original.
  EXPECT_EQ(WriteComponentResource(again.get()), written);
}

// A slider on the volume and one on an item the control lacks, side by
// side; the picture is kept beside the tests.
TEST(KoMixSldTest, DemoPictureEnabledAndDisabled) {
  // Position 24 of 32 places the thumb three quarters of the way along the track's free length, to
  // within one pixel.
  TMasterForm f(TKoControlRange{0, 65535, 0});
  f.Slider->SetPosition(24);
  auto* off = new TKoMixerSlider(f.Form.get());
  off->SetParent(f.Form.get());
  off->SetBounds(10, 60, 200, 40);
  // Item 3 does not exist on the volume control, so this second slider comes up disabled.
  off->SetItem(3);
  off->SetControl(f.Volume);
  EXPECT_FALSE(off->TControl::Enabled());
  const QImage shot = controltest::Grab(f.Form.get());
  const TRect on = f.Slider->ThumbRect(), dis = off->ThumbRect();
  EXPECT_NEAR(on.Left, f.Slider->TrackRect().Left + (f.Slider->TrackRect().Width() - on.Width()) * 24 / 32, 1);
  // The x offset 10 and the y offsets 10 and 60 are the sliders' bounds, turning thumb coordinates
  // into form pixels.
  EXPECT_NE(controltest::PixelOf(shot, 10 + on.Left, 10 + (on.Top + on.Bottom) / 2),
            controltest::PixelOf(shot, 10 + dis.Left, 60 + (dis.Top + dis.Bottom) / 2))
      << "the disabled thumb's edge is drawn otherwise";
  // The picture is saved next to the test executable.
  const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("mixer-slider-demo.png");
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

} // namespace
