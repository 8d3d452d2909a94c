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


def sign_in_to_shell(session):
    """Signs in with the demo service's code, then walks the gates as the
    physician does: consent, the onboarding's signature when the profile has
    none yet, and on to the shell."""
    from webdriver import host_call
    call = lambda args: session.execute_async(host_call("return await host.invoke(%s);" % args))
    challenge = call("'request_whatsapp_code', {input: {phoneE164: '+5511987654321', purpose: 'phone_access'}}")
    call("'verify_whatsapp_code', {input: {challengeId: '%s', code: '123456'}}" % challenge["ok"]["challenge_id"])
    # The page learns of the stored session as it would at the next start.
    session.cmd("POST", "/refresh", {})
    if not wait_for_text(session, "Autorizar envio à IA e continuar"):
        raise AssertionError("consent was not asked:\n" + session.execute("return document.body.innerText"))
    click(session, find_by_text(session, "button", "Autorizar envio à IA e continuar"))
    if not session.wait_for("return !!document.querySelector(\"nav[aria-label='Menu do Sormavine']\")"
                            " || !!document.querySelector('#signature-save');"):
        raise AssertionError("neither onboarding nor the shell showed")
    if session.execute("return !!document.querySelector('#signature-save');"):
        session.execute("const uf = document.querySelector('#signature-uf');"
                        "uf.value = 'SP'; uf.dispatchEvent(new Event('change', {bubbles: true}));")
        stroke(session, find(session, "#signature-canvas"), [(-150, 0), (-50, 30), (50, -20), (150, 10)])
        if not session.wait_for("return !document.querySelector('#signature-save').disabled;"):
            raise AssertionError("the signature could not be saved")
        click(session, find(session, "#signature-save"))
    if not wait_for_css(session, "nav[aria-label='Menu do Sormavine']"):
        raise AssertionError("the shell did not show:\n" + session.execute("return document.body.innerText"))


def open_menu_entry(session, label):
    """Chooses a screen in the side menu; the entries under "Configurações" open that group first."""
    nav = "//nav[@aria-label='Menu do Sormavine']"
    entry = f"{nav}//*[self::button or self::a][normalize-space(.)='{label}']"
    if not session.execute("return !!document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;", entry):
        click(session, find_xpath(session, f"{nav}//button[normalize-space(.)='Configurações']"))
    click(session, find_xpath(session, entry))


def find_xpath(session, xpath):
    return session.cmd("POST", "/element", {"using": "xpath", "value": xpath})[ELEMENT]


def click_button(session, text, timeout=20):
    """Waits for an enabled button whose text is `text` and clicks it."""
    xpath = f"//button[not(@disabled)][normalize-space(.)='{text}']"
    if not session.wait_for("return !!document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
                            .replace("arguments[0]", repr(xpath)), timeout):
        raise AssertionError(f"no enabled button {text!r}:\n" + session.execute("return document.body.innerText"))
    click(session, find_xpath(session, xpath))


def watch_pdf_fetches(session):
    """Records in window.__pdfFetches every address of the local PDF scheme the
    page fetches (the renderer reads such addresses through XMLHttpRequest)."""
    session.execute("""
        window.__pdfFetches = [];
        const original = window.fetch;
        window.fetch = (input, init) => {
            const url = String(input instanceof Request ? input.url : input);
            if (url.startsWith('sormavine-pdf:')) window.__pdfFetches.push(url);
            return original(input, init);
        };
        const open = XMLHttpRequest.prototype.open;
        XMLHttpRequest.prototype.open = function (method, url, ...rest) {
            if (String(url).startsWith('sormavine-pdf:')) window.__pdfFetches.push(String(url));
            return open.call(this, method, url, ...rest);
        };""")


def served_bytes(session, url):
    """The bytes the program serves at `url` of the local PDF scheme."""
    import base64
    from webdriver import host_call
    served = session.execute_async(host_call("""
        const bytes = new Uint8Array(await (await fetch('%s')).arrayBuffer());
        let text = ''; for (const b of bytes) text += String.fromCharCode(b);
        return btoa(text);""" % url))["ok"]
    return base64.b64decode(served)


def sign_on_onboarding(session, wait):
    """The demo physician has no signature yet: draws one on the onboarding
    screen's pad and saves it. `wait` waits for a script to return true."""
    wait("return !!document.getElementById('signature-canvas')")
    session.execute("""
        const pad = document.getElementById('signature-canvas');
        const box = pad.getBoundingClientRect();
        const at = (x, y, type) => pad.dispatchEvent(new PointerEvent(type, {
            pointerId: 7, pointerType: 'mouse', button: 0, buttons: type === 'pointerup' ? 0 : 1,
            bubbles: true, clientX: box.left + x, clientY: box.top + y}));
        at(20, 40, 'pointerdown');
        for (let i = 1; i <= 10; i++) at(20 + i * 15, 40 + (i % 3) * 10, 'pointermove');
        at(170, 50, 'pointerup');
    """)
    wait("return !document.getElementById('signature-save').disabled")
    session.execute("document.getElementById('signature-save').click()")
