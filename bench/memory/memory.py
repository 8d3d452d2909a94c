"""Starts the client (with no stored session it stops at the sign-in screen) and the bare window in
turn, waits for each to settle, and reads the resident memory of the program and of its web process."""
import os
import statistics
import subprocess
import sys
import time

build, runs = sys.argv[1], int(sys.argv[2])
SETTLE = 6  # seconds: the page loaded, its fonts and the sign-in screen drawn, the web process idle
programs = {
    "client": [os.path.join(build, "src", "sormavine-desktop")],
    "bare window": [os.path.join(build, "bench", "startup", "bench_startup_floor")],
}


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def web_process(pid):
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as f:
            for child in f.read().split():
                with open(f"/proc/{child}/comm") as c:
                    if c.read().strip().startswith("WebKitWebProces"):
                        return int(child)
    return None


def measure(argv):
    program = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(SETTLE)
        web = web_process(program.pid)
        if web is None:
            sys.exit(f"{argv[0]}: no web process")
        return rss_kib(program.pid), rss_kib(web)
    finally:
        program.terminate()
        program.wait(10)


samples = {name: [] for name in programs}
for _ in range(runs):
    for name, argv in programs.items():
        samples[name].append(measure(argv))

median = {name: tuple(statistics.median(s[i] for s in values) / 1024 for i in (0, 1)) for name, values in samples.items()}
(cn, cw), (bn, bw) = median["client"], median["bare window"]
print(f"native process: client {cn:.1f} MiB, bare window {bn:.1f} MiB: +{cn - bn:.1f} MiB, ratio {cn / bn:.2f} "
      "(goal: at most +20 MiB)")
print(f"web process: client {cw:.1f} MiB, bare window {bw:.1f} MiB: +{cw - bw:.1f} MiB, ratio {cw / bw:.2f} "
      "(goal: at most +25 MiB)")
print(f"both: ratio {(cn + cw) / (bn + bw):.2f} (median of {runs})")
