#include "audio/KoMPEG.h"

#include "audio/KoPCMSup.h"
#include "audio/KoRIFF.h"
#include "platform/mpeg/KoMPEG32Binding.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/MessageBox.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr WORD WaveFormatMpeg = 0x50;
constexpr WORD WaveFormatMpegLayer3 = 0x55;

const char* const UnableToLoadText = "Unable to load KoMPEG32.DLL";
const char* const InvalidVersionText = "Invalid Mpeg Decoder DLL version";

// ---- The module --------------------------------------------------------------------


// Loaded once and kept for the rest of the run: stream objects may live
// until the very end. The entry points are written once, before Loaded is
// set, and only read afterwards.
struct TMpegLibrary {
  std::mutex Lock;
  std::atomic<bool> Loaded{false};
  TKoMpegEntryPoints Procs;
  std::string Folder; // "" = the program's folder
  // Each message box is shown once per run: a folder scan probes every file.
  std::atomic<bool> MissingShown{false};
  std::atomic<bool> VersionShown{false};
};

TMpegLibrary& Library() {
  static auto* library = new TMpegLibrary;
  return *library;
}

const TKoMpegEntryPoints& Lib() { return Library().Procs; }

// The name of the first entry point the module lacks, "" when it has all.
std::string BindAll(void* module, TKoMpegEntryPoints& p) {
  const std::vector<std::string> missing =
      BindMpegEntryPoints([module](const char* name) { return dlsym(module, name); }, p);
  return missing.empty() ? std::string() : missing.front();
}

// "" when the program's folder is unknown: a bare name would make dlopen
// search the system's library folders.
std::string ModulePath(const std::string& folder) {
  std::string path = folder.empty() ? ProgramDir() : folder;
  if (path.empty()) return path;
  if (path.back() != '/') path += '/';
  return path + KoMpegLibraryName;
}

struct TLoadFailure {
  const char* Text = nullptr; // the message box's text
  std::string Reason;
};

// Opens the module and takes its entry points; the caller holds the lock.
TLoadFailure TryLoad(TMpegLibrary& library) {
  const std::string path = ModulePath(library.Folder);
  if (path.empty()) return {UnableToLoadText, "the program's folder is unknown"};
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    return {UnableToLoadText, reason != nullptr ? reason : path};
  }
  TKoMpegEntryPoints procs;
  const std::string missing = BindAll(module, procs);
  TLoadFailure failure;
  if (procs.Version == nullptr || procs.Version() < kMpegLibraryVersion)
    failure = {InvalidVersionText, path + ": no mpeg_Version of 16 or more"};
  else if (!missing.empty())
    failure = {UnableToLoadText, path + ": no entry point " + missing};
  if (failure.Text != nullptr) {
    dlclose(module);
    return failure;
  }
  library.Procs = procs;
  library.Loaded.store(true, std::memory_order_release);
  return failure;
}

void ReportLoadFailure(TMpegLibrary& library, const TLoadFailure& failure) {
  std::fprintf(stderr, "%s (%s)\n", failure.Text, failure.Reason.c_str());
  std::atomic<bool>& shown = failure.Text == InvalidVersionText ? library.VersionShown : library.MissingShown;
  if (!shown.exchange(true)) ShowMessageBox(failure.Text, "Error");
}

// ---- Probes ---------------------------------------------------------------------------

enum TWaveKind : std::uint8_t { wkNotWave, wkMpegWave, wkOtherWave };

TWaveKind WaveKind(const std::string& fileName) {
  PKoWaveFileInfo record = nullptr;
  if (KoWaveIO::ReadWaveInfo(record, fileName, kFormWave, kWaveModeFile) != kWaveNoError || record == nullptr)
    return wkNotWave;
  const WORD tag = record->Format ? record->Format->wFormatTag : 0;
  KoWaveIO::FreeWaveRecord(record);
  return tag == WaveFormatMpeg || tag == WaveFormatMpegLayer3 ? wkMpegWave : wkOtherWave;
}

// The conditions both probes share before the file is read.
bool Probeable(const std::string& fileName) {
  if (!LoadMpegLibrary() || fileName.empty()) return false;
  return FileExists(fileName) || UpperCase(fileName).find("RESOURCE://") != std::string::npos;
}

