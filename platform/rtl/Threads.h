#pragma once
// Threads as objects: a TThread runs its Execute on a thread of its own and
// hands work to the GUI thread through Synchronize and Queue.
//
// Rules:
// - A thread made suspended waits until Resume (or Start). One made with
//   createSuspended false waits until its creator calls AfterConstruction,
//   because Execute must not start while a derived constructor still runs.
// - FreeOnTerminate: the object deletes itself on its own thread once
//   Execute and OnTerminate are done, so once it runs it may vanish at any
//   moment after Execute returns. Others touch it (Terminate, Resume) only
//   while a protocol of their own proves Execute has not returned yet, for
//   example Execute clearing their reference under their lock before it
//   returns; they never WaitFor it or delete it, and learn of the end
//   through an event of their own.
// - The destructor of a thread that does not free itself terminates it,
//   lets a never-started thread run through (its Execute and OnTerminate
//   are skipped) and waits. A derived class whose Execute uses its own
//   members calls TerminateAndWait first in its own destructor, since those
//   members are gone before ~TThread runs.
// - Synchronize from a worker blocks until the GUI thread has run the call.
//   The GUI thread runs such calls from its event loop and also while it is
//   blocked in WaitFor, so a GUI thread waiting for a worker that is inside
//   Synchronize does not deadlock. WaitFor runs only those calls, no other
//   messages, so no handler is re-entered.

#include "platform/rtl/Messages.h"
#include "platform/rtl/Persistent.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

enum TThreadPriority : std::uint8_t {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical
};

using TThreadMethod = std::function<void()>;

// Names the calling thread (cut to the 15 bytes the system keeps), so that
// profilers and /proc tell the program's threads apart.
void NameCurrentThread(const char* name);

class TThread : public TObject {
public:
  // Raises EThread when the system cannot start a thread.
  explicit TThread(bool createSuspended);
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Lets a thread made with createSuspended false run.
  void AfterConstruction();
  // Lets a suspended thread run; nothing when it runs already.
  void Resume();
  void Start() { Resume(); }
  bool Suspended() const;

  // Asks Execute to end: it polls Terminated.
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  // True once Execute and OnTerminate are done.
  bool Finished() const;
  // Waits for the end and returns ReturnValue. Raises EThread on a
  // FreeOnTerminate thread and when the thread would wait for itself.
  std::int32_t WaitFor();

  bool FreeOnTerminate() const;
  void SetFreeOnTerminate(bool value);
  // Best effort through the thread's nice value; failures are ignored.
  TThreadPriority Priority() const { return FPriority.load(); }
  void SetPriority(TThreadPriority value);
  // Runs on the GUI thread (through Synchronize) after Execute.
  const TNotifyEvent& OnTerminate() const { return FOnTerminate; }
  void SetOnTerminate(TNotifyEvent value);

  TThreadID ThreadID() const { return FThreadID; }
  // The exception that ended Execute, if any. For a FreeOnTerminate thread
  // it goes to the message exception handler instead.
  std::exception_ptr FatalException() const;

  // Runs method on the GUI thread and waits for it; directly when called on
  // the GUI thread. An exception it raises is raised again in the caller.
  static void Synchronize(TThreadMethod method);
  // Hands method to the GUI thread without waiting; its exceptions go to
  // the message exception handler. On the GUI thread it runs directly, as
  // Synchronize does.
  static void Queue(TThreadMethod method);
  static void Sleep(std::uint32_t ms);
  static bool CurrentThreadIsGui() { return IsGuiThread(); }

protected:
  virtual void Execute() = 0;
  // What the destructor does before it joins; nothing on the thread itself.
  void TerminateAndWait();
  std::int32_t ReturnValue() const { return FReturnValue; }
  void SetReturnValue(std::int32_t value) { FReturnValue = value; }

private:
  void Run();
  void RunExecute();
  void DoTerminate();
  void WaitUntilFinished();
  void ApplyPriority();

  std::thread FHandle;
  const bool FCreateSuspended;
  TThreadID FThreadID = 0;
  int FBaseNice = 0;
  std::atomic<bool> FTerminated{false};
  std::atomic<TThreadPriority> FPriority{tpNormal};
  std::int32_t FReturnValue = 0;
  std::exception_ptr FFatalException;
  TNotifyEvent FOnTerminate;
  // Guarded by the unit's lock.
  bool FSuspended = true;
  bool FRunning = false; // the thread is alive: its id cannot belong to another
  bool FFinished = false;
  bool FFreeOnTerminate = false;
};
