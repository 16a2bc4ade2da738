#!/usr/bin/env python3
"""How long a link handed to `corvanelle` on its command line is readable by another user.

    scripts/with-test-services bench/cmdline_exposure.py BEFORE AFTER [--runs 200] [--busy N]

BEFORE and AFTER are two `corvanelle` executables. Each gets a serving instance in a home of its
own (bench/entry_figures.py), then `PROGRAM LINK` is run --runs times for each, the two taking
turns so that the machine's load meets them alike. Meanwhile a watcher running as uid 65534
reads every /proc/*/cmdline once per millisecond and notes when it first and last saw each link.
Printed per program: in how many hand-overs the link was seen, and the longest time between the
first and the last sighting (a link seen in one sweep only counts as 0 ms: it was there for
less than about one sweep). --busy starts N busy loops for the run, to load the machine; the
load average before and after is printed. --xdg-open adds a third row: generic `xdg-open LINK`
(no desktop environment named) opening AFTER through a desktop entry, which shows how long the
link stays on xdg-open's own command line. A last row, the floor, runs a statically linked
program that exits at once in place of `corvanelle`: what the kernel's exec and the wait for a
CPU show of any command line. Needs root (for the watcher's uid) and a C compiler.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entry_figures import Instance  # noqa: E402

TOKEN = "cmdline-exposure-"

# Sweeps /proc every millisecond until SIGTERM, then prints "token first last sweeps" lines
# (nanoseconds of CLOCK_MONOTONIC) and "sweep <mean ns>".
WATCHER = r"""
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#define TOKEN "%TOKEN%"
static volatile sig_atomic_t stop;
static void onTerm(int s) { (void)s; stop = 1; }
struct seen { char token[64]; long long first, last; int sweeps; };
static struct seen seen[100000];
static int count;
static long long now(void) {
    struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}
int main(void) {
    signal(SIGTERM, onTerm);
    long long sweeps = 0, busy = 0;
    char buffer[8192];
    struct timespec next; clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop) {
        long long begin = now();
        DIR* proc = opendir("/proc");
        struct dirent* entry;
        while (proc && (entry = readdir(proc))) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            char path[64]; snprintf(path, sizeof path, "/proc/%s/cmdline", entry->d_name);
            int fd = open(path, O_RDONLY);
            if (fd < 0) continue;
            ssize_t n = read(fd, buffer, sizeof buffer - 1);
            close(fd);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) if (!buffer[i]) buffer[i] = ' ';
            buffer[n] = 0;
            char* at = strstr(buffer, TOKEN);
            if (!at) continue;
            char token[64]; sscanf(at, "%63s", token);
            long long t = now();
            int k = 0;
            while (k < count && strcmp(seen[k].token, token)) ++k;
            if (k == count && count < 100000) { strcpy(seen[count].token, token); seen[count].first = t; seen[count].sweeps = 0; ++count; }
            if (k < count) { seen[k].last = t; seen[k].sweeps++; }
        }
        if (proc) closedir(proc);
        busy += now() - begin;
        ++sweeps;
        next.tv_nsec += 1000000;
        if (next.tv_nsec >= 1000000000) { next.tv_nsec -= 1000000000; ++next.tv_sec; }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t);
        if (t.tv_sec > next.tv_sec || (t.tv_sec == next.tv_sec && t.tv_nsec > next.tv_nsec)) next = t;
    }
    for (int k = 0; k < count; ++k) printf("%s %lld %lld %d\n", seen[k].token, seen[k].first, seen[k].last, seen[k].sweeps);
    printf("sweep %lld\n", sweeps ? busy / sweeps : 0);
    return 0;
}
"""


class Floor:
    """A statically linked program that ends at once, given the same link."""

    def __init__(self, folder):
        source = os.path.join(folder, "floor.c")
        with open(source, "w") as file:
            file.write("int main(void) { return 0; }\n")
        self.program = os.path.join(folder, "floor")
        subprocess.check_call(["cc", "-O2", "-static-pie", "-o", self.program, source])

    def hand_over(self, link):
        subprocess.check_call([self.program, link])

    def stop(self):
        pass


def build_watcher(folder):
    source = os.path.join(folder, "watcher.c")
    with open(source, "w") as file:
        file.write(WATCHER.replace("%TOKEN%", TOKEN))
    program = os.path.join(folder, "watcher")
    subprocess.check_call(["cc", "-O2", "-o", program, source])
    os.chmod(folder, 0o755)
    return program


class XdgOpen:
    """Generic `xdg-open LINK` (no desktop environment named) in `instance`'s home, opening its
    program through a desktop entry for x-scheme-handler/corvanelle, as a desktop without D-Bus
    activation would."""

    def __init__(self, instance):
        self.instance = instance
        self.env = dict(instance.env)
        for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
            self.env.pop(name, None)
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(applications, "app.corvanelle.Corvanelle.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Corvanelle\n"
                        f"Exec={instance.program} %u\nMimeType=x-scheme-handler/corvanelle;\n")
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as mimeapps:
            mimeapps.write("[Default Applications]\nx-scheme-handler/corvanelle=app.corvanelle.Corvanelle.desktop\n")

    def hand_over(self, link):
        code = subprocess.call(["xdg-open", link], env=self.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if code != 0:
            raise SystemExit(f"xdg-open {link}: exit {code}")

    def stop(self):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--busy", type=int, default=0)
    parser.add_argument("--xdg-open", action="store_true")
    options = parser.parse_args()

    # Not named after TOKEN: the watcher looks for it in every command line.
    folder = tempfile.mkdtemp(prefix="exposure-bench-")
    watcher_program = build_watcher(folder)
    names = {"before": options.before, "after": options.after}
    instances = {name: Instance(program) for name, program in names.items()}
    if options.xdg_open:
        instances["xdg-open"] = XdgOpen(instances["after"])
        names["xdg-open"] = f"xdg-open opening {options.after}"
    instances["floor"] = Floor(folder)
    names["floor"] = "a static program that exits at once"
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(options.busy)]
    try:
        time.sleep(2)
        load_before = os.getloadavg()
        watcher = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                    watcher_program], stdout=subprocess.PIPE, text=True)
        time.sleep(0.5)
        for run in range(options.runs):
            for name, instance in instances.items():
                instance.hand_over(f"corvanelle://example.invalid/connect?token={TOKEN}{name}-{run}")
                time.sleep(0.01)
        time.sleep(0.5)
        watcher.terminate()
        output, _ = watcher.communicate()
        load_after = os.getloadavg()
    finally:
        for process in busy:
            process.kill()
            process.wait()
        for instance in instances.values():
            instance.stop()
        subprocess.call(["rm", "-rf", folder])

    sightings = {}
    sweep_ns = 0
    for line in output.splitlines():
        fields = line.split()
        if fields[0] == "sweep":
            sweep_ns = int(fields[1])
            continue
        token, first, last = fields[0], int(fields[1]), int(fields[2])
        sightings[token[len(TOKEN):]] = (last - first) / 1e6

    print(f"load average {load_before[0]:.1f} before the run, {load_after[0]:.1f} after; "
          f"{options.busy} busy loops; {os.cpu_count()} CPUs; a sweep of /proc took {sweep_ns / 1e6:.2f} ms "
          f"on average, one started every 1 ms at most")
    for name, program in names.items():
        windows = [ms for token, ms in sightings.items() if token.startswith(name + "-")]
        shown = f"longest {max(windows):.1f} ms between first and last sighting" if windows else "never seen"
        print(f"  {name:8} {program}: link seen in {len(windows)} of {options.runs} starts; {shown}")


if __name__ == "__main__":
    main()
