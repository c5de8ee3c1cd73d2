#pragma once
// Byte streams of the runtime: the abstract TStream, a growable block of
// memory and a file. Positions and sizes are 64-bit; a single Read or Write
// moves at most 2^31 - 1 bytes, as the callers expect.

#include <cstdint>
#include <string>
#include <vector>

enum TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

// The I/O result code of a device's input/output error (EIO).
inline constexpr std::int32_t IOErrorResultCode = 101;
// The I/O result code of a system error (an errno value) that the stream
// errors carry: 2 for a missing file (ENOENT), 5 for a refused access
// (EACCES, EPERM, EROFS), IOErrorResultCode for EIO (whose own number is
// 5), any other value as it is.
std::int32_t IOResultCode(int errorCode) noexcept;
// Raise EReadError "Cannot read file \"NAME\". <reason>" or EWriteError
// "Cannot write file \"NAME\". <reason>" with the reason's I/O result code.
[[noreturn]] void RaiseFileReadError(const std::string& fileName, int errorCode);
[[noreturn]] void RaiseFileWriteError(const std::string& fileName, int errorCode);

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Returns the bytes actually moved; 0 at the end or on failure.
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  // Returns the new position. A position before the start raises EStreamError.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t newSize) = 0;

  // Move exactly count bytes or raise EReadError / EWriteError; a failed
  // write's error carries the I/O result code of the system's reason.
  void ReadBuffer(void* buffer, std::int32_t count);
  void WriteBuffer(const void* buffer, std::int32_t count);
  // Copies count bytes from the source's current position; count <= 0 copies
  // the whole source from its start. Returns the bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);

protected:
  // Both stream kinds refuse the same positions.
  static void CheckPosition(std::int64_t position);
};

class TMemoryStream : public TStream {
public:
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  // Growing fills with zero bytes; a position past the new end moves to it.
  void SetSize(std::int64_t newSize) override;

  void* Memory() { return FData.data(); }
  const void* Memory() const { return FData.data(); }
  void Clear();
  // Replaces the contents with the whole source; the position becomes 0.
  void LoadFromStream(TStream& source);
  // Writes the whole contents to dest; this stream's position stays.
  void SaveToStream(TStream& dest) const;
  void LoadFromFile(const std::string& fileName);
  // Replaces the file as one step (see WriteFileAtomically).
  void SaveToFile(const std::string& fileName) const;

private:
  void Resize(std::int64_t newSize);
  std::vector<std::uint8_t> FData;
  std::int64_t FPosition = 0;
};

// Open modes; the share flags are accepted and have no effect (nothing is locked).
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
// Creates the file, or empties an existing one, for reading and writing.
inline constexpr std::uint16_t fmCreate = 0xFF00;

class TFileStream : public TStream {
public:
  // Raises EFOpenError or EFCreateError ("Cannot open file \"NAME\". <reason>")
  // with the I/O result code of the reason.
  TFileStream(const std::string& fileName, std::uint16_t mode);
  ~TFileStream() override;

  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  // Raises EWriteError when the file cannot be resized.
  void SetSize(std::int64_t newSize) override;
  // Waits until what was written is on the disk (fsync); raises EWriteError
  // naming the file and the reason, with its I/O result code.
  virtual void Flush();

  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
  int FHandle = -1;
};

// Replaces (or creates) fileName with the given bytes so that a crash or a
// failed write never leaves a truncated file: the bytes go to a temporary
// file in the same folder, which is flushed to disk and renamed over the old
// one. The old file's permissions are kept; a symlink keeps pointing to the
// replaced file. Something other than a regular file under the name or at
// the end of its links (a device, a pipe) is never replaced: EFCreateError
// says what stands there. Raises EFCreateError or EWriteError naming the
// file and the reason; the old file is then untouched and no temporary file
// is left behind.
void WriteFileAtomically(const std::string& fileName, const void* data, std::int64_t size);

// A whole-file replacement written and not yet made: the bytes sit in a
// temporary file beside the target, flushed to disk. Commit renames it over
// the target; one never committed removes its temporary file. Files that
// must agree are replaced together by preparing each, then committing them
// all, so a failed write leaves every old file in place.
class TFileReplacement {
public:
  // Raises as WriteFileAtomically does.
  TFileReplacement(const std::string& fileName, const void* data, std::int64_t size);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;
  // Raises EFCreateError when the rename fails; the old file stays.
  void Commit();

private:
  // Raises EFCreateError when the target is not a regular file (NonRegularFileError).
  void RefuseNonRegularTarget() const;

  std::string FFileName;
  std::string FTarget;
  std::string FTempName;
};

// Removes the temporary files that saves of processes no longer running
// left in folder (a save killed before its rename); returns how many.
std::int32_t RemoveStaleSaveFiles(const std::string& folder);
// The file WriteFileAtomically replaces for fileName: a symlink's target
// (the link survives the save), else fileName itself.
std::string ResolveSaveTarget(const std::string& fileName);

// Adds text to the end of fileName (created when missing) in one append, so
// lines appended at once by two writers never interleave. Only a regular
// file is opened, and without waiting: a named pipe under the name is
// refused. Returns false on any failure, errno telling why; never raises.
bool AppendToFile(const std::string& fileName, const std::string& text) noexcept;
