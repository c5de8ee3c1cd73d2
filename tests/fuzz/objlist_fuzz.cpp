// Feeds arbitrary bytes to the readers of the object streams: each must
// either read them or raise an Exception, and whatever it read must write
// back to bytes that read again to the same bytes. The sanitizers catch
// reads past the input, leaks and objects freed twice.

#include "audio/KoObjLst.h"
#include "controls/KoEnvelp.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Two streamable classes: one of fixed size and one that reads as many
// bytes as its own length byte says.
class TFuzzPoint : public TObject {
public:
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

class TFuzzNote : public TObject {
public:
  std::string Text;
};

const bool registered = [] {
  KoObjLst::RegisterObjectClass<TFuzzPoint>(
      [](TFuzzPoint& p, TStream& s) {
        s.ReadBuffer(&p.X, 4);
        s.ReadBuffer(&p.Y, 4);
      },
      [](const TFuzzPoint& p, TStream& s) {
        s.WriteBuffer(&p.X, 4);
        s.WriteBuffer(&p.Y, 4);
      });
  KoObjLst::RegisterObjectClass<TFuzzNote>(
      [](TFuzzNote& n, TStream& s) {
        std::uint8_t size = 0;
        s.ReadBuffer(&size, 1);
        n.Text.resize(size);
        if (size > 0) s.ReadBuffer(n.Text.data(), size);
      },
      [](const TFuzzNote& n, TStream& s) {
        const auto size = static_cast<std::uint8_t>(n.Text.size());
        s.WriteBuffer(&size, 1);
        s.WriteBuffer(n.Text.data(), size);
      });
  return true;
}();

std::string Bytes(TMemoryStream& stream) {
  return {static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())};
}

// Reads bytes into list; false when the reader refused them.
bool Read(TObjectList& list, const std::uint8_t* data, std::size_t size) {
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<std::int32_t>(size));
  stream.SetPosition(0);
  try {
    list.ReadData(stream);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::string Write(TObjectList& list) {
  TMemoryStream stream;
  list.WriteData(stream);
  return Bytes(stream);
}

void FuzzObjectList(const std::uint8_t* data, std::size_t size) {
  TObjectList list;
  const bool read = Read(list, data, size);
  // A stream may say its list does not own the objects it creates; here the
  // list frees them either way (a failed read keeps what it read).
  const bool owns = list.OwnsObjects();
  list.SetOwnsObjects(true);
  if (!read) return;
  Check(list.Count() >= 0 && list.Count() <= 32767);
  list.SetOwnsObjects(owns);
  const std::string written = Write(list);
  list.SetOwnsObjects(true);

  TObjectList again;
  Check(Read(again, reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
  Check(again.Count() == list.Count());
  const bool againOwns = again.OwnsObjects();
  const std::string rewritten = Write(again);
  again.SetOwnsObjects(true);
  Check(againOwns == owns);
  Check(rewritten == written);
}

// The envelope's point list without an envelope: it reads onto the default
// ranges (0..1000 both ways), so what it writes reads back unchanged.
void FuzzEnvelopePoints(const std::uint8_t* data, std::size_t size) {
  TKoEnvelopePointList list;
  if (!Read(list, data, size)) return;
  Check(list.Count() <= 1001);
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    const TKoEnvelopePoint* p = list.Point(i);
    Check(p->X >= 0 && p->X <= 1000 && p->Y >= 0 && p->Y <= 1000 && !p->Selected);
  }
  const std::string written = Write(list);
  TKoEnvelopePointList again;
  Check(Read(again, reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
  Check(Write(again) == written);
}

// Every stream reader fed the same input.
using TFuzzTarget = void (*)(const std::uint8_t* data, std::size_t size);
constexpr TFuzzTarget Targets[] = {
    FuzzObjectList,
    FuzzEnvelopePoints,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const TFuzzTarget target : Targets) target(data, size);
  return 0;
}