// A handle without callback for one probe.
class TProbeHandle {
public:
  TProbeHandle() {
    std::int32_t code = kMpegOk;
    FHandle = Lib().Init(&code, nullptr, 0);
    if (code != kMpegOk && FHandle != 0) Lib().Done(&FHandle);
  }
  ~TProbeHandle() {
    if (FHandle != 0) Lib().Done(&FHandle);
  }
  TProbeHandle(const TProbeHandle&) = delete;
  TProbeHandle& operator=(const TProbeHandle&) = delete;

  TMpegHandle Handle() const { return FHandle; }
  // Whether a stream of that name is set.
  bool SetFileName(const std::string& fileName) const {
    return FHandle != 0 && Lib().SetFileName(FHandle, fileName.c_str()) == kMpegOk &&
           Lib().GetEmpty(FHandle) == 0;
  }

private:
  TMpegHandle FHandle = 0;
};

// ---- Library errors -----------------------------------------------------------------

std::string ErrorText(std::int32_t code) {
  char buffer[256] = {};
  if (Lib().GetErrorText(code, buffer, static_cast<std::int32_t>(sizeof buffer)) != kMpegOk)
    return std::string();
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

void Check(std::int32_t code) {
  if (code != kMpegOk) throw EKoMpegError(ErrorText(code));
}

// Results that are a value or a negated code.
std::int32_t CheckValue(std::int32_t result) {
  if (result < 0) Check(result);
  return result;
}

} // namespace

// ---- Loading ------------------------------------------------------------------------

bool LoadMpegLibrary() {
  TMpegLibrary& library = Library();
  if (library.Loaded.load(std::memory_order_acquire)) return true;
  TLoadFailure failure;
  {
    std::lock_guard lock(library.Lock);
    if (library.Loaded.load(std::memory_order_acquire)) return true;
    failure = TryLoad(library);
  }
  if (failure.Text == nullptr) return true;
  // Outside the lock: a message box runs the event loop.
  ReportLoadFailure(library, failure);
  return false;
}

void SetMpegLibraryFolder(const std::string& folder) {
  TMpegLibrary& library = Library();
  std::lock_guard lock(library.Lock);
  library.Folder = folder;
}

TMpegFileKind ExamineMpegFile(const std::string& fileName, TKoMpegInfo& info) {
  if (!Probeable(fileName)) return mfNotMpeg;
  TProbeHandle probe;
  if (!probe.SetFileName(fileName))
    return WaveKind(fileName) == wkMpegWave ? mfMpegNoInfo : mfNotMpeg;
  // The module reads the information when the name is set: no need to open the stream.
  std::uint8_t record[KoMpegInfoSize];
  if (Lib().GetFileInfo(probe.Handle(), record) != kMpegOk) return mfMpegNoInfo;
  info = DecodeMpegInfo(record);
  return mfMpegInfo;
}

bool IsMpegFile(const std::string& fileName) {
  TKoMpegInfo info;
  return ExamineMpegFile(fileName, info) != mfNotMpeg;
}

bool ReadMpegFileInfo(const std::string& fileName, TKoMpegInfo& info) {
  return ExamineMpegFile(fileName, info) == mfMpegInfo;
}

// ---- TKoMpeg ------------------------------------------------------------------------

TKoMpeg::TKoMpeg(bool /*forDesign*/) {
  if (!LoadMpegLibrary()) throw EKoMpegError(LoadResStr(40) + " KoMPEG32.DLL");
  std::int32_t code = kMpegOk;
  FHandle = Lib().Init(&code, &TKoMpeg::InfoCallback, reinterpret_cast<std::intptr_t>(this));
  if (code == kMpegOk && FHandle != 0) return;
  if (FHandle != 0) Lib().Done(&FHandle);
  throw EKoMpegError(ErrorText(code != kMpegOk ? code : kMpegErrInvalidHandle));
}

TKoMpeg::~TKoMpeg() {
  // No failure can be reported from here; the module's close cannot fail.
  if (FFileOpen.exchange(false)) Lib().CloseFile(FHandle);
  Lib().Done(&FHandle);
}

