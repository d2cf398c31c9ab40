#!/usr/bin/python3
"""Plants one include against the map at a time into the real tree (in
memory, nothing is written) and makes sure check_includes.py notices, so a
check that passes everything cannot hide behind a green run.

Usage: test_check_includes.py SOURCE_DIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402


def main():
    root = sys.argv[1]
    files = check_includes.sources(root, {})

    def with_line(path, line):
        return {path: line + "\n" + files.get(path, "")}

    # (what, overlay, a word the complaint must contain)
    cases = [
        ("a subsystem including shell/", with_line("studio/pixel_cats.cpp", '#include "shell/startup.h"'),
         "studio may not use shell"),
        ("a subsystem including one above it", with_line("media/cards.cpp", '#include "behaviour/tick.h"'),
         "media may not use behaviour"),
        ("the pet window including a subsystem", with_line("pet/pet.cpp", '#include "studio/pixel_cats.h"'),
         "pet may not use studio"),
        ("core including a subsystem", with_line("core/config.cpp", '#include "settings/rpc.h"'),
         "core may not use settings"),
        ("the seam including a subsystem", with_line("platform/platform.h", '#include "broadcast/broadcast.h"'),
         "core may not use broadcast"),
        ("a subsystem including a backend", with_line("settings/rpc.cpp", '#include "platform/headless/headless.h"'),
         "settings may not use headless"),
        ("a toolkit outside its backend", with_line("behaviour/sound.cpp", "#include <gst/gst.h>"),
         "gtk's toolkit"),
        ("the mac toolkit in the gtk backend", with_line("platform/gtk/menus.cpp", "#include <AppKit/AppKit.h>"),
         "mac's toolkit"),
        ("a backend including AppState", with_line("platform/gtk/menus.cpp", '#include "core/state.h"'),
         "core/state.h"),
        ("a backend including a header that brings AppState",
         with_line("platform/none/desktop_none.cpp", '#include "core/build_settings.h"'), "core/state.h"),
        ("a backend including a subsystem", with_line("platform/headless/headless.cpp", '#include "media/cards.h"'),
         "headless may not use media"),
        ("a folder the map does not know", {"gadgets/gadget.cpp": '#include "core/text.h"\n'},
         "in no module"),
        ("an include of no file", with_line("broadcast/fetcher.cpp", '#include "broadcast/nowhere.h"'),
         "no such file"),
    ]
    failures = 0
    clean = check_includes.check(root)
    if clean:
        print("FAIL: the tree itself does not pass:\n  " + "\n  ".join(clean))
        failures += 1
    for what, overlay, word in cases:
        problems = check_includes.check(root, overlay)
        if not any(word in p for p in problems):
            print("FAIL: not noticed: %s (complaints: %r)" % (what, problems))
            failures += 1
    if failures:
        return 1
    print("noticed all %d planted faults" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
