"""Signs in to the fake service in the client's real window (driven through WebKitWebDriver), then repeats
one command after another through the page's own bridge module, and reads the resident memory of the native
process and of its web process every so many calls. Prints, for each command, the growth per call after the
warm-up: the slope of a least-squares line through the readings, so that one reading weighs little.

Each reading is taken once the program has had no call for a while: WebKit keeps the JavaScript context of
script messages until ten idle seconds have passed, and with it every value made for a message that its
collector has not freed yet, a few megabytes after some thousands of calls. Read while calls go on, that
garbage would look like growth; what a call leaves behind stays after the context is gone."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from service import FakeServiceProcess  # noqa: E402
from stored_token import clear_stored_token  # noqa: E402
from webdriver import Session, host_call  # noqa: E402

build, calls = sys.argv[1], int(sys.argv[2])
WARM_UP = 100
READINGS = 4  # after the warm-up, one every calls / READINGS
SETTLE = 15  # seconds without a call before each reading
# A request to the service, its reply after the message is answered; a worker
# with a later reply that reads the stored session from the Secret Service and
# renews it (one request, its own reply smaller); a reply given while the
# message is handled.
COMMANDS = [("get_me", calls), ("bootstrap_session", max(calls // 2, READINGS)), ("runtime_info", 2 * calls)]


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for {pid}")


def children(pid):
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children") as f:
            found += [int(child) for child in f.read().split()]
    return found


def comm(pid):
    with open(f"/proc/{pid}/comm") as f:
        return f.read().strip()


def processes(driver_pid):
    """The program (a descendant of the driver) and its web process."""
    queue, native = [driver_pid], None
    while queue and native is None:
        pid = queue.pop(0)
        for child in children(pid):
            if "sormavine-desktop".startswith(comm(child)):
                native = child
            queue.append(child)
    if native is None:
        sys.exit("the program's process was not found")
    web = [child for child in children(native) if comm(child).startswith("WebKitWebProces")]
    if not web:
        sys.exit("the program has no web process")
    return native, web[0]


def repeat(session, command, count):
    """`count` calls of `command`, one after another; how many were answered without an error."""
    script = host_call(
        "let ok = 0, last = null;\n"
        "for (let i = 0; i < %d; i++) {\n"
        "  try { await host.invoke('%s', {}); ok++; } catch (e) { last = e; }\n"
        "}\n"
        "return {ok, last: last === null ? null : JSON.stringify(last)};" % (count, command))
    reply = session.cmd("POST", "/execute/async", {"script": script, "args": []}, timeout=900)
    if "ok" not in reply or reply["ok"]["ok"] != count:
        sys.exit(f"{command}: not every call was answered: {reply}")


def slope(points):
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    return sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)


def settled(done, native, web):
    time.sleep(SETTLE)
    return done, rss_kib(native), rss_kib(web)


def soak(session, native, web, command, count):
    repeat(session, command, WARM_UP)
    step = max(1, count // READINGS)
    readings = [settled(0, native, web)]
    busy = [0, 0]  # read right after each batch, before settling
    done = 0
    while done < count:
        batch = min(step, count - done)
        repeat(session, command, batch)
        done += batch
        busy = [max(busy[0], rss_kib(native)), max(busy[1], rss_kib(web))]
        readings.append(settled(done, native, web))
    print(f"{command}, {count} calls after {WARM_UP} to warm up; resident memory {SETTLE} s after every {step} calls:")
    for i, name in ((1, "native process"), (2, "web process")):
        per_call = slope([(r[0], r[i]) for r in readings])
        series = ", ".join(f"{r[i] / 1024:.1f}" for r in readings)
        print(f"  {name + ':':16}{per_call:+.3f} KiB a call ({(readings[-1][i] - readings[0][i]) / 1024:+.1f} MiB: "
              f"{series} MiB; at most {busy[i - 1] / 1024:.1f} MiB right after a batch)", flush=True)


os.environ.setdefault("SORMAVINE_FAKE_SERVICE", os.path.join(build, "tests", "fake_service", "sormavine-fake-service"))
clear_stored_token()
service = FakeServiceProcess()
try:
    session = Session(os.path.join(build, "src", "sormavine-desktop"))
    try:
        session.cmd("POST", "/timeouts", {"script": 890000})
        if not session.wait_for("return document.readyState === 'complete'"):
            sys.exit("the page did not load")
        call = lambda args: session.execute_async(host_call("return await host.invoke(%s);" % args))
        challenge = call("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")
        signed = call("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["ok"]["challenge_id"])
        if "ok" not in signed:
            sys.exit(f"could not sign in: {signed}")
        time.sleep(2)  # let the page's own first calls after signing in settle
        native, web = processes(session.driver.pid)
        for command, count in COMMANDS:
            soak(session, native, web, command, count)
    finally:
        session.close()
finally:
    service.stop()
    clear_stored_token()