void TKoMpeg::InfoCallback(std::intptr_t /*handle*/, std::intptr_t data) {
  reinterpret_cast<TKoMpeg*>(data)->UpdateInfo();
}

void TKoMpeg::UpdateInfo() {
  if (IsEmpty()) return;
  std::uint8_t record[KoMpegInfoSize];
  Check(Lib().GetFileInfo(FHandle, record));
  FInfo = DecodeMpegInfo(record);
  BuildPCMFormat();
  DoChange();
}

void TKoMpeg::BuildPCMFormat() {
  FPCMFormat = WAVEFORMATEX();
  if (IsEmpty()) return;
  const std::int32_t channels = FInfo.Mode == smSingleChannel || ChannelMode() != cmBoth ? 1 : 2;
  KoPCMSup::BuildPCMFormat(FPCMFormat, 16, channels, FInfo.PlayBackRate);
}

const WAVEFORMATEX* TKoMpeg::PCMFormat() const { return IsEmpty() ? nullptr : &FPCMFormat; }

void TKoMpeg::Assign(TPersistent* source) {
  if (source == this) return;
  auto* other = dynamic_cast<TKoMpeg*>(source);
  if (source != nullptr && other == nullptr) {
    TKoObject::Assign(source);
    return;
  }
  Clear();
  if (other == nullptr) {
    UpdateInfo();
    return;
  }
  SetTrailingHeader(other->TrailingHeader());
  SetFileName(other->FileName());
  SetChannelMode(other->ChannelMode());
  // An empty source has no position to take over; asking would fail.
  if (!other->IsEmpty()) SetPosition(other->Position());
}

void TKoMpeg::SetFileName(const std::string& value) {
  CloseFile();
  // Set before the module reports the new stream, so that OnChange sees it.
  FFileName = value;
  const std::int32_t code = Lib().SetFileName(FHandle, value.c_str());
  if (code == kMpegOk) return;
  FFileName.clear();
  Check(code);
}

void TKoMpeg::SetTrailingHeader(std::int32_t value) {
  if (value == FTrailingHeader) return;
  const std::int32_t old = FTrailingHeader;
  FTrailingHeader = value;
  const std::int32_t code = Lib().SetTrailingHeader(FHandle, value);
  if (code == kMpegOk) return;
  FTrailingHeader = old;
  Check(code);
}

void TKoMpeg::SetExactposition(bool value) {
  if (value == FExactPosition) return;
  Check(Lib().SetExactPosition(FHandle, value ? 1 : 0));
  FExactPosition = value;
}

TChannelMode TKoMpeg::ChannelMode() const {
  const std::int32_t mode = CheckValue(Lib().GetChannelMode(FHandle, nullptr));
  return mode <= cmDownMix ? static_cast<TChannelMode>(mode) : cmBoth;
}

void TKoMpeg::SetChannelMode(TChannelMode value) {
  if (value == ChannelMode()) return;
  if (FFileOpen.load()) throw EKoMpegError(LoadResStr(60));
  Check(Lib().SetChannelMode(FHandle, value));
  BuildPCMFormat();
  // The chain must learn the new number of channels, or it would play the
  // PCM at the wrong speed.
  if (!IsEmpty()) DoChange();
}

namespace {

const TKoMpegInfo& NoStreamInfo() {
  static const TKoMpegInfo info{.Version = v1};
  return info;
}

} // namespace

TMpegVersion TKoMpeg::Version() const { return IsEmpty() ? NoStreamInfo().Version : FInfo.Version; }
std::int32_t TKoMpeg::Layer() const { return IsEmpty() ? 0 : FInfo.Layer; }
TSampleMode TKoMpeg::Mode() const { return IsEmpty() ? NoStreamInfo().Mode : FInfo.Mode; }
std::int32_t TKoMpeg::BitRate() const { return IsEmpty() ? 0 : FInfo.BitRate; }
std::int32_t TKoMpeg::SampleRate() const { return IsEmpty() ? 0 : FInfo.SampleRate; }
std::int32_t TKoMpeg::PlayBackRate() const { return IsEmpty() ? 0 : FInfo.PlayBackRate; }
std::int32_t TKoMpeg::Frames() const { return IsEmpty() ? 0 : FInfo.Frames; }
std::int32_t TKoMpeg::Time() const { return IsEmpty() ? 0 : FInfo.Time; }

