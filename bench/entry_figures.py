#!/usr/bin/env python3
"""Figures of how `corvanelle` starts and idles, for one or more builds side by side.

    scripts/with-test-services bench/entry_figures.py PROGRAM [PROGRAM ...]

For each PROGRAM (a `corvanelle` executable) a serving instance is started in a home of its
own (offscreen, not connected), beside 300 extra processes of the same user. Then:
  idle CPU     user+system CPU seconds the instance spends in --idle seconds (per minute);
  hand-over    wall time from starting `PROGRAM LINK` until it has exited (start to exit),
               beside the floor: starting /bin/true the same way;
  exposure     how long LINK stays readable in /proc/PID/cmdline for another user: a watcher
               running as uid 65534 sweeps /proc/*/cmdline without pause during the hand-overs.
The instances idle at the same time, so that the machine's load meets them alike.
Needs root (for the watcher's uid).
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TOKEN = "exposure-token-"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def lock_holder(locks):
    """The application (corvanelle-app) that holds one of the lock files `locks` open, or None;
    a start that hands the lock over holds it too for a moment."""
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            if not os.readlink(f"/proc/{entry.name}/exe").endswith("/corvanelle-app"):
                continue
            for fd in os.scandir(f"/proc/{entry.name}/fd"):
                if os.readlink(fd.path) in locks:
                    return int(entry.name)
        except OSError:
            continue
    return None


class Instance:
    """`corvanelle` in a home of its own; `command` (default: PROGRAM alone) starts it, and the
    instance is there once its application serves."""

    def __init__(self, program, command=None, prepare=None):
        self.program = program
        self.home = tempfile.mkdtemp(prefix="entry-figures-")
        self.runtime = os.path.join(self.home, "runtime")
        os.mkdir(self.runtime, 0o700)
        instance = os.path.join(self.home, "instance")
        self.env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        CORVANELLE_INSTANCE_FOLDER=instance,
                        QT_QPA_PLATFORM="offscreen")
        if prepare:
            prepare(self)
        # A start either becomes the application or ends once its application serves: the
        # application is whoever holds the lock.
        self.started_at = time.perf_counter()
        self.start = subprocess.Popen(command or [program], env=self.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
        socket = os.path.join(self.runtime, "corvanelle.socket")
        locks = {os.path.join(self.runtime, "corvanelle.lock"), os.path.join(instance, "corvanelle.lock")}
        deadline = time.monotonic() + 60
        self.pid = None
        while self.pid is None:
            if os.path.exists(socket):
                self.pid = lock_holder(locks)
            if time.monotonic() > deadline or (self.pid is None and self.start.poll() not in (None, 0)):
                raise SystemExit(f"{program} did not start serving")
            time.sleep(0.01)

    def hand_over(self, link):
        start = time.perf_counter()
        code = subprocess.call([self.program, link], env=self.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if code != 0:
            raise SystemExit(f"{self.program} {link}: exit {code}")
        return elapsed

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        deadline = time.monotonic() + 30
        while running(self.pid) and time.monotonic() < deadline:
            self.start.poll()  # reaps the application where the start became it
            time.sleep(0.05)
        if running(self.pid):
            os.kill(self.pid, signal.SIGKILL)
        if self.start.poll() is None:  # a launcher that still waits for it
            os.killpg(self.start.pid, signal.SIGTERM)
        self.start.wait()
        subprocess.call(["rm", "-rf", self.home])


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def watch(out):
    """As another user: sweeps /proc/*/cmdline, writes "token first last" per token seen."""
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)
    seen = {}
    sweeps = 0
    started = time.perf_counter()
    signal.signal(signal.SIGTERM, lambda *_: None)
    stop = os.open(out + ".stop", os.O_RDONLY | os.O_NONBLOCK)
    while True:
        try:
            if os.read(stop, 1):
                break
        except BlockingIOError:
            pass
        for entry in os.scandir("/proc"):
            if not entry.name.isdigit():
                continue
            try:
                with open(f"/proc/{entry.name}/cmdline", "rb") as cmdline:
                    text = cmdline.read()
            except OSError:
                continue
            at = text.find(TOKEN.encode())
            if at >= 0:
                token = text[at:].split(b"\0")[0].decode(errors="replace")
                now = time.perf_counter()
                first, _ = seen.get(token, (now, now))
                seen[token] = (first, now)
        sweeps += 1
    with open(out, "w") as result:
        result.write(f"sweep {(time.perf_counter() - started) / max(sweeps, 1)}\n")
        for token, (first, last) in seen.items():
            result.write(f"{token} {first} {last}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--tries", type=int, default=10)
    parser.add_argument("--crowd", type=int, default=300)
    options = parser.parse_args()

    crowd = [subprocess.Popen(["sleep", "3600"]) for _ in range(options.crowd)]
    instances = [Instance(program) for program in options.programs]
    try:
        time.sleep(5)  # the start's own work is done
        before = [cpu_seconds(i.pid) for i in instances]
        time.sleep(options.idle)
        idle = [(cpu_seconds(i.pid) - b) * 60.0 / options.idle for i, b in zip(instances, before)]

        for instance, cpu in zip(instances, idle):
            result = tempfile.mktemp(prefix="entry-watch-")
            os.mkfifo(result + ".stop", 0o644)
            watcher = os.fork()
            if watcher == 0:
                try:
                    watch(result)
                finally:
                    os._exit(0)
            stop = os.open(result + ".stop", os.O_WRONLY)
            times = []
            floor = []
            for attempt in range(options.tries):
                start = time.perf_counter()
                subprocess.call(["/bin/true"], env=instance.env)
                floor.append(time.perf_counter() - start)
                times.append(instance.hand_over(f"corvanelle://example.invalid/?{TOKEN}{attempt}"))
                time.sleep(0.3)
            time.sleep(0.5)
            os.write(stop, b"x")
            os.close(stop)
            os.waitpid(watcher, 0)
            with open(result) as lines:
                sweep = float(lines.readline().split()[1])
                windows = [float(last) - float(first) for _, first, last in (line.split() for line in lines)]
            os.unlink(result)
            os.unlink(result + ".stop")
            print(f"{instance.program}")
            print(f"  idle CPU:  {cpu:.3f} s per minute ({options.crowd} extra processes)")
            print(f"  hand-over: median {statistics.median(times) * 1000:.1f} ms, "
                  f"min {min(times) * 1000:.1f}, max {max(times) * 1000:.1f} ({options.tries} tries; "
                  f"/bin/true: median {statistics.median(floor) * 1000:.1f} ms)")
            shown = f"max {max(windows) * 1000:.1f} ms, median {statistics.median(windows) * 1000:.1f} ms" \
                if windows else "never seen"
            print(f"  link seen by another uid in {len(windows)} of {options.tries} hand-overs: {shown} "
                  f"(a sweep of /proc takes {sweep * 1000:.1f} ms)")
            sys.stdout.flush()
    finally:
        for instance in instances:
            instance.stop()
        for process in crowd:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
