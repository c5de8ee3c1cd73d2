/*
 * Tests the DSP component chain: linking members through published Input and Output ports, passing
 * the wave format down, the effective buffer size, and the open and start state. It also covers
 * how sound components walk their section of the chain, how buffers are pulled up and pushed down,
 * buffer block layout, and the threading helpers with the global component and thread lists.
 * TRecording wraps a plain member or a sound component and logs each lifecycle call, so tests
 * compare call orders as lists of strings. SectionChain builds a fixed five-member chain for the
 * walk tests.
 */
#include "audio/KoDSPObj.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// A chain member that writes each operation it receives into a log. Sound
// components also note when their own operation ends, which shows that a
// section walk runs their own part last.
template <class Base>
class TRecording : public Base {
public:
  explicit TRecording(TComponent* owner, std::string label = "", TLog* log = nullptr)
      : Base(owner), Label(std::move(label)), Log(log) {}

  // The size is read before the inherited open runs, so the log shows the size the member had when
  // the call reached it, such as one handed down by a sound component's walk.
  void Opened() override {
    Run("Opened@" + std::to_string(this->BufferSize()), [this] { Base::Opened(); });
  }
  void Closed() override { Run("Closed", [this] { Base::Closed(); }); }
  void Started() override { Run("Started", [this] { Base::Started(); }); }
  void Paused() override { Run("Paused", [this] { Base::Paused(); }); }
  void Restarted() override { Run("Restarted", [this] { Base::Restarted(); }); }
  void Stopped() override { Run("Stopped", [this] { Base::Stopped(); }); }
  void Reset() override { Run("Reset", [this] { Base::Reset(); }); }

  std::string Label;
  TLog* Log;

private:
  // Takes the inherited call as a callable so that every override shares the same order: note,
  // call, then the note of completion.
  template <class F>
  void Run(const std::string& operation, F inherited) {
    Note(operation);
    inherited();
    if constexpr (std::is_base_of_v<TKoCustomSoundComponent, Base>) Note(operation + " done");
  }
  void Note(const std::string& operation) {
    // With no log given, the member records nothing.
    if (Log) Log->push_back(Label + "." + operation);
  }
};

using TMember = TRecording<TKoDSPComponent>;
using TSound = TRecording<TKoCustomSoundComponent>;

// Runs during static initialization, before any test, and registers both test classes under their
// parents. The member publishes Input, Output and BufferSize, while the sound publishes only the
// two ports. Each Publish call passes its result to the next, so the calls chain on one
// registration.
const bool registered = [] {
  auto member = RegisterClassInfo<TMember, TKoDSPComponent>("TDSPTestMember");
  TKoDSPComponent::PublishBufferSize(TKoDSPComponent::PublishOutput(TKoDSPComponent::PublishInput(member)));
  auto sound = RegisterClassInfo<TSound, TKoCustomSoundComponent>("TDSPTestSound");
  TKoDSPComponent::PublishOutput(TKoDSPComponent::PublishInput(sound));
  return true;
}();

// Builds a stereo 16-bit header at 44100 samples per second with the given block align. The byte
// rate follows from it, for example 44100 × 4 = 176400 for an align of 4.
WAVEFORMATEX PcmFormat(WORD blockAlign) {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.nBlockAlign = blockAlign;
  f.nAvgBytesPerSec = 44100u * blockAlign;
  f.wBitsPerSample = 16;
  return f;
}

bool SameFormat(const WAVEFORMATEX* a, const WAVEFORMATEX* b) {
  // Compares only the fixed header bytes, and gives false when either side is null.
  return a && b && std::memcmp(a, b, sizeof(WAVEFORMATEX)) == 0;
}

bool Listed(const TKoDSPComponent* c) {
  // Takes a copy of the global list, then searches that copy.
  const auto list = DSPComponentList();
  return std::find(list.begin(), list.end(), c) != list.end();
}

// The qualified calls bypass virtual dispatch, so TRecording logs nothing for them and a test sees
// only the calls made by the step it checks.
void StartAll(std::initializer_list<TKoDSPComponent*> members) {
  for (TKoDSPComponent* m : members) {
    m->TKoDSPComponent::Opened();
    m->TKoDSPComponent::Started();
  }
}

} // namespace

