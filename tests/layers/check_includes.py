#!/usr/bin/python3
"""Reads the #include lines of every source and fails on one that runs
against the layer map in ARCHITECTURE.md; and fails on a write to a record
of the run-time state from a module other than the one that owns it.

The map is the tables between the "layers:" markers in ARCHITECTURE.md:
which files form each module and which modules each may use, which folders
may include each backend's toolkit, and which module writes each record of
`AppState`. The document is the rule; this script only reads it, so the two
cannot disagree.

Usage: check_includes.py SOURCE_DIR
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".m", ".mm", ".cpp.in", ".h.in")
# Folders that hold no C++ of the program (or are build output).
SKIPPED_DIRS = {".git", "node_modules", "page", "resources", "tools"}
INCLUDE = re.compile(r'^\s*#\s*(?:include|import)\s*([<"])([^>"]+)[>"]')
CODE = re.compile(r"`([^`]+)`")


class MapError(Exception):
    pass


def table_rows(text, marker):
    """The body rows of the markdown table between <!-- layers:marker --> and
    <!-- /layers:marker -->, each a list of cell texts."""
    m = re.search(r"<!-- layers:%s -->(.*?)<!-- /layers:%s -->" % (marker, marker), text, re.S)
    if not m:
        raise MapError("ARCHITECTURE.md has no '%s' table between layers markers" % marker)
    rows = []
    for line in m.group(1).splitlines():
        line = line.strip()
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip("|").split("|")]
        if all(re.fullmatch(r":?-+:?", c) for c in cells):
            continue
        rows.append(cells)
    return rows[1:]  # the first row is the heading


class Module:
    def __init__(self, name, level, places, uses, excepted):
        self.name = name
        self.level = level  # an int, or None for backends and tests
        self.places = places  # folders ending in "/" and single files
        self.uses = uses  # module names, or {"*"}
        self.excepted = excepted  # files it may not include although their module is allowed

    def owns(self, path):
        return any(path == p or (p.endswith("/") and path.startswith(p)) for p in self.places)

    def depth(self, path):
        """How specific the match is, so platform/gtk/ wins over platform/desktop.h's folder."""
        return max(len(p) for p in self.places if path == p or (p.endswith("/") and path.startswith(p)))


def read_map(text):
    modules = {}
    for cells in table_rows(text, "modules"):
        if len(cells) != 4:
            raise MapError("module row needs four cells: %r" % cells)
        level_cell, name_cell, files_cell, uses_cell = cells
        names = CODE.findall(name_cell)
        if len(names) != 1:
            raise MapError("module row needs one `name`: %r" % cells)
        name = names[0]
        level = int(level_cell) if level_cell.isdigit() else None
        places = CODE.findall(files_cell)
        if not places:
            raise MapError("module %s lists no files" % name)
        used_part, _, except_part = uses_cell.partition("except")
        uses = set(CODE.findall(used_part))
        if "everything" in used_part:
            uses.add("*")
        modules[name] = Module(name, level, places, uses, set(CODE.findall(except_part)))
    toolkits = []
    for cells in table_rows(text, "toolkits"):
        if len(cells) != 3:
            raise MapError("toolkit row needs three cells: %r" % cells)
        toolkits.append((CODE.findall(cells[0])[0], CODE.findall(cells[1]), CODE.findall(cells[2])))
    # The table itself must not hide a circle: a module on a level uses only
    # modules on lower levels.
    for m in modules.values():
        for u in m.uses - {"*"}:
            if u not in modules:
                raise MapError("module %s may use unknown module %s" % (m.name, u))
            if m.level is not None and (modules[u].level is None or modules[u].level >= m.level):
                raise MapError("module %s (level %s) may not use %s (level %s): not below it"
                               % (m.name, m.level, u, modules[u].level))
    return modules, toolkits


class Record:
    def __init__(self, name, fields, writer):
        self.name = name  # the member of AppState, or None for its top-level fields
        self.fields = fields
        self.writer = writer


def read_records(text, modules):
    records = []
    for cells in table_rows(text, "state"):
        if len(cells) != 3:
            raise MapError("state row needs three cells: %r" % cells)
        names = CODE.findall(cells[0])
        if len(names) > 1:
            raise MapError("state row names more than one record: %r" % cells)
        fields = CODE.findall(cells[1])
        writers = CODE.findall(cells[2])
        if not fields:
            raise MapError("state row lists no fields: %r" % cells)
        if not writers or writers[0] not in modules:
            raise MapError("state row's writer is no module of the map: %r" % cells)
        records.append(Record(names[0] if names else None, fields, writers[0]))
    return records


# What follows a field when it is written: members and subscripts, then an
# assignment, an increment, or a call that changes a container or a pointer.
MEMBERS = r"(?:\s*(?:\.|->)\s*\w+|\s*\[[^\]\n]*\])*"
WRITE_AFTER = (r"(?:\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)|\s*(?:\+\+|--)|\s*\.\s*(?:push_back|emplace_back|push_front|"
               r"emplace_front|pop_back|pop_front|emplace|insert|erase|clear|resize|assign|swap|reset)\s*\()")
# The state is reached through a variable of one of these names.
STATE_NAMES = r"\b(?:s|st|s_|state)\s*(?:\.|->)\s*"


def without_comments_and_strings(text):
    """The text with comments and the insides of string and character
    literals blanked, line breaks kept, so line numbers still hold."""
    def blank(m):
        s = m.group(0)
        if s.startswith("/"):
            return "".join(c if c == "\n" else " " for c in s)
        return s[0] + " " * (len(s) - 2) + s[-1]
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', blank, text, flags=re.S)


