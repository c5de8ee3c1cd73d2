#include "platform/rtl/Messages.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SyncObjs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// All messages wait in one queue in posting order, and every post also
// counts one wake-up on an event counter that the GUI thread's loop watches;
// each wake-up delivers the oldest queued message, so other events still run
// between messages. Removing a message leaves its wake-up behind; that one
// then finds nothing or delivers a later message early, in order. So every
// queued message has a wake-up on the way and removal needs no help from Qt.
// The counter is a file descriptor rather than a posted event, so posting
// from another thread allocates nothing that the GUI thread frees.
struct TQueuedMessage {
  HWND Wnd;
  TMessage Message;
};

using TClock = std::chrono::steady_clock;

// A message waiting for its time; Id is what CancelDelayedMessage names.
struct TDelayedMessage {
  std::uint64_t Id;
  TQueuedMessage Queued;
};

class TDispatcher : public QObject {
public:
  TDispatcher();
  ~TDispatcher() override;
  // Counts one wake-up; callable from any thread.
  void Wake();
  // Sets the delay timer for the earliest delayed message (the GUI thread).
  void ArmDelayTimer();

private:
  void OnWake();
  void PostDueMessages();

  int FEventFd = -1;
  QSocketNotifier* FNotifier = nullptr;
  // One timer serves every delayed message, so that a message posted after
  // a delay (the displays' pump does so at every wake-up) makes and frees
  // no timer object of its own.
  QTimer* FDelayTimer = nullptr;
  TClock::time_point FArmedDue = TClock::time_point::max();
};

struct TWindows {
  std::mutex Lock;
  std::unordered_map<HWND, std::shared_ptr<const TWndMethod>> Methods;
  std::deque<TQueuedMessage> Queue;
  std::uint64_t NextHandle = 1;
  // Delayed messages not yet posted, by due time (equal times in posting order).
  std::multimap<TClock::time_point, TDelayedMessage> Delayed;
  std::uint64_t NextDelayed = 1;
  // Created once and never freed: messages may be posted until the very end.
  TDispatcher* Dispatcher = nullptr;
};

TWindows& Windows() {
  static TWindows* windows = new TWindows;
  return *windows;
}

std::atomic<TThreadID> GGuiThreadId{0};

void RecordGuiThread() { GGuiThreadId.store(GetCurrentThreadId()); }
Q_COREAPP_STARTUP_FUNCTION(RecordGuiThread)

std::mutex GHandlerLock;
TMessageExceptionHandler GExceptionHandler;

void PrintException(TObject*, const std::exception& e) { std::fprintf(stderr, "Exception: %s\n", e.what()); }

void DeliverOldestMessage() {
  std::shared_ptr<const TWndMethod> method;
  TMessage message;
  {
    auto& w = Windows();
    std::lock_guard lock(w.Lock);
    if (w.Queue.empty()) return;
    const TQueuedMessage queued = w.Queue.front();
    w.Queue.pop_front();
    const auto it = w.Methods.find(queued.Wnd);
    if (it == w.Methods.end()) return;
    method = it->second;
    message = queued.Message;
  }
  // The shared method stays alive even if the window frees itself meanwhile.
  try {
    (*method)(message);
  } catch (...) {
    HandleMessageException(std::current_exception());
  }
}

TDispatcher::TDispatcher() {
  // A semaphore counter: each read takes one wake-up, so the notifier fires
  // once per queued message.
  FEventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
  if (FEventFd < 0) throw EOutOfResources("Cannot create the message window's wake-up counter");
  FNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
  FNotifier->setSocket(FEventFd);
  QObject::connect(FNotifier, &QSocketNotifier::activated, this, [this] { OnWake(); });
  FDelayTimer = new QTimer(this);
  FDelayTimer->setSingleShot(true);
  FDelayTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(FDelayTimer, &QTimer::timeout, this, [this] { PostDueMessages(); });
}

TDispatcher::~TDispatcher() {
  if (FEventFd >= 0) close(FEventFd);
}

