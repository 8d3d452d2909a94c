"""Opens the client's real window and the bare window side by side through WebKitWebDriver, times batches of
`runtime_info` round trips in each in turn (so that the machine's load weighs on both alike), then puts
calls in flight together in each, and prints the medians, their ratio and how many calls were answered."""
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from webdriver import Session  # noqa: E402

build, count, in_flight = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
BATCHES = 20
with open(os.path.join(HERE, "round_trips.js"), encoding="utf-8") as f:
    SHARED = f.read()


def run(session, call):
    script = SHARED + "\nconst done = arguments[arguments.length - 1];\n" + call + ".then(r => done(r));"
    return session.cmd("POST", "/execute/async", {"script": script, "args": []}, timeout=120)


def open_window(binary):
    session = Session(binary)
    session.cmd("POST", "/timeouts", {"script": 110000})
    if not session.wait_for("return document.readyState === 'complete'"):
        session.close()
        sys.exit(f"{binary}: the page did not load")
    return session


bare = open_window(os.path.join(build, "bench", "bridge", "bench_bare_bridge"))
try:
    client = open_window(os.path.join(build, "src", "sormavine-desktop"))
    try:
        time.sleep(1)  # let both pages settle
        for session in (bare, client):
            run(session, "roundTrips(200)")  # warm up
        times = {"bare": [], "client": []}
        batch = max(1, count // BATCHES)
        for _ in range(BATCHES):
            times["bare"].append(run(bare, f"roundTrips({batch})"))
            times["client"].append(run(client, f"roundTrips({batch})"))
        answered = {"bare": run(bare, f"inFlight({in_flight})"), "client": run(client, f"inFlight({in_flight})")}
    finally:
        client.close()
finally:
    bare.close()

mc, mb = statistics.median(times["client"]), statistics.median(times["bare"])
print(f"runtime_info round trip, median of {BATCHES} batches of {batch}: {mc * 1000:.0f} µs")
print(f"bare script-message round trip, median of {BATCHES} batches of {batch}: {mb * 1000:.0f} µs")
print(f"ratio: {mc / mb:.2f}")
print(f"calls in flight answered: client {answered['client']} of {in_flight}, bare {answered['bare']} of {in_flight}")
if answered["client"] != in_flight:
    sys.exit("calls were lost")