def write_patterns(records):
    """(record, compiled pattern) pairs; a match is a write to the record."""
    out = []
    for r in records:
        fields = "|".join(sorted(r.fields, key=len, reverse=True))
        if r.name is None:
            access = STATE_NAMES + r"(?:%s)\b" % fields
            whole = None
        else:
            access = r"(?:\.|->)\s*%s\s*\.\s*(?:%s)\b" % (r.name, fields)
            whole = STATE_NAMES + r"%s\s*=(?!=)" % r.name
        ways = [r"(?:\+\+|--)\s*[\w.>-]*?" + access, access + MEMBERS + WRITE_AFTER]
        if whole:
            ways.append(whole)
        out.append((r, re.compile("|".join(ways))))
    return out


def state_problems(modules, records, files):
    problems = []
    declared = files.get("core/state.h", "")
    for r in records:
        for f in r.fields + ([r.name] if r.name else []):
            if not re.search(r"\b%s\b" % re.escape(f), declared):
                problems.append("ARCHITECTURE.md: the state table names %s, which core/state.h does not declare" % f)
    patterns = write_patterns(records)
    for path in sorted(files):
        owner = module_of(modules, path)
        if owner is None or "*" in owner.uses:
            continue
        code = without_comments_and_strings(files[path])
        for r, pattern in patterns:
            if r.writer == owner.name:
                continue
            for m in pattern.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                what = "the record %s" % r.name if r.name else \
                    "`%s`" % next(f for f in r.fields if re.search(r"\b%s\b" % f, m.group(0)))
                problems.append("%s:%d: %s writes %s, which only %s writes (ARCHITECTURE.md, who writes the "
                                "state): %s" % (path, line, owner.name, what, r.writer, " ".join(m.group(0).split())))
    return problems


def module_of(modules, path):
    owners = [m for m in modules.values() if m.owns(path)]
    if not owners:
        return None
    return max(owners, key=lambda m: m.depth(path))


def sources(root, overlay):
    """Every source path (relative, with '/') and its text; `overlay` replaces
    or adds texts, so the checker's own test can plant a fault."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        rel_dir = "" if rel_dir == "." else rel_dir + "/"
        dirnames[:] = [d for d in dirnames
                       if d not in SKIPPED_DIRS and not (rel_dir == "" and d.startswith("build"))]
        for f in filenames:
            if f.endswith(SOURCE_SUFFIXES):
                with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                    found[rel_dir + f] = fh.read()
    found.update(overlay)
    return found


def includes(text):
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            yield number, m.group(1) == "<", m.group(2)


def resolve(path, target, files):
    """The project file a quoted include names: beside the includer, from the
    source root, or from tests/ (the tests' own include folder)."""
    here = os.path.dirname(path)
    for candidate in (os.path.normpath(os.path.join(here, target)).replace(os.sep, "/"),
                      target, "tests/" + target):
        if candidate in files:
            return candidate
    return None


def reach(files, start):
    """Every project file `start` includes, directly or through others."""
    seen, todo = set(), [start]
    while todo:
        f = todo.pop()
        for _, angled, target in includes(files.get(f, "")):
            if angled:
                continue
            r = resolve(f, target, files)
            if r and r not in seen:
                seen.add(r)
                todo.append(r)
    return seen


def check(root, overlay=None):
    """The list of complaints; empty when every include keeps to the map."""
    overlay = dict(overlay or {})
    architecture = overlay.pop("ARCHITECTURE.md", None)
    if architecture is None:
        with open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8") as fh:
            architecture = fh.read()
    modules, toolkits = read_map(architecture)
    records = read_records(architecture, modules)
    files = sources(root, overlay)
    problems = state_problems(modules, records, files)

    for m in modules.values():
        for p in m.places:
            exists = any(f.startswith(p) for f in files) if p.endswith("/") else p in files
            if not exists:
                problems.append("ARCHITECTURE.md: module %s lists %s, which holds no source" % (m.name, p))

    # A file that reaches an excepted file is excepted too (a header that
    # includes core/state.h brings AppState with it).
    reached = {}
    excepted = {}
    for m in modules.values():
        if m.excepted:
            for f in files:
                if f not in reached:
                    reached[f] = reach(files, f)
            excepted[m.name] = {f for f in files if f in m.excepted or m.excepted & reached[f]}

    for path in sorted(files):
        owner = module_of(modules, path)
        if owner is None:
            problems.append("%s: in no module of ARCHITECTURE.md's map" % path)
            continue
        for number, angled, target in includes(files[path]):
            where = "%s:%d: #include %s" % (path, number, ("<%s>" if angled else '"%s"') % target)
            if angled:
                for backend, allowed, prefixes in toolkits:
                    if any(target.startswith(p) for p in prefixes) and \
                            not any(path.startswith(a) for a in allowed):
                        problems.append("%s: %s's toolkit outside %s" % (where, backend, ", ".join(allowed)))
                continue
            r = resolve(path, target, files)
            if r is None:
                if "*" not in owner.uses:
                    problems.append("%s: no such file in the project" % where)
                continue
            used = module_of(modules, r)
            if used is None or used is owner:
                continue
            if "*" not in owner.uses and used.name not in owner.uses:
                problems.append("%s: %s may not use %s (ARCHITECTURE.md, dependency levels)"
                                % (where, owner.name, used.name))
            elif r in excepted.get(owner.name, ()):
                problems.append("%s: %s may not include %s or a header that brings it"
                                % (where, owner.name, ", ".join(sorted(owner.excepted))))
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        problems = check(sys.argv[1])
    except MapError as e:
        print("ARCHITECTURE.md: %s" % e)
        return 1
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