void TDispatcher::Wake() {
  const std::uint64_t one = 1;
  while (write(FEventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TDispatcher::ArmDelayTimer() {
  TClock::time_point due = TClock::time_point::max();
  {
    auto& w = Windows();
    std::lock_guard lock(w.Lock);
    if (!w.Delayed.empty()) due = w.Delayed.begin()->first;
  }
  if (due == FArmedDue && FDelayTimer->isActive()) return;
  FArmedDue = due;
  if (due == TClock::time_point::max()) {
    FDelayTimer->stop();
    return;
  }
  // Rounded up: the timer counts whole milliseconds and must not fire early.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - TClock::now());
  FDelayTimer->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void TDispatcher::PostDueMessages() {
  std::size_t posted = 0;
  {
    auto& w = Windows();
    std::lock_guard lock(w.Lock);
    const TClock::time_point now = TClock::now();
    while (!w.Delayed.empty() && w.Delayed.begin()->first <= now) {
      const TQueuedMessage queued = w.Delayed.begin()->second.Queued;
      w.Delayed.erase(w.Delayed.begin());
      // A window freed meanwhile gets nothing, as PostMessage would refuse it.
      if (!w.Methods.contains(queued.Wnd)) continue;
      w.Queue.push_back(queued);
      ++posted;
    }
  }
  for (std::size_t i = 0; i < posted; ++i) Wake();
  FArmedDue = TClock::time_point::max();
  ArmDelayTimer();
}

void TDispatcher::OnWake() {
  std::uint64_t value = 0;
  if (read(FEventFd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return;
  DeliverOldestMessage();
}

TDispatcher* CreateDispatcher() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) throw EInvalidOperation("Cannot create a message window without an application");
  auto* dispatcher = new TDispatcher;
  dispatcher->moveToThread(app->thread());
  // The notifier may only be switched on in the thread that runs it.
  auto* notifier = dispatcher->findChild<QSocketNotifier*>();
  if (QThread::currentThread() == app->thread()) notifier->setEnabled(true);
  else QMetaObject::invokeMethod(notifier, [notifier] { notifier->setEnabled(true); }, Qt::QueuedConnection);
  return dispatcher;
}

template <typename Pred>
void RemoveQueued(std::deque<TQueuedMessage>& queue, Pred pred) {
  queue.erase(std::remove_if(queue.begin(), queue.end(), pred), queue.end());
}

} // namespace

HWND AllocateHWnd(TWndMethod method) {
  if (!method) method = DefWindowProc;
  auto shared = std::make_shared<const TWndMethod>(std::move(method));
  auto& w = Windows();
  std::lock_guard lock(w.Lock);
  if (w.Dispatcher == nullptr) w.Dispatcher = CreateDispatcher();
  const HWND wnd = w.NextHandle++;
  w.Methods.emplace(wnd, std::move(shared));
  return wnd;
}

void DeallocateHWnd(HWND wnd) {
  std::shared_ptr<const TWndMethod> method; // released outside the lock
  auto& w = Windows();
  std::lock_guard lock(w.Lock);
  const auto it = w.Methods.find(wnd);
  if (it == w.Methods.end()) return;
  method = std::move(it->second);
  w.Methods.erase(it);
  RemoveQueued(w.Queue, [wnd](const TQueuedMessage& q) { return q.Wnd == wnd; });
}

bool PostMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TDispatcher* dispatcher;
  {
    auto& w = Windows();
    std::lock_guard lock(w.Lock);
    if (!w.Methods.contains(wnd)) return false;
    w.Queue.push_back({wnd, TMessage{msg, wParam, lParam, 0}});
    dispatcher = w.Dispatcher;
  }
  dispatcher->Wake();
  return true;
}

std::uint64_t PostMessageAfter(HWND wnd, std::uint32_t delayMs, std::uint32_t msg, WPARAM wParam,
                               LPARAM lParam) {
  auto& w = Windows();
  std::uint64_t id = 0;
  TDispatcher* dispatcher = nullptr;
  {
    std::lock_guard lock(w.Lock);
    if (!w.Methods.contains(wnd)) return 0;
    id = w.NextDelayed++;
    w.Delayed.emplace(TClock::now() + std::chrono::milliseconds(delayMs),
                      TDelayedMessage{id, TQueuedMessage{wnd, TMessage{msg, wParam, lParam, 0}}});
    dispatcher = w.Dispatcher;
  }
  if (QThread::currentThread() == dispatcher->thread())
    dispatcher->ArmDelayTimer();
  else
    QMetaObject::invokeMethod(dispatcher, [dispatcher] { dispatcher->ArmDelayTimer(); }, Qt::QueuedConnection);
  return id;
}

void CancelDelayedMessage(std::uint64_t id) {
  auto& w = Windows();
  std::lock_guard lock(w.Lock);
  // The timer may stay set for it; it then finds nothing due and sets itself anew.
  const auto it = std::find_if(w.Delayed.begin(), w.Delayed.end(), [id](const auto& d) { return d.second.Id == id; });
  if (it != w.Delayed.end()) w.Delayed.erase(it);
}

LRESULT SendMessage(HWND wnd, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (!IsGuiThread()) throw EInvalidOperation("SendMessage called outside the GUI thread");
  std::shared_ptr<const TWndMethod> method;
  {
    auto& w = Windows();
    std::lock_guard lock(w.Lock);
    const auto it = w.Methods.find(wnd);
    if (it == w.Methods.end()) return 0;
    method = it->second;
  }
  TMessage message{msg, wParam, lParam, 0};
  (*method)(message);
  return message.Result;
}

void RemovePostedMessages(HWND wnd, std::uint32_t firstMsg, std::uint32_t lastMsg) {
  auto& w = Windows();
  std::lock_guard lock(w.Lock);
  RemoveQueued(w.Queue, [&](const TQueuedMessage& q) {
    return q.Wnd == wnd && q.Message.Msg >= firstMsg && q.Message.Msg <= lastMsg;
  });
}

void DefWindowProc(TMessage& message) { message.Result = 0; }

void SetMessageExceptionHandler(TMessageExceptionHandler handler) {
  std::lock_guard lock(GHandlerLock);
  GExceptionHandler = std::move(handler);
}

void HandleMessageException(std::exception_ptr error, TObject* sender) noexcept {
  TMessageExceptionHandler handler;
  {
    std::lock_guard lock(GHandlerLock);
    handler = GExceptionHandler;
  }
  if (!handler) handler = PrintException;
  try {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      handler(sender, e);
    } catch (...) {
      handler(sender, Exception("Unknown exception"));
    }
  } catch (...) {
    std::fputs("Exception raised by the message exception handler\n", stderr);
  }
}

// Delivers the messages queued when it was called (each pass of the loop
// takes one), together with the rest of what is pending.
void ProcessMessages() {
  if (!IsGuiThread()) return;
  std::size_t queued = 0;
  {
    auto& w = Windows();
    std::lock_guard lock(w.Lock);
    queued = w.Queue.size();
  }
  for (std::size_t pass = 0; pass <= queued; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WaitMessage(std::uint32_t timeoutMs) {
  if (!IsGuiThread()) {
    if (timeoutMs != INFINITE) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  if (QCoreApplication::closingDown()) return false;
  bool timedOut = false;
  QTimer timer;
  if (timeoutMs != INFINITE) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&timedOut] { timedOut = true; });
    timer.start(static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT_MAX)));
  }
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return !timedOut;
}

bool IsGuiThread() {
  const TThreadID gui = GuiThreadId();
  return gui != 0 && gui == GetCurrentThreadId();
}

TThreadID GuiThreadId() {
  const TThreadID gui = GGuiThreadId.load();
  if (gui != 0) return gui;
  // The start-up hook runs in the application's constructor; this covers an
  // application made before this unit was loaded.
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() == app->thread()) RecordGuiThread();
  return GGuiThreadId.load();
}

TThreadID GetCurrentThreadId() {
  thread_local const TThreadID id = static_cast<TThreadID>(gettid());
  return id;
}