TEST(TKoDSPComponent, ClassesAreRegisteredUnderTheirParents) {
  EXPECT_TRUE(FindClass("TKoCustomSoundComponent").InheritsFrom("TKoDSPComponent"));
  EXPECT_TRUE(FindClass("TKoDSPComponent").InheritsFrom("TKoCustomDSPComponent"));
  EXPECT_TRUE(FindClass("TKoCustomDSPComponent").InheritsFrom("TKoNonVisualComponent"));
  // The base publishes no ports; descendants choose theirs.
  TKoDSPComponent plain(nullptr);
  EXPECT_EQ(GetPropInfo(plain, "Input"), nullptr);
  // BufferSize defaults to 2048, and the published property records the same default.
  EXPECT_EQ(plain.BufferSize(), 2048);
  TMember member(nullptr);
  const TPropInfo* size = GetPropInfo(member, "BufferSize");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->OrdDefault, 2048);
  ASSERT_NE(GetPropInfo(member, "Output"), nullptr);
  EXPECT_EQ(GetPropInfo(member, "Output")->Kind, pkComponent);
}

TEST(TKoDSPComponent, LinkingSetsBothSidesAndSendsTheFormatDown) {
  TMember a(nullptr), b(nullptr), c(nullptr);
  const WAVEFORMATEX format = PcmFormat(4);
  a.SetPWaveFormat(&format);
  // One SetOutput sets both ends, and each side stores the name of the port it was linked to on
  // the other side.
  a.SetOutput(&b);
  EXPECT_EQ(a.Output(), &b);
  EXPECT_EQ(b.Input(), &a);
  EXPECT_EQ(a.OutputPortName(), "Input");
  EXPECT_EQ(b.InputPortName(), "Output");
  // Each member keeps a copy of its own.
  EXPECT_TRUE(SameFormat(b.PWaveFormat(), &format));
  EXPECT_NE(b.PWaveFormat(), a.PWaveFormat());

  // Linking from the lower side works the same way and hands the format further down.
  c.SetInput(&b);
  EXPECT_EQ(b.Output(), &c);
  EXPECT_TRUE(SameFormat(c.PWaveFormat(), &format));

  // A change at the top reaches the end of the chain.
  const WAVEFORMATEX mono = PcmFormat(2);
  a.SetPWaveFormat(&mono);
  EXPECT_TRUE(SameFormat(c.PWaveFormat(), &mono));
  a.SetPWaveFormat(nullptr);
  EXPECT_EQ(c.PWaveFormat(), nullptr);

  // Unlinking takes the format from the lower side.
  a.SetPWaveFormat(&format);
  b.SetInput(nullptr);
  EXPECT_EQ(a.Output(), nullptr);
  EXPECT_EQ(b.PWaveFormat(), nullptr);
  EXPECT_EQ(c.PWaveFormat(), nullptr);
  // The upper side keeps its own format.
  EXPECT_TRUE(SameFormat(a.PWaveFormat(), &format));
}

TEST(TKoDSPComponent, FormatCopyKeepsTheExtraBytes) {
  struct {
    WAVEFORMATEX Header;
    std::uint8_t Extra[4];
  } source{};
  source.Header = PcmFormat(4);
  // Uses a tag other than PCM, with four extra bytes announced in cbSize, so the copy must take
  // cbSize bytes beyond the header.
  source.Header.wFormatTag = 0x55;
  source.Header.cbSize = 4;
  std::memcpy(source.Extra, "\x01\x02\x03\x04", 4);
  TMember a(nullptr);
  a.SetPWaveFormat(&source.Header);
  ASSERT_NE(a.PWaveFormat(), nullptr);
  // Compares the header and the extra bytes together, since the struct lays them out one after the
  // other.
  EXPECT_EQ(std::memcmp(a.PWaveFormat(), &source, sizeof(WAVEFORMATEX) + 4), 0);
}

