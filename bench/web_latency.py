#!/usr/bin/python3
"""The web remote's latency in headless Chromium, against the running application.

tap to wire: from a mute button's click event (its timeStamp, on the page's clock) until the
simulated unit prints the control state it received (its --timestamps clock); both are the
machine's wall clock. Channel 2 of the first unit is toggled TAPS times, each tap once the page
shows the last one's result.

push: from the unit's report leaving the simulator (its panel-flip on SIGUSR2: channel 1 flipped
and reported at once) until the page's DOM shows channel 1 changed (a MutationObserver on the
mute buttons). PUSHES times.

Prints "web.tap_to_wire_p50_ms", "web.push_p99_ms" and their samples' spread. Run by web_bench.sh
inside the isolated network namespace; every wait is for a state, bounded.
"""

import argparse
import math
import random
import os
import re
import signal
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from browser_check import browser, log_in, mute_button, shows_muted, wait  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

BOUND = 20  # seconds for any one state to come

# Every click's timeStamp and every change of channel 1's mute as shown, both in milliseconds
# since 1970 (the page's time origin plus its monotonic clock).
PROBES = """
window.benchTaps = [];
window.benchHandled = [];
window.benchSends = [];
window.benchShown = [];
const send = WebSocket.prototype.send;
WebSocket.prototype.send = function (data) {
  window.benchSends.push(performance.timeOrigin + performance.now());
  return send.call(this, data);
};
document.addEventListener('click', (event) => {
  if (event.target.closest('button.mute')) {
    window.benchTaps.push(performance.timeOrigin + event.timeStamp);
    window.benchHandled.push(performance.timeOrigin + performance.now());
  }
}, true);
const mutes = document.getElementById('mutes');
const channelOne = () => {
  const button = mutes.querySelector('button.mute[data-channel="1"]');
  return button ? button.getAttribute('aria-pressed') : null;
};
let last = channelOne();
new MutationObserver(() => {
  const now = channelOne();
  if (now !== last) {
    last = now;
    window.benchShown.push(performance.timeOrigin + performance.now());
  }
}).observe(mutes, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-pressed'] });
"""


class SimLog:
    """The simulator's timestamped lines, read as they come."""

    def __init__(self, path):
        self.file = open(path, encoding="utf-8", errors="replace")
        self.partial = ""

    def skip_to_end(self):
        self.file.seek(0, os.SEEK_END)
        self.partial = ""

    def next_match(self, pattern, what, before=None):
        """The time (ms since 1970) of the next line matching `pattern`; with `before`, also the
        time of the last line matching it that came first (None if none)."""
        earlier = None
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline:
            chunk = self.file.readline()
            if not chunk:
                time.sleep(0.002)
                continue
            self.partial += chunk
            if not self.partial.endswith("\n"):
                continue
            line, self.partial = self.partial, ""
            stamp, _, rest = line.partition(" ")
            if re.search(pattern, rest):
                return float(stamp) * 1000.0 if before is None else (float(stamp) * 1000.0, earlier)
            if before is not None and re.search(before, rest):
                earlier = float(stamp) * 1000.0
        raise AssertionError(what)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def choose_unit(driver, ip):
    exact = re.compile(re.escape(ip) + r"(?!\d)")
    entry = wait(driver, lambda d: next((e for e in d.find_elements(By.CSS_SELECTOR, "#units .unit")
                                         if exact.search(e.text)), None), f"no entry for {ip}")
    entry.click()
    wait(driver, lambda d: exact.search(d.find_element(By.CSS_SELECTOR, "#units .unit.selected").text),
         f"{ip} was not chosen")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--code", required=True)
    parser.add_argument("--sim-log", required=True)
    parser.add_argument("--sim-pid", type=int, required=True)
    parser.add_argument("--ip", required=True, help="the unit to drive; the simulator gives it panel-flip")
    parser.add_argument("--taps", type=int, default=21)
    parser.add_argument("--pushes", type=int, default=100)
    args = parser.parse_args()
    unit = re.escape(args.ip) + r" "

    page = browser(phone=True)
    sim = SimLog(args.sim_log)
    try:
        log_in(page, args.url, args.code)
        choose_unit(page, args.ip)
        wait(page, lambda d: mute_button(d, 2).is_enabled(), "the mute buttons did not come on")
        page.execute_script(PROBES)

        taps = []
        browser_parts, page_parts, read_parts, write_parts = [], [], [], []
        spacing = random.Random(args.taps)
        for i in range(args.taps):
            # A person's next tap comes at no set moment after the last one showed (the browser
            # dispatches input on its own frame clock, so taps at once after a frame would skew it).
            time.sleep(spacing.uniform(0.05, 0.25))
            muted = shows_muted(page, 2)
            sim.skip_to_end()
            mute_button(page, 2).click()
            wired, asked = sim.next_match(f"^{unit}.*link <- control state ", f"tap {i + 1} did not reach the unit",
                                          before=f"^{unit}.*link <- status request")
            tapped, handled, sent = page.execute_script(
                "return [window.benchTaps.at(-1), window.benchHandled.at(-1), window.benchSends.at(-1)];")
            taps.append(wired - tapped)
            browser_parts.append(handled - tapped)
            page_parts.append(sent - handled)
            if asked is not None:
                read_parts.append(asked - sent)
                write_parts.append(wired - asked)
            wait(page, lambda d: shows_muted(d, 2) != muted, f"the page did not show tap {i + 1}")

        pushes = []
        for i in range(args.pushes):
            shown_before = page.execute_script("return window.benchShown.length;")
            sim.skip_to_end()
            os.kill(args.sim_pid, signal.SIGUSR2)
            sent = sim.next_match(f"^{unit}.*link -> status report \\(unsolicited\\)",
                                  f"push {i + 1}: the unit did not report its panel change")
            wait(page, lambda d: d.execute_script("return window.benchShown.length;") > shown_before,
                 f"push {i + 1}: the page did not show the unit's panel change")
            shown = page.execute_script("return window.benchShown[window.benchShown.length - 1];")
            pushes.append(shown - sent)
    except AssertionError as failure:
        print(f"web_latency: {failure}", file=sys.stderr)
        return 1
    finally:
        page.quit()

    print(f"web.tap_to_wire_p50_ms {statistics.median(taps):.1f}")
    print(f"web.tap_to_wire_ms_range {min(taps):.1f}-{max(taps):.1f}")
    # Where a tap's time goes: the browser (the click's timeStamp to its first listener), the page
    # (to its WebSocket send), the program to the read before the change (to the unit's status
    # request), the read and the write (to the control state at the unit).
    print(f"web.tap_browser_p50_ms {statistics.median(browser_parts):.1f}")
    print(f"web.tap_page_p50_ms {statistics.median(page_parts):.1f}")
    if read_parts:
        print(f"web.tap_send_to_read_p50_ms {statistics.median(read_parts):.1f}")
        print(f"web.tap_read_to_write_p50_ms {statistics.median(write_parts):.1f}")
    print(f"web.push_p99_ms {percentile(pushes, 0.99):.1f}")
    print(f"web.push_p50_ms {statistics.median(pushes):.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
