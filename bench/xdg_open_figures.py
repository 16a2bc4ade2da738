#!/usr/bin/env python3
"""The time from `xdg-open` of a personal link until xdg-open has ended, for builds side by side.

    scripts/with-test-services bench/xdg_open_figures.py PROGRAM [PROGRAM ...]

For each PROGRAM (a `corvanelle` executable) a home of its own gets a desktop entry whose Exec
runs PROGRAM and that is the default for corvanelle: links. Generic xdg-open (no desktop
named) runs that Exec and waits for it to end, as launchers that wait do:
  cold   no instance serves: the start becomes the application;
  warm   an instance serves: the start hands the link over.
A launcher still waiting after --cap seconds counts as the cap. The builds take turns.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from entry_figures import Instance

LINK = "corvanelle://open?link=https%3A%2F%2Fxdg.example.net%2Fs%2Fxdg-open-figures-token"
ENTRY = "app.corvanelle.Corvanelle.desktop"


def register(instance):
    applications = os.path.join(instance.env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, ENTRY), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Corvanelle\n"
                    f"Exec={instance.program} %u\nMimeType=x-scheme-handler/corvanelle;\n")
    subprocess.run(["xdg-mime", "default", ENTRY, "x-scheme-handler/corvanelle"],
                   env=instance.env, check=True)


def xdg_open_env(env):
    # Generic xdg-open: no desktop named, so it runs the entry's Exec itself.
    return {k: v for k, v in env.items()
            if k not in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID")}


def ended_within(process, started, cap):
    try:
        process.wait(max(cap - (time.perf_counter() - started), 0))
        return time.perf_counter() - started
    except subprocess.TimeoutExpired:
        return cap


def cold(program, cap):
    def prepare(instance):
        register(instance)
        instance.env = xdg_open_env(instance.env)

    instance = Instance(program, command=["xdg-open", LINK], prepare=prepare)
    elapsed = ended_within(instance.start, instance.started_at, cap)
    instance.stop()
    return elapsed


def warm(program, cap):
    instance = Instance(program, prepare=register)
    started = time.perf_counter()
    launcher = subprocess.Popen(["xdg-open", LINK], env=xdg_open_env(instance.env),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = ended_within(launcher, started, cap)
    if launcher.poll() is None:
        launcher.kill()
        launcher.wait()
    instance.stop()
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cap", type=float, default=10.0)
    options = parser.parse_args()
    figures = {(p, kind): [] for p in options.programs for kind in ("cold", "warm")}
    for _ in range(options.rounds):
        for program in options.programs:
            figures[(program, "cold")].append(cold(program, options.cap))
            figures[(program, "warm")].append(warm(program, options.cap))
    print("load average %.2f %.2f %.2f" % os.getloadavg())
    for program in options.programs:
        for kind in ("cold", "warm"):
            times = figures[(program, kind)]
            capped = sum(1 for t in times if t >= options.cap)
            print(f"{program} {kind}: median {statistics.median(times):.3f} s "
                  f"(min {min(times):.3f}, max {max(times):.3f}; {capped} of {len(times)} at the cap)")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
