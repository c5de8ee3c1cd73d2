"""What each thread of a running process has used so far, from
/proc/PID/task/*: for the bench scripts that show per-thread processor
time and wake-ups."""
import collections
import os
import threading

# A thread's name, processor time in ns and context switches (a voluntary
# one is a sleep; an involuntary one a preemption).
TThreadUse = collections.namedtuple("TThreadUse", "name cpu voluntary involuntary")


def look(pid):
    """Thread id -> TThreadUse for each living thread of pid; empty once it has ended."""
    found = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return found
    for tid in tids:
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "comm") as f:
                name = f.read().strip()
            with open(base + "schedstat") as f:
                cpu = int(f.read().split()[0])
            switches = {}
            with open(base + "status") as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                        switches[key] = int(value)
            found[int(tid)] = TThreadUse(name, cpu, switches["voluntary_ctxt_switches"],
                                         switches["nonvoluntary_ctxt_switches"])
        except (FileNotFoundError, ProcessLookupError, KeyError, ValueError):
            pass  # the thread ended meanwhile
    return found


def since(now, before):
    """Thread id -> TThreadUse of what each thread in now used after before
    (all of it for a thread that was not there yet)."""
    used = {}
    for tid, use in now.items():
        old = before.get(tid, TThreadUse(use.name, 0, 0, 0))
        used[tid] = TThreadUse(use.name, use.cpu - old.cpu, use.voluntary - old.voluntary,
                               use.involuntary - old.involuntary)
    return used


class ThreadWatch:
    """Looks at a process's threads every interval seconds on a thread of
    its own, so that a thread that ends between two of the caller's looks
    still counts with what it had used by the watch's last look at it."""

    def __init__(self, pid, interval=0.05):
        self.pid = pid
        self.interval = interval
        self.latest = {}
        self.lock = threading.Lock()
        self.done = threading.Event()
        # A daemon: a caller that goes away (| head) is not kept alive by it.
        self.thread = threading.Thread(target=self.watch, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.done.set()
        self.thread.join()

    def watch(self):
        while not self.done.is_set():
            self.seen()
            self.done.wait(self.interval)

    def seen(self):
        """Every thread seen so far, living or ended, looked at now."""
        now = look(self.pid)
        with self.lock:
            self.latest.update(now)
            return dict(self.latest)
