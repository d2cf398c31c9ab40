#!/usr/bin/python3
"""Owner broadcasts reach the user on the real desktop: the program (built
with its service on a loopback HTTPS server of its own) starts paused with
its settings open; F2 resumes the cat and hides the settings, and then the
panel beside the cat must open and the receipts must count exactly one
showing. The hidden settings page must not take the message for itself.

    broadcast_test.py path/to/bin/tavi_loopback_feed
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_test import (SCREEN_H, SCREEN_W, SETTINGS_TITLE, Failure, Session, check, roam_only,  # noqa: E402
                          start_paused_with_settings, wait_for)
from xvfb import Xvfb  # noqa: E402

PANEL_TITLE = "^TaVi$"
MESSAGE_ID = "0f8fad5b-d9cb-469f-a165-70867728950e"


def receipts(s):
    path = os.path.join(s.home, ".config", "TaVi", "owner-broadcasts-v1.json")
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def said(s):
    s.log.flush()
    with open(s.log.name) as f:
        return f.read()


def run(tavi, shots):
    with Xvfb(SCREEN_W, SCREEN_H) as x:
        s = Session(x, tavi, roam_only())
        try:
            start_paused_with_settings(s, 48)
            wait_for(lambda: "feed https://127.0.0.1:" in said(s), 10, "the loopback feed is serving")
            # Let the page settle and the fetcher bring the feed in; nothing
            # may be shown or counted while the cat is paused.
            time.sleep(3)
            check(receipts(s) is None, "nothing is counted while the cat is paused")
            check(not s.windows(PANEL_TITLE), "no panel while the settings are open")

            s.key("F2")
            wait_for(lambda: not s.windows(SETTINGS_TITLE), 10, "F2 hides the settings window")
            panels = wait_for(lambda: s.windows(PANEL_TITLE), 15, "the broadcast panel opens beside the cat")
            check(len(panels) == 1, "one panel")
            r = wait_for(lambda: receipts(s), 5, "the receipts file is written")
            check(list(r) == [MESSAGE_ID] and r[MESSAGE_ID]["count"] == 1,
                  "the receipt counts one showing (%s)" % json.dumps(r))
            time.sleep(2)
            check(s.windows(PANEL_TITLE) == panels, "the panel stays open")
            check(receipts(s)[MESSAGE_ID]["count"] == 1, "still one showing: the hidden page claimed nothing")
            if shots:
                s.screenshot(os.path.join(shots, "broadcast-panel-after-resume.png"))

            s.key("F2")
            wait_for(lambda: not s.windows(PANEL_TITLE), 5, "pausing closes the panel")
            check(receipts(s)[MESSAGE_ID]["count"] == 1, "the showing still counts once")
        finally:
            s.kill()


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(os.path.abspath(argv[0]), os.environ.get("TAVI_SHOTS_DIR"))
    except Failure as failure:
        print("FAIL " + str(failure), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
