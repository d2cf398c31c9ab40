#!/usr/bin/python3
"""Compiles every source of TaVi.app for arm64 and x86_64 Macs, on Linux.

No Mac and no Apple SDK are needed: clang targets <arch>-apple-macos<N>
with libc++'s headers (from Debian's libc++-14-dev, downloaded and unpacked
under the build tree, never installed) and glibc's C headers, with the few
places where glibc and Darwin differ covered by the stand-ins in include/
and by the flags in `darwin_flags`. The engine and the entry point are
checked for syntax; the Mac backend is compiled to Mach-O objects, whose
message sends are then checked against each architecture's rules:

- arm64 has only objc_msgSend: every result, structures included, comes
  back through it, so no object may refer to objc_msgSend_stret;
- x86_64 returns structures larger than 16 bytes in memory, through
  objc_msgSend_stret: of the backend's results only the rectangle (Rect,
  32 bytes) is one, so every function that calls the _stret entry point
  must be the send that returns a Rect, and that send must call nothing
  else (a Point, 16 bytes, comes back in registers);
- neither may refer to the GNU runtime's objc_msg_lookup.

abi_probe.mm compares the backend's BOOL and structures with what the
compiler knows of each Mac. Warnings are errors: the Mac build stays clean.

The Mac links the system's libcurl, which on the oldest Mac the build
supports is older than Debian's headers. Every source sees <curl/curl.h>
as a stand-in that includes the real one, then says the version is the
floor (--curl-floor) and poisons every name libcurl added after it (from
libcurl's own list of symbols, libcurl4-doc's libcurl-symbols(3), fetched
like libc++), so a use above the floor that no version check guards fails
to compile.

Exit status 0 when all is well, 1 on a fault, 77 (skipped) when libc++'s
headers cannot be fetched.
"""

import argparse
import bisect
import concurrent.futures
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ARCHS = ("arm64", "x86_64")
LIBCXX_PACKAGES = ("libc++-14-dev", "libc++abi-14-dev")
CURL_DOC_PACKAGE = "libcurl4-doc"
SKIP = 77


def libcxx_headers(work):
    """libc++'s include directory, fetched on first use; None when it cannot be."""
    v1 = fetch_packages(work, "libcxx", LIBCXX_PACKAGES, os.path.join("usr", "lib", "llvm-14", "include", "c++", "v1", "__config"))
    return os.path.dirname(v1) if v1 else None


def fetch_packages(work, name, packages, wanted):
    """Unpacks Debian packages under work/name once; the path of `wanted` in it, or None."""
    root = os.path.join(work, name)
    path = os.path.join(root, wanted)
    if os.path.exists(path):
        return path
    with tempfile.TemporaryDirectory(dir=work) as debs:
        got = subprocess.run(["apt-get", "download", *packages], cwd=debs, capture_output=True, text=True)
        if got.returncode != 0:
            print(f"apt-get download {' '.join(packages)} failed:\n{got.stderr}", file=sys.stderr)
            return None
        unpacked = root + ".partial"
        shutil.rmtree(unpacked, ignore_errors=True)
        for deb in sorted(glob.glob(os.path.join(debs, "*.deb"))):
            subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
    shutil.rmtree(root, ignore_errors=True)
    os.rename(unpacked, root)
    return path if os.path.exists(path) else None


def version_tuple(text):
    return tuple(int(p) for p in re.findall(r"\d+", text)[:3])


def curl_symbols_after(symbols_page, floor):
    """Names libcurl introduced after version `floor`: the constants and
    macros from libcurl-symbols(3), the functions from the AVAILABILITY of
    their own pages beside it."""
    with gzip.open(symbols_page, "rt", encoding="utf-8", errors="replace") as f:
        text = f.read()
    newer = []
    for name, version in re.findall(r"^\.IP (\w+)\nIntroduced in ([\d.]+)", text, re.M):
        if version_tuple(version) > floor:
            newer.append(name)
    for page in glob.glob(os.path.join(os.path.dirname(symbols_page), "curl_*.3.gz")):
        with gzip.open(page, "rt", encoding="utf-8", errors="replace") as f:
            found = re.search(r"^\.SH AVAILABILITY\n[^.]*?(\d+\.\d+(?:\.\d+)?)", f.read(), re.M)
        if found and version_tuple(found.group(1)) > floor:
            newer.append(os.path.basename(page)[:-len(".3.gz")])
    return sorted(set(newer))