TEST(TKoDSPComponent, NewLinkDropsTheStaleOneOfTheOtherSide) {
  // C.Input := B while B.Output is D: D loses its Input.
  {
    TMember b(nullptr), c(nullptr), d(nullptr);
    // D starts as B's output; C.SetInput(&b) then takes that place.
    b.SetOutput(&d);
    c.SetInput(&b);
    EXPECT_EQ(d.Input(), nullptr);
    // The port name is cleared along with the link.
    EXPECT_EQ(d.InputPortName(), "");
    EXPECT_EQ(b.Output(), &c);
    EXPECT_EQ(c.Input(), &b);
  }
  // The mirror: B.Output := C while C.Input is E: E loses its Output.
  {
    TMember b(nullptr), c(nullptr), e(nullptr);
    e.SetOutput(&c);
    b.SetOutput(&c);
    EXPECT_EQ(e.Output(), nullptr);
    EXPECT_EQ(c.Input(), &b);
    EXPECT_EQ(b.Output(), &c);
  }
}

TEST(TKoDSPComponent, ConnectionNoticeDropsOnlyALinkThePeerConfirms) {
  struct Case {
    const char* Name;
    bool NoticeFromB; // else from an unrelated member
    bool IsOutputPort;
    const char* Port;
    bool RepointB; // B's Output no longer names D
    bool Dropped;
  };
  // Only the first two cases drop D's Input. The notice must come from B itself and be about an
  // output port whose name matches D's stored one, ignoring case, and B's Output must still name
  // D.
  const Case cases[] = {
      {"the peer's port now points elsewhere", true, true, "Output", false, true},
      {"port names compare without case", true, true, "OUTPUT", false, true},
      {"another port of the peer", true, true, "Input", false, false},
      {"the other side", true, false, "Output", false, false},
      {"another component", false, true, "Output", false, false},
      {"the peer no longer points back", true, true, "Output", true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TMember b(nullptr), d(nullptr), other(nullptr);
    b.SetOutput(&d);
    // AttachOutput changes B's side only; D still names B as its Input afterwards.
    if (k.RepointB) b.AttachOutput(&other, "Input");
    d.ConnectionNotice(k.NoticeFromB ? &b : &other, k.IsOutputPort, k.Port);
    EXPECT_EQ(d.Input(), k.Dropped ? nullptr : &b);
  }
}

TEST(TKoDSPComponent, RefusedLinksChangeNothing) {
  TMember a(nullptr), b(nullptr), c(nullptr);
  a.SetOutput(&b);
  b.SetOutput(&c);
  TKoDSPComponent portless(nullptr);
  // Everything is opened and started first, so the test can also show that refused links stop
  // nothing.
  StartAll({&a, &b, &c});

  // Self links, cycles, linking a member above its own upstream, and linking to a component with
  // no published ports are all refused.
  a.SetOutput(&a);
  a.SetInput(&a);
  c.SetOutput(&a); // a cycle
  a.SetInput(&c);  // a cycle
  a.SetInput(&b);  // b is below a
  b.SetOutput(&portless);
  b.SetInput(&portless);
  EXPECT_EQ(a.Input(), nullptr);
  EXPECT_EQ(a.Output(), &b);
  EXPECT_EQ(b.Output(), &c);
  EXPECT_EQ(c.Output(), nullptr);
  EXPECT_EQ(portless.Input(), nullptr);
  EXPECT_EQ(portless.Output(), nullptr);
  for (TKoDSPComponent* m : {&a, &b, &c}) EXPECT_TRUE(m->IsStarted());
  // A null peer is reported as not connectable.
  EXPECT_FALSE(a.CanConnectInput(nullptr));

  // The link flags stand in for the missing ports.
  portless.SetAllowInputLink(true);
  c.SetOutput(&portless);
  EXPECT_EQ(portless.Input(), &c);
  TKoDSPComponent upstream(nullptr);
  upstream.SetAllowOutputLink(true);
  a.SetInput(&upstream);
  EXPECT_EQ(upstream.Output(), &a);
}

TEST(TKoDSPComponent, EffectiveBufferSizeIsWholeBlocks) {
  struct Case {
    std::int32_t BufferSize;
    int BlockAlign; // -1: no format
    std::int32_t Effective;
  };
  // Opening rounds BufferSize down to whole blocks of nBlockAlign, but never below one block: 1001
  // with 4 gives 1000, 2 with 4 gives 4, and 5 with 6 gives 6. An align of 0, or no format at all,
  // leaves the size alone.
  const Case cases[] = {
      {1000, 4, 1000}, {2, 4, 4}, {1001, 4, 1000}, {1000, 0, 1000}, {3, 0, 3}, {1000, -1, 1000}, {5, 6, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.BufferSize) + " with block " + std::to_string(k.BlockAlign));
    TKoDSPComponent m(nullptr);
    m.SetBufferSize(k.BufferSize);
    // std::max keeps -1 from wrapping into a large WORD; that case sets no format anyway.
    const WAVEFORMATEX format = PcmFormat(static_cast<WORD>(std::max(k.BlockAlign, 0)));
    if (k.BlockAlign >= 0) m.SetPWaveFormat(&format);
    m.Opened();
    EXPECT_TRUE(m.IsOpened());
    EXPECT_EQ(m.BufferSize(), k.Effective);
    m.Closed();
    // Closing restores the size that was asked for.
    EXPECT_EQ(m.BufferSize(), k.BufferSize);
  }
}

