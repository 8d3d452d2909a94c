"""Element look-ups, typing, clicks, pointer strokes and screenshots through
WebDriver, for tests that use the page as a physician does."""
import os
import subprocess
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def find(session, css):
    return session.cmd("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]


def find_by_text(session, tag, text):
    xpath = f"//{tag}[normalize-space(.)='{text}']"
    return session.cmd("POST", "/element", {"using": "xpath", "value": xpath})[ELEMENT]


def click(session, element):
    session.cmd("POST", f"/element/{element}/click", {})


def type_into(session, element, text):
    session.cmd("POST", f"/element/{element}/value", {"text": text})


def value_of(session, css):
    return session.execute("return document.querySelector(arguments[0]).value;", css)


def wait_for_css(session, css, timeout=20):
    return session.wait_for("return !!document.querySelector(%r);" % css, timeout)


def wait_for_text(session, text, timeout=20):
    return session.wait_for("return document.body.innerText.includes(%r);" % text, timeout)


def stroke(session, element, points):
    """Presses the mouse at the first point, moves through the others and
    releases at the last; points are offsets from the element's centre."""
    steps = [{"type": "pointerMove", "duration": 0, "origin": {ELEMENT: element}, "x": points[0][0], "y": points[0][1]},
             {"type": "pointerDown", "button": 0}]
    for x, y in points[1:]:
        steps.append({"type": "pointerMove", "duration": 30, "origin": {ELEMENT: element}, "x": x, "y": y})
    steps.append({"type": "pointerUp", "button": 0})
    session.cmd("POST", "/actions", {"actions": [
        {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": steps}]})
    session.cmd("DELETE", "/actions")


def save_screenshot(session, name):
    """Keeps a PNG of the X display, the window as the physician sees it, when
    SORMAVINE_SCREENSHOT_DIR names a folder (ImageMagick's import takes it)."""
    folder = os.environ.get("SORMAVINE_SCREENSHOT_DIR")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    time.sleep(0.4)  # let the buttons' transitions settle
    subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=True, timeout=30)
