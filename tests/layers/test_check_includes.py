#!/usr/bin/python3
"""Plants one include against the map, or one write to another module's
record of the run-time state, at a time into the real tree (in memory,
nothing is written) and makes sure check_includes.py notices, so a check
that passes everything cannot hide behind a green run; and plants reads and
owners' own writes that it must let pass, so it does not cry wolf.

Usage: test_check_includes.py SOURCE_DIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402


def main():
    root = sys.argv[1]
    files = check_includes.sources(root, {})
    with open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8") as fh:
        architecture = fh.read()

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
    def with_code(path, code):
        return {path: files.get(path, "") + "\nnamespace tavi {\nvoid planted(AppState& s) {\n" + code + "\n}\n}\n"}

    # Writes to another module's record, each a way the check must see.
    cases += [
        ("the settings resetting the pet's draw cache", with_code("settings/commands.cpp", "s.pet.shownFrame = -1;"),
         "settings writes the record pet, which only pet writes"),
        ("a compound assignment to a member of a field", with_code("shell/pet_mouse.cpp", "s.pet.petPos.X += 3;"),
         "shell writes the record pet"),
        ("an increment before the field", with_code("studio/pixel_saves.cpp", "++s.activity.clock;"),
         "studio writes the record activity"),
        ("an increment after the field, spaced", with_code("media/cards.cpp", "s . activity . clock ++;"),
         "media writes the record activity"),
        ("a subscripted field", with_code("studio/pixel_cats.cpp", "s.pet.catImages[i + 1] = 0;"),
         "studio writes the record pet"),
        ("a list growing from below", with_code("media/cards.cpp", "s.around.quietHidden.push_back(1);"),
         "media writes the record around, which only behaviour writes"),
        ("a list emptied", with_code("behaviour/tick.cpp", "s.cards.mediaWindows.clear();"),
         "behaviour writes the record cards"),
        ("a shared pointer reset", with_code("settings/rpc.cpp", "s.broadcast.broadcastManager.reset();"),
         "settings writes the record broadcast"),
        ("a whole record replaced", with_code("pet/pet.cpp", "s.run = RunState{};"),
         "pet writes the record run, which only controls writes"),
        ("through a pointer", with_code("controls/controls.cpp", "AppState* p = &s; p->activity.mode = \"idle\";"),
         "controls writes the record activity"),
        ("the controls starting the pet from the settings",
         with_code("settings/commands.cpp", "s.run.running = true;"), "settings writes the record run"),
        ("a top-level field of another module", with_code("behaviour/tick.cpp", "s.currentConfig.Size = 3;"),
         "behaviour writes `currentConfig`, which only settings writes"),
        ("a start-up fact after start-up", with_code("settings/rpc.cpp", "s.settingsPath = \"x\";"),
         "settings writes `settingsPath`, which only shell writes"),
        ("a table naming a field the state lacks",
         {"ARCHITECTURE.md": architecture.replace("`clearOfSettings` |", "`clearOfSettings`, `lostField` |")},
         "lostField, which core/state.h does not declare"),
    ]
    # Reads, comparisons, owners' own writes, tests, comments and strings.
    quiet = {}
    for path, code in [
            ("settings/commands.cpp", "if (s.pet.shownFrame == -1 || s.run.running != false) return; "
                                      "int f = s.pet.shownFrame; bool r = s.run.running <= true;"),
            ("pet/pet.cpp", "s.pet.shownFrame = -1; s.pet.catImages[0] = 0;"),
            ("behaviour/quiet.cpp", "s.around.quietHidden.push_back(1); s.activity.trails.clear();"),
            ("core/tick_timer.cpp", "s.tick.lastTick = 1; s.desktopPrefs = DesktopPrefs{};"),
            ("shell/startup.cpp", "s.resourcesDir = \"x\"; s.shell.dragging = true;"),
            ("media/cards.cpp", "// s.pet.shownFrame = -1;\nconst char* t = \"s.run.running = true\"; /* s.run = {}; */"),
            ("tests/settings/rpc_test.cpp", "s.pet.shownFrame = 3; s.run.running = true; s.currentConfig = Config{};"),
            ("bench/studio/studio_bench.cpp", "s.page.settingsWindow = 1;")]:
        quiet.update(with_code(path, code))
    failures = 0
    wrongly = [p for p in check_includes.check(root, quiet) if "who writes the state" in p]
    if wrongly:
        print("FAIL: reads and owners' writes taken for foreign writes:\n  " + "\n  ".join(wrongly))
        failures += 1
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