TEST(TKoDSPComponent, StartOnlyWhenOpenedAndChangesStopFirst) {
  TKoDSPComponent closed(nullptr);
  // A component that is not opened ignores Started.
  closed.Started();
  EXPECT_FALSE(closed.IsStarted());

  const WAVEFORMATEX format = PcmFormat(4);
  struct Case {
    const char* Name;
    void (*Change)(TKoDSPComponent& m, TKoDSPComponent& peer, const WAVEFORMATEX& format);
  };
  const Case cases[] = {
      {"input", [](TKoDSPComponent& m, TKoDSPComponent& p, const WAVEFORMATEX&) { m.SetInput(&p); }},
      {"output", [](TKoDSPComponent& m, TKoDSPComponent& p, const WAVEFORMATEX&) { m.SetOutput(&p); }},
      {"format", [](TKoDSPComponent& m, TKoDSPComponent&, const WAVEFORMATEX& f) { m.SetPWaveFormat(&f); }},
      {"buffer size",
       [](TKoDSPComponent& m, TKoDSPComponent&, const WAVEFORMATEX&) { m.SetBufferSize(4096); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TLog log;
    TMember m(nullptr, "M", &log);
    TMember peer(nullptr);
    StartAll({&m});
    // Each change on a started member stops it first through the virtual Stopped. That is the only
    // call logged, because StartAll bypassed the log.
    k.Change(m, peer, format);
    EXPECT_FALSE(m.IsStarted());
    EXPECT_EQ(log, TLog{"M.Stopped"});
  }
}

TEST(TKoDSPComponent, DestroyingAMiddleMemberUnlinksBothNeighbours) {
  TMember a(nullptr), c(nullptr);
  auto b = std::make_unique<TMember>(nullptr);
  const WAVEFORMATEX format = PcmFormat(4);
  a.SetPWaveFormat(&format);
  a.SetOutput(b.get());
  b->SetOutput(&c);
  ASSERT_TRUE(SameFormat(c.PWaveFormat(), &format));
  const TKoDSPComponent* gone = b.get();
  // Freeing the middle member unlinks both sides: C loses the format it had from above, and B
  // leaves the global list.
  b.reset();
  EXPECT_EQ(a.Output(), nullptr);
  EXPECT_EQ(c.Input(), nullptr);
  EXPECT_EQ(c.PWaveFormat(), nullptr);
  EXPECT_FALSE(Listed(gone));
}

TEST(TKoDSPComponent, PeerLinkedWithoutAPortIsDroppedWhenItDies) {
  // Such a peer cannot confirm the link through a property, so its end
  // reaches the neighbours only as a removal notice; they must not call it.
  TLog log;
  TSound sound(nullptr, "S", &log);
  TMember below(nullptr, "B", &log);
  sound.SetOutput(&below);
  auto above = std::make_unique<TKoDSPComponent>(nullptr);
  above->SetAllowOutputLink(true);
  sound.SetInput(above.get());
  auto after = std::make_unique<TKoDSPComponent>(nullptr);
  after->SetAllowInputLink(true);
  below.SetOutput(after.get());
  ASSERT_EQ(sound.Input(), above.get());
  ASSERT_EQ(below.Output(), after.get());

  // Both flag-linked peers are freed while still linked, one above the pair and one below it.
  above.reset();
  after.reset();
  EXPECT_EQ(sound.Input(), nullptr);
  EXPECT_EQ(below.Output(), nullptr);
}

TEST(TKoDSPComponent, OneSidedLinkToADyingPeerIsDropped) {
  // A peer without the port cannot confirm a link, so unlinking from its
  // side leaves the neighbour pointing at it; its end must still clear that.
  const WAVEFORMATEX format = PcmFormat(4);
  {
    TMember upper(nullptr);
    auto peer = std::make_unique<TKoDSPComponent>(nullptr);
    peer->SetAllowInputLink(true);
    upper.SetOutput(peer.get());
    // The peer drops its own side, but upper still points at it, as the next check shows.
    peer->SetInput(nullptr);
    ASSERT_EQ(upper.Output(), peer.get());
    peer.reset();
    EXPECT_EQ(upper.Output(), nullptr);
  }
  {
    TMember lower(nullptr);
    auto peer = std::make_unique<TKoDSPComponent>(nullptr);
    peer->SetAllowOutputLink(true);
    lower.SetInput(peer.get());
    peer->SetOutput(nullptr);
    lower.SetPWaveFormat(&format);
    ASSERT_EQ(lower.Input(), peer.get());
    // Losing the input clears the format too, even one set on lower itself.
    peer.reset();
    EXPECT_EQ(lower.Input(), nullptr);
    EXPECT_EQ(lower.PWaveFormat(), nullptr);
  }
}

TEST(TKoDSPComponent, RemovalFromTheOwnerUnlinks) {
  TComponent owner(nullptr), other(nullptr);
  auto* a = new TMember(&owner);
  auto* b = new TMember(&owner);
  a->SetOutput(b);
  // Inserting b into another owner takes it out of the first one, and that removal alone unlinks
  // the pair.
  other.InsertComponent(b);
  EXPECT_EQ(a->Output(), nullptr);
  EXPECT_EQ(b->Input(), nullptr);
}

TEST(TKoDSPComponent, OwnerFreesALinkedChain) {
  auto owner = std::make_unique<TComponent>(nullptr);
  TMember outside(nullptr);
  auto* a = new TMember(owner.get());
  auto* b = new TMember(owner.get());
  a->SetOutput(b);
  b->SetOutput(&outside);
  // The owner frees a and b, and b's end clears the link held by the member outside the owner.
  owner.reset();
  EXPECT_EQ(outside.Input(), nullptr);
  EXPECT_FALSE(Listed(a));
  EXPECT_FALSE(Listed(b));
}

TEST(TKoDSPComponent, BuffersArePulledUpAndPushedDown) {
  TMember source(nullptr), middle(nullptr), sink(nullptr);
  source.SetOutput(&middle);
  middle.SetOutput(&sink);
  TLog events;
  for (TMember* m : {&source, &middle, &sink}) {
    m->Label = m == &source ? "source" : m == &middle ? "middle" : "sink";
    // Every member logs its own BufferReady under its label.
    m->OnBufferReady = [&events](TObject* sender, WAVEHDR*) {
      events.push_back(static_cast<TMember*>(sender)->Label + ".ready");
    };
  }
  // Only the source fills data: it writes the whole buffer, marks it as recorded and reports that
  // no more data follows.
  source.OnBufferLoad = [&events](TObject*, WAVEHDR* hdr, bool& more) {
    events.push_back("source.load");
    std::memset(hdr->lpData, 0x5A, hdr->dwBufferLength);
    hdr->dwBytesRecorded = hdr->dwBufferLength;
    more = false;
  };
  middle.OnBufferLoad = [&events](TObject*, WAVEHDR*, bool&) { events.push_back("middle.load"); };

  TKoBufferBlock* block = AllocBufferBlock(64);
  block->Header.dwBufferLength = 64;
  bool more = true;
  // The sink has no load handler, so the request travels up the chain. Middle's handler runs
  // before the source's, and the source's data and its more flag reach the caller.
  sink.BufferLoad(&block->Header, more);
  EXPECT_FALSE(more);
  EXPECT_EQ(block->Header.dwBytesRecorded, 64u);
  EXPECT_EQ(static_cast<unsigned char>(block->Header.lpData[63]), 0x5Au);
  // Readiness is pushed from the source down to the sink, and each member's handler runs in chain
  // order.
  source.BufferReady(&block->Header);
  EXPECT_EQ(events, (TLog{"middle.load", "source.load", "source.ready", "middle.ready", "sink.ready"}));
  FreeBufferBlock(block);
  // FreeBufferBlock sets the pointer it was given to null.
  EXPECT_EQ(block, nullptr);
}

TEST(TKoBufferBlock, AllocationLaysOutHeaderFieldsAndData) {
  TKoBufferBlock* block = AllocBufferBlock(100);
  ASSERT_NE(block, nullptr);
  // The data area starts KoBufferHeaderSize bytes after the start of the block and is aligned to
  // 16 bytes.
  EXPECT_EQ(block->Header.lpData, reinterpret_cast<char*>(block) + KoBufferHeaderSize);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block->Header.lpData) % 16, 0u);
  EXPECT_EQ(block->Header.dwFlags, 0u);
  EXPECT_EQ(block->NextHeader, nullptr);
  EXPECT_EQ(block->Looping, 0);
  EXPECT_EQ(block->LoopMarker, 0);
  EXPECT_TRUE(std::all_of(block->Header.lpData, block->Header.lpData + 100, [](char b) { return b == 0; }));
  // BufferBlockOf maps a header back to its block.
  EXPECT_EQ(BufferBlockOf(&block->Header), block);
  block->Header.lpData[99] = 1; // the whole data area is ours
  FreeBufferBlock(block);
  // The first call set block to null, so this one receives a null pointer.
  FreeBufferBlock(block); // nil is ignored

  // A zero-size block is still allocated, but a negative size throws ERangeError.
  TKoBufferBlock* empty = AllocBufferBlock(0);
  EXPECT_NE(empty, nullptr);
  FreeBufferBlock(empty);
  EXPECT_THROW(AllocBufferBlock(-1), ERangeError);
}

