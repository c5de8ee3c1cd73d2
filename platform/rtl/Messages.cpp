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
#include <memory>
#include <mutex>
#include <thread>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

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

class TDispatcher : public QObject {
public:
  TDispatcher();
  ~TDispatcher() override;
  // Counts one wake-up; callable from any thread.
  void Wake();

private:
  void OnWake();

  int FEventFd = -1;
  QSocketNotifier* FNotifier = nullptr;
};

struct TWindows {
  std::mutex Lock;
  std::unordered_map<HWND, std::shared_ptr<const TWndMethod>> Methods;
  std::deque<TQueuedMessage> Queue;
  std::uint64_t NextHandle = 1;
  // Delayed messages not yet posted.
  std::unordered_set<std::uint64_t> Delayed;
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
}

TDispatcher::~TDispatcher() {
  if (FEventFd >= 0) close(FEventFd);
}

void TDispatcher::Wake() {
  const std::uint64_t one = 1;
  while (write(FEventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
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
    w.Delayed.insert(id);
    dispatcher = w.Dispatcher;
  }
  const auto fire = [id, wnd, msg, wParam, lParam] {
    {
      auto& ws = Windows();
      std::lock_guard lock(ws.Lock);
      if (ws.Delayed.erase(id) == 0) return;
    }
    PostMessage(wnd, msg, wParam, lParam);
  };
  const auto start = [dispatcher, delayMs, fire] {
    QTimer::singleShot(std::chrono::milliseconds(delayMs), Qt::PreciseTimer, dispatcher, fire);
  };
  if (QThread::currentThread() == dispatcher->thread())
    start();
  else
    QMetaObject::invokeMethod(dispatcher, start, Qt::QueuedConnection);
  return id;
}

void CancelDelayedMessage(std::uint64_t id) {
  auto& w = Windows();
  std::lock_guard lock(w.Lock);
  w.Delayed.erase(id);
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