std::int32_t TKoMpeg::FrameBytes() const {
  if (IsEmpty()) return 0;
  const double bytes = FPCMFormat.nAvgBytesPerSec * FInfo.FrameDuration / 1000.0;
  // Also refuses a NaN from a damaged record.
  if (!(bytes > 0.0 && bytes < std::numeric_limits<std::int32_t>::max())) return 0;
  return static_cast<std::int32_t>(std::llround(bytes)) / 4 * 4;
}

void TKoMpeg::OpenFile() {
  if (IsEmpty() || FFileOpen.load()) return;
  Check(Lib().OpenFile(FHandle));
  FFileOpen.store(true);
}

void TKoMpeg::CloseFile() {
  if (!FFileOpen.exchange(false)) return;
  Check(Lib().CloseFile(FHandle));
}

void TKoMpeg::ResetFile() {
  if (FFileOpen.load()) Check(Lib().ResetFile(FHandle));
}

std::int32_t TKoMpeg::ReadData(void* buffer, std::int32_t count) {
  if (!FFileOpen.load() || count <= 0) return 0;
  return CheckValue(Lib().ReadDataBytes(FHandle, buffer, count));
}

bool TKoMpeg::IsEmpty() const { return Lib().GetEmpty(FHandle) != 0; }

bool TKoMpeg::IsDone() const { return Lib().GetDone(FHandle) != 0; }

std::int32_t TKoMpeg::Position() const { return CheckValue(Lib().GetPosition(FHandle)); }

void TKoMpeg::SetPosition(std::int32_t frame) {
  const bool open = FFileOpen.load();
  // Two frames early, so that the decoder has settled when frame comes.
  const std::int64_t target = std::max<std::int64_t>(0, open ? std::int64_t(frame) - 2 : frame);
  const std::int32_t code = Lib().SetPosition(FHandle, static_cast<std::int32_t>(target));
  if (code != kMpegOk) throw EKoMpegError(IntToStr(frame) + ": " + ErrorText(code));
  if (!open) return;
  const std::int32_t bytes = FrameBytes();
  if (bytes <= 0) return;
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(bytes));
  // A read of nothing ends the loop too: it would never reach the frame.
  while (Position() < frame && !IsDone())
    if (ReadData(scratch.data(), bytes) <= 0) break;
}

void TKoMpeg::Clear() {
  FFileOpen.store(false);
  Check(Lib().CloseFile(FHandle));
  FFileName.clear();
  Check(Lib().Clear(FHandle));
}

// ---- TKoMPEGFile --------------------------------------------------------------------

TKoMPEGFile::TKoMPEGFile(TComponent* owner)
    : TKoDSPComponent(owner), FMpeg(std::make_unique<TKoMpeg>(ComponentState().Contains(csDesigning))) {
  FMpeg->OnChange = [this](TObject*) { StreamChanged(); };
}

TKoMPEGFile::~TKoMPEGFile() {
  FMpeg->OnChange = nullptr;
  try {
    Closed();
  } catch (const Exception&) {
    // Nothing to tell from a destructor; the stream is freed below anyway.
  }
}

void TKoMPEGFile::StreamChanged() {
  ChangePWaveFormat(FMpeg->PCMFormat());
  if (OnChange) OnChange(this);
}

void TKoMPEGFile::Assign(TPersistent* source) {
  if (source == this) return;
  if (source == nullptr) {
    FMpeg->Clear();
    if (OnChange) OnChange(this);
    return;
  }
  auto* other = dynamic_cast<TKoMPEGFile*>(source);
  if (other == nullptr) {
    TKoDSPComponent::Assign(source);
    return;
  }
  FMpeg->Clear();
  FMpeg->Assign(other->Mpeg());
}

void TKoMPEGFile::Opened() {
  TKoDSPComponent::Opened();
  if (FOpened.load()) return;
  FMpeg->OpenFile();
  FOpened.store(FMpeg->IsFileOpen());
  FStartFrame = FMpeg->Position();
}

