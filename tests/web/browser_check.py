#!/usr/bin/python3
"""The web remote's page in headless Chromium, against the running application.

Checks, in order: the code screen refuses a wrong code with the server's reason and takes the
right one; the units are listed as the window lists them, a name's right-to-left override drawn
as '?'; channel 4 toggled on the phone puts
exactly that control state on the unit's wire and shows on the phone and on the tablet; a toggle
clicked in the application's window shows on both pages; the phone's 375 px width needs no
horizontal scrolling; neither page logged an error or a warning to its console.

Run by web-remote-browser.sh inside the isolated network namespace; every wait is for a state,
bounded.
"""

import argparse
import re
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BOUND = 20  # seconds for any one state to come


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


def console_problems(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--code", required=True)
    parser.add_argument("--sim-log", required=True)
    parser.add_argument("--window", required=True, help="the application's X window id")
    parser.add_argument("--screenshot", help="where to keep the phone's screenshot")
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

        width, inner = phone.execute_script(
            "return [document.documentElement.scrollWidth, window.innerWidth];")
        assert inner == 375 and width <= inner, f"the phone scrolls sideways: {width} px in {inner}"

        # The chosen unit's heading: the same name, isolated.
        choose_unit(tablet, "10.77.0.10")
        heading = tablet.find_element(By.ID, "unit-name")
        wait(tablet, lambda d: heading.text == "Balcony ?tfeL", f"the heading shows {heading.text!r}")
        assert heading.get_attribute("dir") == "auto", "the heading is not isolated"

        if args.screenshot:
            phone.save_screenshot(args.screenshot)

        for page, name in ((phone, "phone"), (tablet, "tablet")):
            problems = console_problems(page)
            assert not problems, f"the {name}'s console: {problems}"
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
