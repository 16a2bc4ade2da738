#!/usr/bin/env python3
"""How long `scripts/run` takes to show the window with nothing changed, for one or more
checkouts side by side.

    scripts/with-test-services bench/run_figures.py CHECKOUT [CHECKOUT ...]

For each CHECKOUT (a folder holding scripts/run, built once beforehand: a first run here builds
what is missing and is not counted) `scripts/run` is started in a fresh home on the display of
the test services, and the time until a visible window named "Corvanelle" is on the display is
taken; then the application is stopped. The checkouts take turns, so that the machine's load
meets them alike; each line names the load average at its end.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def window_shown():
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvanelle$"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def stop_application(env):
    """Ends the application serving the instance of `env` and waits until it is gone."""
    found = subprocess.run([os.path.join(HERE, "..", "scripts", "instance-pid")], env=env,
                           capture_output=True, text=True)
    if found.returncode != 0:
        return
    pid = int(found.stdout)
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 15
    while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
        time.sleep(0.01)
    if os.path.exists(f"/proc/{pid}"):
        os.kill(pid, signal.SIGKILL)


def time_to_window(checkout, limit):
    home = tempfile.mkdtemp(prefix="run-figures-")
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = {k: v for k, v in os.environ.items()
           if k not in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
    # An instance of its own each time: the application outlives scripts/run.
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime,
               CORVANELLE_INSTANCE_FOLDER=os.path.join(home, "instance"))
    log = open(os.path.join(home, "run.log"), "w+")
    try:
        start = time.monotonic()
        run = subprocess.Popen([os.path.join(checkout, "scripts", "run")], env=env,
                               stdout=log, stderr=subprocess.STDOUT)
        try:
            while not window_shown():
                if run.poll() not in (None, 0) or time.monotonic() - start > limit:
                    log.seek(0)
                    sys.exit(f"run_figures: {checkout}: no window (exit {run.returncode}):\n{log.read()}")
                time.sleep(0.005)
            return time.monotonic() - start
        finally:
            run.wait(60)  # scripts/run ends once its application serves
            stop_application(env)
    finally:
        log.close()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("checkouts", nargs="+")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--limit", type=float, default=600, help="seconds to wait for a window")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("run_figures: no display: run under scripts/with-test-services")
    for checkout in args.checkouts:
        time_to_window(checkout, args.limit)  # builds what is missing; not counted
    figures = {checkout: [] for checkout in args.checkouts}
    for round_ in range(1, args.rounds + 1):
        for checkout in args.checkouts:
            figures[checkout].append(time_to_window(checkout, args.limit))
        shown = ", ".join(f"{figures[c][-1]:.2f} s" for c in args.checkouts)
        print(f"round {round_}: {shown}; load average %.2f %.2f %.2f" % os.getloadavg())
    for checkout in args.checkouts:
        print(f"{checkout}: median {statistics.median(figures[checkout]):.2f} s "
              f"(min {min(figures[checkout]):.2f}, max {max(figures[checkout]):.2f}) of {args.rounds}")


if __name__ == "__main__":
    main()