void TKoMPEGFile::Closed() {
  if (FOpened.load()) {
    Stopped();
    FMpeg->CloseFile();
    FOpened.store(false);
  }
  TKoDSPComponent::Closed();
}

void TKoMPEGFile::Started() {
  TKoDSPComponent::Started();
  if (FStarted.load() || !FOpened.load()) return;
  FStarted.store(true);
  FMpeg->SetPosition(FStartFrame);
}

void TKoMPEGFile::Stopped() {
  FStarted.store(false);
  TKoDSPComponent::Stopped();
}

bool TKoMPEGFile::WrapAround(TKoBufferBlock& block) {
  if (block.Looping == 0) return false;
  if (block.LoopCount > 0) --block.LoopsLeft;
  if (block.LoopCount != 0 && block.LoopsLeft < 0) return false;
  FMpeg->ResetFile();
  block.LoopMarker = -1;
  return true;
}

void TKoMPEGFile::BufferLoad(WAVEHDR* lpWaveHdr, bool& moreBuffers) {
  if (FStarted.load() && FEnabled.load()) {
    // Only an open file is read, and the module holds a stream while a file
    // is open: an empty stream reads nothing here, so its emptiness need not
    // be asked of the module for every buffer.
    const auto length = static_cast<std::int32_t>(
        std::min<DWORD>(lpWaveHdr->dwBufferLength, std::numeric_limits<std::int32_t>::max()));
    const std::int32_t count = FOpened.load() ? FMpeg->ReadData(lpWaveHdr->lpData, length) : 0;
    lpWaveHdr->dwBytesRecorded = static_cast<DWORD>(count);
    if (count == 0) return;
    if (!FMpeg->IsDone() || WrapAround(*BufferBlockOf(lpWaveHdr))) moreBuffers = true;
    return;
  }
  if (FMpeg->IsEmpty()) {
    lpWaveHdr->dwBytesRecorded = 0;
    return;
  }
  std::memset(lpWaveHdr->lpData, 0, lpWaveHdr->dwBufferLength);
  lpWaveHdr->dwBytesRecorded = lpWaveHdr->dwBufferLength;
  moreBuffers = true;
}

namespace {

const bool registered = [] {
  auto builder = RegisterClassInfo<TKoMPEGFile, TKoDSPComponent>("TKoMPEGFile");
  builder.Event("OnChange", &TKoMPEGFile::OnChange);
  TKoDSPComponent::PublishOutput(builder)
      .Bool("Enabled", &TKoMPEGFile::Enabled, &TKoMPEGFile::SetEnabled, true)
      .String("FileName", &TKoMPEGFile::FileName, &TKoMPEGFile::SetFileName, std::string())
      .Integer("TrailingHeader", &TKoMPEGFile::TrailingHeader, &TKoMPEGFile::SetTrailingHeader)
      .Enum("Version", &TKoMPEGFile::Version, &TKoMPEGFile::SetVersion, MpegVersionNames)
      .Integer("Layer", &TKoMPEGFile::Layer, &TKoMPEGFile::SetLayer)
      .Enum("Mode", &TKoMPEGFile::Mode, &TKoMPEGFile::SetMode, SampleModeNames)
      .Integer("BitRate", &TKoMPEGFile::BitRate, &TKoMPEGFile::SetBitRate)
      .Integer("SampleRate", &TKoMPEGFile::SampleRate, &TKoMPEGFile::SetSampleRate)
      .Integer("PlayBackRate", &TKoMPEGFile::PlayBackRate, &TKoMPEGFile::SetPlayBackRate)
      .Integer("Frames", &TKoMPEGFile::Frames, &TKoMPEGFile::SetFrames)
      .Integer("Time", &TKoMPEGFile::Time, &TKoMPEGFile::SetTime)
      .Enum("ChannelMode", &TKoMPEGFile::ChannelMode, &TKoMPEGFile::SetChannelMode, ChannelModeNames)
      .Bool("Exactposition", &TKoMPEGFile::Exactposition, &TKoMPEGFile::SetExactposition);
  return true;
}();

} // namespace