def curl_floor_header(work, floor_text):
    """A directory whose curl/curl.h is the real one held to the floor; None when it cannot be made."""
    page = fetch_packages(work, "curldoc", (CURL_DOC_PACKAGE,), "usr/share/man/man3/libcurl-symbols.3.gz")
    if page is None:
        return None
    floor = version_tuple(floor_text)
    newer = curl_symbols_after(page, floor)
    if floor < (7, 66, 0) and not {"CURLOPT_QUICK_EXIT", "curl_multi_poll"} <= set(newer):
        sys.exit("libcurl-symbols(3) does not list what it should; cannot hold libcurl to the floor")
    lines = ["// Made by apple_check.py: libcurl as the oldest supported Mac has it.",
             "#pragma once",
             "#include_next <curl/curl.h>",
             "#undef LIBCURL_VERSION_NUM",
             "#define LIBCURL_VERSION_NUM 0x%02x%02x%02x" % floor]
    for name in newer:
        # A macro goes (its use no longer compiles, and #ifdef sees it
        # missing); any other name is poisoned.
        lines += [f"#ifdef {name}", f"#undef {name}", "#else", f"#pragma GCC poison {name}", "#endif"]
    root = os.path.join(work, "curl-floor")
    os.makedirs(os.path.join(root, "curl"), exist_ok=True)
    with open(os.path.join(root, "curl", "curl.h"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return root


def multiarch_include():
    """glibc's architecture-specific headers (bits/, gnu/, sys/)."""
    for d in sorted(glob.glob("/usr/include/*-linux-gnu")):
        if os.path.exists(os.path.join(d, "bits", "types.h")):
            return d
    sys.exit("no glibc headers under /usr/include/*-linux-gnu")


def darwin_flags(libcxx, curl_floor, source_dir, generated):
    return [
        "-std=c++20", "-Wall", "-Wextra", "-Werror",
        "-isystem", curl_floor,
        "-nostdinc++", "-isystem", libcxx,
        "-isystem", os.path.join(HERE, "include"),
        "-idirafter", multiarch_include(),
        # Darwin's clang makes these nullability keywords; glibc uses them
        # as attribute macros of its own.
        "-U__nonnull", "-U__nullable",
        # Darwin shows POSIX and the BSD extras by default; glibc does so
        # only when asked, and -std=c++20 asks for strict ISO C.
        "-D_DEFAULT_SOURCE", "-D_XOPEN_SOURCE=700",
        # libc++ on Apple passes 0 as the C locale to isdigit_l and friends,
        # which glibc's macros would dereference; its functions do not.
        "-D__NO_CTYPE",
        "-I", source_dir, "-I", generated,
    ]


def read_sources(path):
    """{'syntax': [...], 'object': [...]} from the list the build writes."""
    kinds = {"syntax": [], "object": []}
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, _, source = line.strip().partition(" ")
            if source:
                kinds[kind].append(source)
    return kinds


def compile_one(args):
    clang, flags, source, out = args
    command = [clang, *flags, source]
    command += ["-fsyntax-only"] if out is None else ["-O0", "-c", "-o", out]
    done = subprocess.run(command, capture_output=True, text=True)
    return source, done.returncode, done.stdout + done.stderr


def text_symbols(nm, obj):
    """Sorted (address, name) of the functions an object defines."""
    listed = subprocess.run([nm, "-n", "--defined-only", obj], capture_output=True, text=True, check=True).stdout
    out = []
    for line in listed.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "Tt" and not parts[2].startswith(("ltmp", "l_")):
            out.append((int(parts[0], 16), parts[2]))
    return out


def sends_by_function(objdump, nm, obj):
    """{function: set of objc_msgSend* entry points it calls}."""
    relocations = subprocess.run([objdump, "-r", obj], capture_output=True, text=True, check=True).stdout
    symbols = text_symbols(nm, obj)
    addresses = [a for a, _ in symbols]
    calls = {}
    section = None
    for line in relocations.splitlines():
        if line.startswith("RELOCATION RECORDS FOR"):
            section = line.split("[", 1)[1].rstrip("]:")
            continue
        parts = line.split()
        if section != "__text" or len(parts) != 3 or not re.fullmatch(r"[0-9a-f]+", parts[0]):
            continue
        target = parts[2]
        if not target.startswith(("_objc_msgSend", "_objc_msg_lookup")):
            continue
        at = bisect.bisect_right(addresses, int(parts[0], 16)) - 1
        function = symbols[at][1] if at >= 0 else "?"
        calls.setdefault(function, set()).add(target)
    return calls


def demangle(cxxfilt, names):
    if not names:
        return {}
    out = subprocess.run([cxxfilt, "-_"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return dict(zip(names, out.splitlines()))


def check_sends(arch, objects, tools):
    """Faults in how the objects of one architecture send messages."""
    faults = []
    calls = {}
    for obj in objects:
        for function, targets in sends_by_function(tools.objdump, tools.nm, obj).items():
            calls.setdefault((os.path.basename(obj), function), set()).update(targets)
    names = demangle(tools.cxxfilt, sorted({f for _, f in calls}))
    rect_sends = 0
    for (obj, function), targets in sorted(calls.items()):
        readable = names.get(function, function)
        returns_rect = readable.startswith("tavi::Rect tavi::mac::send<")
        rect_sends += returns_rect
        where = f"{obj}: {readable}"
        if "_objc_msg_lookup" in targets:
            faults.append(f"{arch}: {where} calls the GNU runtime's objc_msg_lookup")
        stret = {t for t in targets if t.startswith("_objc_msgSend_stret")}
        if arch == "arm64" and stret:
            faults.append(f"{arch}: {where} calls objc_msgSend_stret, which arm64 does not have")
        if arch == "x86_64":
            if stret and not returns_rect:
                faults.append(f"{arch}: {where} calls objc_msgSend_stret for a result returned in registers")
            if returns_rect and targets != {"_objc_msgSend_stret"}:
                faults.append(f"{arch}: {where} returns a Rect without objc_msgSend_stret alone: {sorted(targets)}")
    if not calls:
        faults.append(f"{arch}: no object sends a message; the check would prove nothing")
    elif rect_sends == 0:
        faults.append(f"{arch}: no send returns a Rect; the check would prove nothing about structure results")
    return faults


def check_probe(arch, assembly):
    """The BOOL encodings that abi_probe.mm put into its assembly."""
    strings = dict(re.findall(r'^_(tavi_probe_\w+):\s*\n\s*\.asciz\s+"([^"]*)"', assembly, re.M))
    mac, ours = strings.get("tavi_probe_mac_bool"), strings.get("tavi_probe_our_bool")
    if mac is None or ours is None:
        return [f"{arch}: abi_probe.mm gave no BOOL encodings"]
    if mac != ours:
        return [f"{arch}: BOOL is encoded '{ours}' in the backend's method types, '{mac}' on a Mac"]
    return []


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sources", required=True, help="the list the build writes (kind and path per line)")
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--generated", required=True, help="the build's generated sources and headers")
    ap.add_argument("--work", required=True, help="where libc++ and the objects go")
    ap.add_argument("--macos", required=True, help="the deployment target, e.g. 11.0")
    ap.add_argument("--curl-floor", required=True, help="the oldest libcurl the Mac build runs with, e.g. 7.64.1")
    ap.add_argument("--clang", default="clang++-14")
    ap.add_argument("--objdump", default="llvm-objdump-14")
    ap.add_argument("--nm", default="llvm-nm-14")
    ap.add_argument("--cxxfilt", default="llvm-cxxfilt-14")
    ap.add_argument("--jobs", type=int, default=2)
    tools = ap.parse_args()

    os.makedirs(tools.work, exist_ok=True)
    libcxx = libcxx_headers(tools.work)
    if libcxx is None:
        print("skipped: libc++'s headers could not be fetched", file=sys.stderr)
        return SKIP
    curl_floor = curl_floor_header(tools.work, tools.curl_floor)
    if curl_floor is None:
        print("skipped: libcurl's list of symbols could not be fetched", file=sys.stderr)
        return SKIP
    sources = read_sources(tools.sources)
    flags = darwin_flags(libcxx, curl_floor, tools.source_dir, tools.generated)

    jobs = []
    objects = {arch: [] for arch in ARCHS}
    for arch in ARCHS:
        target = [f"--target={arch}-apple-macos{tools.macos}"]
        objdir = os.path.join(tools.work, "objects", arch)
        os.makedirs(objdir, exist_ok=True)
        for source in sources["syntax"]:
            jobs.append((arch, (tools.clang, target + flags, source, None)))
        for source in sources["object"]:
            out = os.path.join(objdir, os.path.basename(source) + ".o")
            if os.path.exists(out):
                os.remove(out)
            objects[arch].append(out)
            jobs.append((arch, (tools.clang, target + flags, source, out)))

    faults = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, tools.jobs)) as pool:
        results = pool.map(compile_one, [job for _, job in jobs])
        for (arch, _), (source, status, output) in zip(jobs, results):
            if status != 0 or output.strip():
                faults.append(f"{arch}: {os.path.relpath(source, tools.source_dir)} does not compile cleanly")
                print(f"--- {arch}: {source}\n{output}", file=sys.stderr)

    for arch in ARCHS:
        probe = subprocess.run(
            [tools.clang, f"--target={arch}-apple-macos{tools.macos}", "-x", "objective-c++", *flags, "-S", "-o", "-",
             os.path.join(HERE, "abi_probe.mm")], capture_output=True, text=True)
        if probe.returncode != 0:
            faults.append(f"{arch}: abi_probe.mm does not compile")
            print(f"--- {arch}: abi_probe.mm\n{probe.stderr}", file=sys.stderr)
        else:
            faults += check_probe(arch, probe.stdout)
        if all(os.path.exists(o) for o in objects[arch]):
            faults += check_sends(arch, objects[arch], tools)

    count = len(sources["syntax"]) + len(sources["object"])
    if faults:
        print("\n".join(faults), file=sys.stderr)
        return 1
    print(f"{count} sources clean for {' and '.join(f'{a}-apple-macos{tools.macos}' for a in ARCHS)} "
          f"with libcurl {tools.curl_floor}; message sends and BOOL as each Mac wants them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
