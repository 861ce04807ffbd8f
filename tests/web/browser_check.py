#!/usr/bin/python3
"""The web remote's page in headless Chromium, against the running application.

Checks, in order: the code screen refuses a wrong code with the server's reason and takes the
right one; the units are listed as the window lists them, a name's right-to-left override drawn
as '?'; channel 4 toggled on the phone puts
exactly that control state on the unit's wire and shows on the phone and on the tablet; a toggle
clicked in the application's window shows on both pages; with the simulator's process frozen the
phone says the chosen unit is not answering and turns its mutes off, and shows it linked again
after the thaw; a typed attenuation the program refuses sends nothing and the page says why, one
it takes reaches the unit; the phone's 375 px width needs no horizontal scrolling; a finger
dragging the attenuation moves the readout with it and sends the value at most every 100 ms and
once when it lifts; held sideways (667x375) the phone shows every mute and the attenuation at
once, upright (375x667) the attenuation and the latest outcome at any scroll position, nothing
covering them; neither page logged an error or a warning to its console; once the program has
stopped, both pages say they are not connected to it and every dot is grey, and the phone still
shows the latest outcome when scrolled down.

Run by web-remote-browser.sh inside the isolated network namespace; every wait is for a state,
bounded.
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

BOUND = 20  # seconds for any one state to come
DRAG_SEND_MS = 100  # the page's least interval between two sends of a drag
NOT_CONNECTED = "Not connected to the program. Reconnecting..."
UNKNOWN_DOT = "rgb(128, 128, 128)"


def browser(phone):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps"):
        options.add_argument(argument)
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": 375, "height": 667, "pixelRatio": 2.0, "touch": True}})
    else:
        options.add_argument("--window-size=1024,768")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    # The driver's own path: Selenium must not look for (or fetch) one itself.
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def wait(driver, condition, what):
    try:
        return WebDriverWait(driver, BOUND, poll_frequency=0.05).until(lambda d: condition(d))
    except Exception:
        raise AssertionError(what)


def state(driver):
    return driver.find_element(By.TAG_NAME, "body").get_attribute("data-state")


def log_in(driver, url, code):
    driver.get(url)
    wait(driver, lambda d: state(d) in ("code", "remote"), "the page showed neither screen")
    if state(driver) == "code":
        field = driver.find_element(By.ID, "code")
        field.clear()
        field.send_keys(code)
        driver.find_element(By.ID, "connect").click()
    wait(driver, lambda d: state(d) == "remote", "the right code did not open the remote")


def choose_unit(driver, ip):
    entry = wait(driver, lambda d: next((e for e in d.find_elements(By.CSS_SELECTOR, "#units .unit")
                                         if ip in e.text), None), f"no entry for {ip}")
    entry.click()
    wait(driver, lambda d: ip in d.find_element(By.CSS_SELECTOR, "#units .unit.selected").text,
         f"{ip} was not chosen")


def mute_button(driver, channel):
    return driver.find_element(By.CSS_SELECTOR, f'#mutes button.mute[data-channel="{channel}"]')


def shows_muted(driver, channel):
    return mute_button(driver, channel).get_attribute("aria-pressed") == "true"


def wire_has(sim_log, pattern):
    with open(sim_log, encoding="utf-8", errors="replace") as log:
        return any(re.search(pattern, line) for line in log)


def wait_for_wire(sim_log, pattern, what):
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        if wire_has(sim_log, pattern):
            return
        time.sleep(0.05)
    raise AssertionError(what)


def wire_count(sim_log, pattern):
    with open(sim_log, encoding="utf-8", errors="replace") as log:
        return sum(1 for line in log if re.search(pattern, line))


def wire_attenuations(sim_log, ip):
    pattern = re.compile(rf"^{re.escape(ip)} .*link <- control state .* attenuation (\d+) ")
    with open(sim_log, encoding="utf-8", errors="replace") as log:
        return [int(m.group(1)) for m in (pattern.search(line) for line in log) if m]


def format_db(db):
    return f"{0.0 if db == 0 else db:.1f} dB"


def set_viewport(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 2.0, "mobile": True,
        "screenOrientation": {"type": "landscapePrimary", "angle": 90} if width > height
        else {"type": "portraitPrimary", "angle": 0}})
    wait(driver, lambda d: d.execute_script("return [innerWidth, innerHeight];") == [width, height],
         f"the phone did not take {width}x{height}")


# For each element a selector matches: shown, inside the viewport, and the element found at its
# centre is the element itself (or inside it), so nothing covers it.
UNCOVERED_JS = """
const problems = [];
for (const selector of arguments[0]) {
  const found = Array.from(document.querySelectorAll(selector));
  if (found.length === 0) problems.push(`${selector}: absent`);
  found.forEach((e, i) => {
    const name = found.length > 1 ? `${selector} #${i + 1}` : selector;
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) { problems.push(`${name}: not shown`); return; }
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) {
      problems.push(`${name}: outside the ${innerWidth}x${innerHeight} viewport `
        + `(${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)})`);
      return;
    }
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || !(hit === e || e.contains(hit)))
      problems.push(`${name}: covered by ${hit ? hit.outerHTML.slice(0, 80) : 'nothing'}`);
  });
}
return problems;
"""


def covered(driver, selectors):
    return driver.execute_script(UNCOVERED_JS, selectors)


def scroll(driver, where):
    driver.execute_script("window.scrollTo(0, arguments[0] === 'top' ? 0 : document.documentElement.scrollHeight);",
                          where)
    scrolled = driver.execute_script("return window.scrollY;")
    assert (scrolled == 0) == (where == "top"), f"scrolling to the {where} left the page at {scrolled} px"


ATTENUATION = ["#attenuation-text", "#attenuation", "#attenuation-down", "#attenuation-value", "#attenuation-up"]
# width, height, unit shown, scrolled to, what must show with nothing covering it
LAYOUTS = (
    (667, 375, "10.77.0.10", "top", ["#mutes button.mute", "#mute-all"] + ATTENUATION + ["#status"]),
    (667, 375, "10.77.0.9", "top", ["#mutes button.mute", "#mute-all"] + ATTENUATION + ["#status"]),
    (375, 667, "10.77.0.10", "top", ["#mutes button.mute:first-child"] + ATTENUATION + ["#status"]),
    (375, 667, "10.77.0.10", "bottom", ATTENUATION + ["#status"]),
)


# Records, in the page, each input event of the slider with the readout after it, each attenuation
# the page sends, and when the finger lifted.
DRAG_RECORDER_JS = """
const slider = document.getElementById('attenuation');
const readout = document.getElementById('attenuation-text');
const record = { inputs: [], sends: [], releasedAt: null };
window.dragRecord = record;
slider.addEventListener('input', () => {
  record.inputs.push([Number(slider.value), readout.textContent, performance.now()]);
});
const released = () => { if (record.releasedAt === null) record.releasedAt = performance.now(); };
window.addEventListener('pointerup', released, true);
window.addEventListener('change', released, true);
const send = WebSocket.prototype.send;
WebSocket.prototype.send = function (data) {
  const message = JSON.parse(data);
  if (message.type === 'attenuation') record.sends.push([message.db, performance.now()]);
  return send.call(this, data);
};
"""

DRAG_MOVES = 30
DRAG_STEP_PX = 6
DRAG_STEP_MS = 30


def check_drag(phone, sim_log):
    """A finger on the attenuation: the readout follows it, sends are throttled, the last value
    goes out on release and reaches the unit."""
    ip_pattern = r"^10\.77\.0\.9 .*link <- control state "
    before = wire_count(sim_log, ip_pattern)
    slider = phone.find_element(By.ID, "attenuation")
    assert slider.get_attribute("value") == "0", f"the slider does not start at 0 dB: {slider.get_attribute('value')}"
    phone.execute_script(DRAG_RECORDER_JS)

    finger = PointerInput(interaction.POINTER_TOUCH, "finger")
    actions = ActionBuilder(phone, mouse=finger, duration=DRAG_STEP_MS)
    # Offsets are from the slider's centre; the thumb (30 px) sits at the right end.
    actions.pointer_action.move_to(slider, int(slider.rect["width"] / 2) - 15, 0).pointer_down()
    for _ in range(DRAG_MOVES):
        actions.pointer_action.move_by(-DRAG_STEP_PX, 0)
    actions.pointer_action.pointer_up()
    actions.perform()

    record = wait(phone, lambda d: d.execute_script(
        "return window.dragRecord.releasedAt !== null && window.dragRecord.sends.length > 0 ? window.dragRecord : null;"),
        "the drag was not released, or sent nothing")
    inputs, sends, released = record["inputs"], record["sends"], record["releasedAt"]
    assert len(inputs) >= DRAG_MOVES // 2, f"the drag moved the slider only {len(inputs)} times"
    wrong = [(value, text) for value, text, _ in inputs if text != format_db(value)]
    assert not wrong, f"the readout did not follow the drag (value, readout): {wrong[:5]}"

    during = [at for _, at in sends if at < released]
    after = [db for db, at in sends if at >= released]
    assert len(during) >= 3, f"the drag sent {len(during)} values while the finger was down"
    gaps = [later - earlier for earlier, later in zip(during, during[1:])]
    assert min(gaps) >= DRAG_SEND_MS - 1, f"sends during the drag came {min(gaps):.1f} ms apart"
    assert len(after) <= 1, f"the release sent {len(after)} values"
    final = inputs[-1][0]
    assert sends[-1][0] == final, f"the last value sent is {sends[-1][0]}, the finger lifted at {final}"

    final_code = round(-final * 2)
    wait_for_wire(sim_log, rf"^10\.77\.0\.9 .*link <- control state .* attenuation {final_code} ",
                  f"the unit did not receive {final} dB")
    received = wire_count(sim_log, ip_pattern) - before
    duration = released - inputs[0][2]
    most = int(duration // DRAG_SEND_MS) + 2
    assert 3 <= received <= most, \
        f"the unit received {received} states during a {duration:.0f} ms drag (at most {most})"
    assert wire_attenuations(sim_log, "10.77.0.9")[-1] == final_code, "the unit's last state is not the release's"
    wait(phone, lambda d: d.find_element(By.ID, "attenuation-text").text == format_db(final)
         and "pending" not in d.find_element(By.ID, "attenuation-text").get_attribute("class"),
         f"the readout did not settle on the unit's {final} dB")
    return len(inputs), len(sends), received, duration


def check_layouts(phone, screenshots):
    for width, height, ip, where, selectors in LAYOUTS:
        set_viewport(phone, width, height)
        choose_unit(phone, ip)
        wait(phone, lambda d: mute_button(d, 1).is_enabled(), f"{ip}'s mutes did not come on")
        scroll(phone, where)
        problems = covered(phone, selectors)
        assert not problems, f"at {width}x{height}, {ip}, scrolled to the {where}: {problems}"
        if screenshots:
            phone.save_screenshot(f"{screenshots}/phone-{width}x{height}-{ip}-{where}.png")


def dots_unknown(driver):
    colours = driver.execute_script(
        "return Array.from(document.querySelectorAll('#units .dot'), (d) => getComputedStyle(d).backgroundColor);")
    return len(colours) == 2 and all(c == UNKNOWN_DOT for c in colours)


def says_not_connected(driver):
    return any(notice.is_displayed() and notice.text == NOT_CONNECTED
               for notice in driver.find_elements(By.ID, "connection"))


def check_disconnected(phone, tablet, close_window, window, screenshots):
    """The program stops: every dot grey, the pages say so, the phone keeps the latest outcome in
    view when scrolled down."""
    for page in (phone, tablet):
        assert not dots_unknown(page) and not says_not_connected(page), "a connected page already shows no link"
    identify = phone.find_element(By.ID, "identify")
    phone.execute_script("arguments[0].scrollIntoView({block: 'center'});", identify)
    identify.click()
    wait(phone, lambda d: d.find_element(By.ID, "status").text.startswith("Identify"),
         "Identify showed no outcome")
    outcome = phone.find_element(By.ID, "status").text

    subprocess.run([close_window, window], check=True)
    for page, name in ((phone, "phone"), (tablet, "tablet")):
        wait(page, says_not_connected, f"the {name} does not say it is not connected to the program")
        wait(page, dots_unknown, f"the {name}'s dots are not all grey")
        assert "link unknown" in page.find_element(By.ID, "unit-meta").text, f"the {name}'s unit still shows its link"
        assert "pending" in page.find_element(By.ID, "attenuation-text").get_attribute("class"), \
            f"the {name}'s attenuation reads as the unit's own"
    scroll(phone, "bottom")
    assert phone.find_element(By.ID, "status").text == outcome, "the latest outcome was replaced"
    problems = covered(phone, ["#status", "#connection"])
    assert not problems, f"scrolled down, disconnected: {problems}"
    if screenshots:
        phone.save_screenshot(f"{screenshots}/phone-disconnected.png")


def control_states(sim_log):
    with open(sim_log, encoding="utf-8", errors="replace") as log:
        return sum(1 for line in log if re.search(r"^10\.77\.0\.9 .*link <- control state", line))


def console_problems(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]


# The system (web-remote-browser.sh wrote its file: Sub L at 10.77.0.9, Sub R never powered): the
# banner tells the missing unit, a tap on it opens the overview of every unit, a row opens its
# unit, and the alerts are acknowledged from the page: the banner goes, the System button still
# tells what is missing.
def check_system(page):
    # The lists are drawn anew at each push: an element found a moment ago may be gone.
    def fresh(condition):
        def checked(d):
            try:
                return condition(d)
            except StaleElementReferenceException:
                return False
        return checked

    banner = page.find_element(By.ID, "system-banner")
    wait(page, lambda d: banner.is_displayed() and banner.text == "1 missing: Sub R",
         f"the banner does not tell Sub R missing: {banner.text!r}")
    banner.click()
    wait(page, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#system-units .system-row")) == 3,
         "the overview does not show the three units")
    rows = page.find_elements(By.CSS_SELECTOR, "#system-units .system-row")
    texts = [r.text for r in rows]
    assert texts[0].startswith("Sub L") and "present" in texts[0], f"the first row: {texts}"
    assert texts[1].startswith("Sub R") and "missing" in texts[1] and "alerting" in rows[1].get_attribute("class"), \
        f"the second row: {texts}"
    assert texts[2].startswith("unexpected") and "10.77.0.10" in texts[2], f"the third row: {texts}"
    cells = rows[0].find_elements(By.CSS_SELECTOR, ".cell")
    assert len(cells) == 16 and cells[0].get_attribute("title") == "Channel 1 (Kick): open", \
        f"Sub L's channels: {len(cells)}, {cells[0].get_attribute('title') if cells else None!r}"
    assert not page.find_element(By.ID, "remote").is_displayed(), "the remote shows under the overview"
    rows[0].click()
    wait(page, lambda d: d.find_element(By.ID, "remote").is_displayed()
         and d.find_element(By.ID, "unit-name").text == "Stage-Left", "the row did not open its unit")
    page.find_element(By.ID, "system-open").click()
    # The freeze before raised Sub L's own alerts too; Sub R's is the oldest, the last shown.
    def missing_entry(d):
        entries = [e for e in d.find_elements(By.CSS_SELECTOR, "#system-alerts .alert-entry")
                   if "Sub R (00:1a:2b:3c:4d:0b) missing" in e.text]
        return entries[0] if len(entries) == 1 else None
    def acknowledge_missing(d):
        entry = missing_entry(d)
        buttons = [b for b in entry.find_elements(By.CSS_SELECTOR, "button") if b.text == "Acknowledge"] if entry else []
        if len(buttons) == 1:
            buttons[0].click()
        return len(buttons) == 1
    wait(page, fresh(acknowledge_missing), "the missing unit's alert cannot be acknowledged")
    wait(page, fresh(lambda d: missing_entry(d) is not None and "acknowledged" in missing_entry(d).get_attribute("class")),
         "the alert was not acknowledged")
    def acknowledge_one(d):
        buttons = [b for b in d.find_elements(By.CSS_SELECTOR, "#system-alerts button") if b.text == "Acknowledge"]
        if buttons:
            buttons[0].click()
        return not buttons
    wait(page, fresh(acknowledge_one), "the other alerts were not acknowledged")
    page.find_element(By.ID, "system-close").click()
    wait(page, lambda d: d.find_element(By.ID, "remote").is_displayed(), "the remote did not come back")
    wait(page, lambda d: not d.find_element(By.ID, "system-banner").is_displayed(),
         f"the banner stayed: {page.execute_script('return [app.system.unacknowledged, app.system.alerts];')}")
    assert page.find_element(By.ID, "system-open").text == "System: 1 missing: Sub R", \
        f"the System button says {page.find_element(By.ID, 'system-open').text!r}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--code", required=True)
    parser.add_argument("--sim-log", required=True)
    parser.add_argument("--window", required=True, help="the application's X window id")
    parser.add_argument("--close-window", required=True, help="the tool that sends the window a close request")
    parser.add_argument("--screenshots", help="a folder for the phone's screenshots")
    parser.add_argument("--sim-pid", type=int, required=True, help="the simulator's process, to freeze it")
    args = parser.parse_args()

    phone = browser(phone=True)
    tablet = browser(phone=False)
    try:
        # A wrong code: the server's reason, still the code screen.
        phone.get(args.url)
        wait(phone, lambda d: state(d) == "code", "the code screen did not come first")
        phone.find_element(By.ID, "code").send_keys("1111 2222")
        phone.find_element(By.ID, "connect").click()
        wait(phone, lambda d: d.find_element(By.ID, "code-error").text == "Wrong access code.",
             "a wrong code was not refused with the server's reason")
        assert state(phone) == "code", "a wrong code left the code screen"

        log_in(phone, args.url, args.code)
        log_in(tablet, args.url, args.code)
        listed = [e.text for e in phone.find_elements(By.CSS_SELECTOR, "#units .unit")]
        assert len(listed) == 2 and "Stage-Left" in listed[0] and "Balcony" in listed[1], \
            f"the units are not listed as the window lists them: {listed}"
        # The second unit's name holds a right-to-left override: the server sends it as the unit
        # holds it, the page draws it with '?' in its place, in an element of its own that takes
        # its direction from its text.
        sent = phone.execute_script("return app.units.map((u) => u.name);")
        assert sent[1] == "Balcony \u202etfeL", f"the server sent the names {sent!r}"
        name = phone.find_elements(By.CSS_SELECTOR, "#units .unit .name")[1]
        assert name.text == "Balcony ?tfeL" and name.get_attribute("dir") == "auto", \
            f"the name is drawn as {name.text!r} with dir={name.get_attribute('dir')!r}"

        for page in (phone, tablet):
            choose_unit(page, "10.77.0.9")
            wait(page, lambda d: mute_button(d, 4).is_enabled(), "the mute buttons did not come on")

        # Channel 4 from the phone: on the wire, then on both pages.
        mute_button(phone, 4).click()
        wait_for_wire(args.sim_log, r"^10\.77\.0\.9 .*link <- control state mutes 000100000000000000000000 ",
                      "the unit did not receive channel 4 muted")
        assert not wire_has(args.sim_log, r"^10\.77\.0\.10 .*link <- control state"), "the other unit was sent a state"
        for page, name in ((phone, "phone"), (tablet, "tablet")):
            wait(page, lambda d: shows_muted(d, 4), f"the {name} does not show channel 4 muted")

        # Toggle 2 clicked in the window: on the wire, then on both pages.
        subprocess.run(["xdotool", "mousemove", "--window", args.window, "125", "235", "click", "1"], check=True)
        wait_for_wire(args.sim_log, r"^10\.77\.0\.9 .*link <- control state mutes 010100000000000000000000 ",
                      "the window's toggle 2 did not reach the unit")
        for page, name in ((phone, "phone"), (tablet, "tablet")):
            wait(page, lambda d: shows_muted(d, 2) and shows_muted(d, 4),
                 f"the {name} does not show the window's change")

        # The simulator's process frozen: both units hang on links that stay up for seconds. The
        # page says the chosen unit is not answering (its dot not green) and, at its first reply
        # after the thaw, linked again.
        def link_text(d):
            entry = d.find_element(By.CSS_SELECTOR, "#units .unit.selected")
            return entry.find_element(By.CSS_SELECTOR, ".link-text").get_attribute("textContent")
        os.kill(args.sim_pid, signal.SIGSTOP)
        try:
            wait(phone, lambda d: link_text(d) == "not answering", "the phone did not say the unit is not answering")
            assert "not answering" in phone.find_element(By.ID, "unit-meta").text, "the unit's line does not say it"
            assert not mute_button(phone, 4).is_enabled(), "the mutes stayed on for a unit not answering"
        finally:
            os.kill(args.sim_pid, signal.SIGCONT)
        wait(phone, lambda d: link_text(d) == "linked", "the phone did not show the unit linked again")
        wait(phone, lambda d: mute_button(d, 4).is_enabled(), "the mutes did not come on again")

        # A typed attenuation goes as typed, read by the program as the knob's box reads it: a
        # text it refuses sends nothing, the page says why and the field shows the unit's value
        # again; "5" (a keypad without a minus sign) is -5 dB.
        states_before = control_states(args.sim_log)
        field = phone.find_element(By.ID, "attenuation-value")
        for typed, reason in (("abc", "not a number"), ("1e3", "no exponent (write the number out)"),
                              ("-200", "at most 127.5 dB")):
            field.clear()
            field.send_keys(typed + Keys.ENTER)
            wait(phone, lambda d: d.find_element(By.ID, "status").text == f'Attenuation "{typed}": {reason}',
                 f"the refusal of {typed!r} was not shown")
            wait(phone, lambda d: field.get_attribute("value") == "0.0", f"the field kept {typed!r}")
        field.clear()
        field.send_keys("5" + Keys.ENTER)
        wait_for_wire(args.sim_log, r"^10\.77\.0\.9 .*link <- control state mutes 010100000000000000000000 attenuation 10 ",
                      "the typed 5 did not reach the unit as -5 dB")
        assert control_states(args.sim_log) == states_before + 1, "a refused text sent a control state"
        wait(phone, lambda d: d.find_element(By.ID, "attenuation-text").text == "-5.0 dB", "the page does not show -5 dB")
        # Back to 0 dB, where the drag below starts.
        field.clear()
        field.send_keys("0" + Keys.ENTER)
        wait(phone, lambda d: d.find_element(By.ID, "attenuation").get_attribute("value") == "0"
             and "pending" not in d.find_element(By.ID, "attenuation-text").get_attribute("class"),
             "the unit did not come back to 0 dB")

        width, inner = phone.execute_script(
            "return [document.documentElement.scrollWidth, window.innerWidth];")
        assert inner == 375 and width <= inner, f"the phone scrolls sideways: {width} px in {inner}"

        # The chosen unit's heading: the same name, isolated.
        choose_unit(tablet, "10.77.0.10")
        heading = tablet.find_element(By.ID, "unit-name")
        wait(tablet, lambda d: heading.text == "Balcony ?tfeL", f"the heading shows {heading.text!r}")
        assert heading.get_attribute("dir") == "auto", "the heading is not isolated"

        check_system(tablet)

        moves, sends, received, duration = check_drag(phone, args.sim_log)
        print(f"drag: {moves} moves in {duration:.0f} ms, {sends} values sent, {received} states on the wire")
        if args.screenshots:
            phone.save_screenshot(f"{args.screenshots}/phone.png")  # the README's picture
        check_layouts(phone, args.screenshots)
        if args.screenshots:
            tablet.save_screenshot(f"{args.screenshots}/tablet-1024x768.png")

        # Before the program stops: a lost socket's reconnection attempts are logged as errors.
        for page, name in ((phone, "phone"), (tablet, "tablet")):
            problems = console_problems(page)
            assert not problems, f"the {name}'s console: {problems}"

        check_disconnected(phone, tablet, args.close_window, args.window, args.screenshots)
    except AssertionError as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        phone.quit()
        tablet.quit()
    print("browser check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