// ---- Section walks ----------------------------------------------------------------

namespace {

// top -> A -> S1 -> B -> S2, logging into one log.
struct SectionChain {
  TLog Log;
  TMember Top{nullptr, "Top", &Log};
  TMember A{nullptr, "A", &Log};
  TSound S1{nullptr, "S1", &Log};
  TMember B{nullptr, "B", &Log};
  TSound S2{nullptr, "S2", &Log};

  // Links the chain from top to bottom, then clears the log so each test sees only its own calls.
  SectionChain() {
    Top.SetOutput(&A);
    A.SetOutput(&S1);
    S1.SetOutput(&B);
    B.SetOutput(&S2);
    Log.clear();
  }
  std::vector<TKoDSPComponent*> Members() { return {&Top, &A, &S1, &B, &S2}; }
};

} // namespace

TEST(TKoCustomSoundComponent, SectionWalksReachTheirMembersInOrder) {
  using Op = void (TKoDSPComponent::*)();
  struct Case {
    const char* Name;
    Op Operation;
    bool LowerSoundFirst;
  };
  // An operation on S1 reaches every member of the chain, and S1's own part finishes last. For
  // Closed and Stopped, the lower sound S2 runs before the plain members Top, A and B; for the
  // other operations they run first. Started, for example, logs S1, Top, A, B, S2, S2 done, then
  // S1 done.
  const Case cases[] = {
      {"Closed", &TKoDSPComponent::Closed, true},       {"Stopped", &TKoDSPComponent::Stopped, true},
      {"Started", &TKoDSPComponent::Started, false},    {"Paused", &TKoDSPComponent::Paused, false},
      {"Restarted", &TKoDSPComponent::Restarted, false}, {"Reset", &TKoDSPComponent::Reset, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    SectionChain chain;
    const std::string op = k.Name;
    (chain.S1.*k.Operation)();
    const TLog lower{"S2." + op, "S2." + op + " done"};
    const TLog upper{"Top." + op, "A." + op, "B." + op};
    TLog expected{"S1." + op};
    if (k.LowerSoundFirst) {
      expected.insert(expected.end(), lower.begin(), lower.end());
      expected.insert(expected.end(), upper.begin(), upper.end());
    } else {
      expected.insert(expected.end(), upper.begin(), upper.end());
      expected.insert(expected.end(), lower.begin(), lower.end());
    }
    expected.push_back("S1." + op + " done");
    EXPECT_EQ(chain.Log, expected);
  }
}

TEST(TKoCustomSoundComponent, OpeningSharesTheBufferSizeAndNotesTheUpstreamSound) {
  SectionChain chain;
  chain.S1.SetBufferSize(1000);
  chain.S1.Opened();
  // S1's size of 1000 reaches every member before its own open runs, since each logs 1000.
  EXPECT_EQ(chain.Log, (TLog{"S1.Opened@1000", "Top.Opened@1000", "A.Opened@1000", "B.Opened@1000",
                             "S2.Opened@1000", "S2.Opened@1000 done", "S1.Opened@1000 done"}));
  for (TKoDSPComponent* m : chain.Members()) {
    EXPECT_TRUE(m->IsOpened());
    EXPECT_EQ(m->BufferSize(), 1000);
  }
  // Only S2 has a sound above it in the chain.
  EXPECT_FALSE(chain.S1.UpstreamSound());
  EXPECT_TRUE(chain.S2.UpstreamSound());

  chain.S1.Started();
  for (TKoDSPComponent* m : chain.Members()) EXPECT_TRUE(m->IsStarted());
  chain.S1.Stopped();
  chain.S1.Closed();
  for (TKoDSPComponent* m : chain.Members()) {
    EXPECT_FALSE(m->IsStarted());
    EXPECT_FALSE(m->IsOpened());
  }
}

TEST(TKoCustomSoundComponent, LowerSoundDrivesOnlyItsOwnSection) {
  SectionChain chain;
  // With S1 above it, S2 opens and starts only itself, and B stays closed.
  chain.S2.Opened();
  chain.S2.Started();
  EXPECT_EQ(chain.Log, (TLog{"S2.Opened@2048", "S2.Opened@2048 done", "S2.Started", "S2.Started done"}));
  EXPECT_TRUE(chain.S2.UpstreamSound());
  EXPECT_TRUE(chain.S2.IsStarted());
  EXPECT_FALSE(chain.B.IsOpened());

  // The flag follows the chain at the next open.
  chain.S2.Closed();
  // Once B is cut from S1, no sound lies above S2, so its next open also reaches B.
  chain.B.SetInput(nullptr);
  chain.S2.Opened();
  EXPECT_FALSE(chain.S2.UpstreamSound());
  EXPECT_TRUE(chain.B.IsOpened());
}

// ---- Threads and the global lists ------------------------------------------------------------

namespace {

class TCallThread : public TKoDSPThread {
public:
  // Runs a given function as the thread body; the destructor calls TerminateAndWait before the
  // base parts are torn down.
  TCallThread(TComponent* owner, TThreadMethod body) : TKoDSPThread(owner), FBody(std::move(body)) {}
  ~TCallThread() override { TerminateAndWait(); }

protected:
  void Execute() override { FBody(); }

private:
  TThreadMethod FBody;
};

// Searches a copy of the global thread list.
bool ThreadListed(const TKoDSPThread* t) {
  const auto list = DSPThreadList();
  return std::find(list.begin(), list.end(), t) != list.end();
}

} // namespace

TEST(DSPSynchronize, RunsOnTheGuiThreadOnlyFromALibraryThread) {
  const TThreadID gui = GetCurrentThreadId();
  // The test body itself must run on the GUI thread.
  ASSERT_TRUE(IsGuiThread());
  std::atomic<TThreadID> ranOn{0};
  const auto note = [&ranOn] { ranOn = GetCurrentThreadId(); };

  // On the GUI thread the call runs directly.
  DSPSynchronize(note);
  EXPECT_EQ(ranOn.load(), gui);

  TComponent owner(nullptr);
  std::atomic<TThreadID> worker{0};
  TCallThread thread(&owner, [&] {
    worker = GetCurrentThreadId();
    DSPSynchronize(note);
  });
  // A new thread is created suspended, keeps its owner, and is listed at once.
  EXPECT_EQ(thread.Owner(), &owner);
  EXPECT_TRUE(thread.Suspended());
  EXPECT_TRUE(ThreadListed(&thread));
  thread.Start();
  thread.WaitFor();
  EXPECT_NE(worker.load(), gui);
  // The call made from the library thread ran on the GUI thread.
  EXPECT_EQ(ranOn.load(), gui);

  // Any other thread runs it itself.
  std::thread plain([&] {
    worker = GetCurrentThreadId();
    DSPSynchronize(note);
  });
  plain.join();
  // A plain std::thread is not a library thread, so it ran the call itself.
  EXPECT_EQ(ranOn.load(), worker.load());
}

TEST(DSPSynchronize, ThreadLeavesTheListWhenItFreesItself) {
  std::atomic<bool> release{false};
  auto* thread = new TCallThread(nullptr, [&] {
    while (!release) std::this_thread::yield();
  });
  // The thread frees itself once its body returns, so afterwards the test only compares the old
  // pointer.
  thread->SetFreeOnTerminate(true);
  thread->Start();
  EXPECT_TRUE(ThreadListed(thread));
  const TKoDSPThread* gone = thread;
  release = true;
  // Freed on its own thread; the list must let go of it there.
  for (int i = 0; i < 5000 && ThreadListed(gone); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(ThreadListed(gone));
}

TEST(TKoDSPComponent, GlobalListsStayConsistentAcrossThreads) {
  const auto before = DSPComponentList();
  const auto threadsBefore = DSPThreadList();
  TMember a(nullptr), b(nullptr);
  std::atomic<int> running{4};
  std::vector<std::thread> workers;
  // Each of the four workers makes 40 flag-linked pairs, frees the lower one while linked and
  // checks that the upper one drops its pointer. Every eighth round also makes and frees a thread
  // that was never started, five per worker.
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&running] {
      for (int i = 0; i < 40; ++i) {
        // Linked through the flags, so that the neighbour learns of the end
        // by the removal notice.
        auto upper = std::make_unique<TKoDSPComponent>(nullptr);
        auto lower = std::make_unique<TKoDSPComponent>(nullptr);
        lower->SetAllowOutputLink(true);
        upper->SetAllowInputLink(true);
        upper->SetInput(lower.get());
        if (upper->Input() != lower.get() || lower->Output() != upper.get()) ADD_FAILURE() << "not linked";
        // Constructed and freed without Start, so it must enter and leave the thread list cleanly.
        if (i % 8 == 0) std::make_unique<TCallThread>(nullptr, [] {}).reset();
        lower.reset();
        if (upper->Input() != nullptr) ADD_FAILURE() << "stale link";
      }
      --running;
    });
  // Link changes on this thread tell every listed component meanwhile.
  while (running > 0) {
    a.SetOutput(&b);
    a.SetOutput(nullptr);
  }
  for (auto& t : workers) t.join();
  auto after = DSPComponentList();
  // Only a and b remain beyond the starting list, and every temporary thread has left the thread
  // list.
  EXPECT_EQ(after.size(), before.size() + 2);
  EXPECT_TRUE(Listed(&a) && Listed(&b));
  after.erase(std::remove_if(after.begin(), after.end(), [&](auto* c) { return c == &a || c == &b; }),
              after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(DSPThreadList(), threadsBefore);
}
