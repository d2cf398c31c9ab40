#!/usr/bin/python3
"""The Debian package as `make package` builds it: CPack makes the .deb from
the build tree, and the test checks its metadata (dependencies computed from
the binary), its contents, an unpacked copy in a throwaway root, and runs
Debian's validators on what it ships (lintian: no errors).

    package_test.py BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gtk"))
from program_test import Failure, check  # noqa: E402

APP_ID = "app.tavi.TaVi"




def run(args, timeout=600, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(argv[0])
    work = tempfile.mkdtemp(prefix="tavi-package-")
    try:
        out = run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work])
        debs = [f for f in os.listdir(work) if f.endswith(".deb")]
        check(out.returncode == 0 and len(debs) == 1, "cpack builds one .deb (%s)" % (out.stderr.strip()[-2000:]))
        deb = os.path.join(work, debs[0])
        check(re.fullmatch(r"tavi_\d+\.\d+\.\d+-\d+_[a-z0-9]+\.deb", debs[0]) is not None,
              "the file has Debian's name: %s" % debs[0])

        fields = {}
        for name in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Section", "Description"):
            fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
        check(fields["Package"] == "tavi" and fields["Section"] == "x11", "package tavi in section x11")
        depends = fields["Depends"]
        # dpkg-shlibdeps found these in the binary; nobody wrote them down.
        for lib in ("libgtk-3-0", "libwebkit2gtk-4.1-0", "libgstreamer1.0-0", "libc6", "libx11-6"):
            check(re.search(r"(^|, )%s( \(|,|$)" % re.escape(lib), depends) is not None,
                  "Depends names %s, computed from the binary" % lib)

        listing = run(["dpkg-deb", "-c", deb]).stdout
        for path in ("./usr/bin/tavi", "./usr/libexec/tavi/tavi-settings", "./usr/share/tavi/index.html", "./usr/share/applications/%s.desktop" % APP_ID,
                     "./usr/share/metainfo/%s.metainfo.xml" % APP_ID, "./usr/share/man/man1/tavi.1.gz",
                     "./usr/share/icons/hicolor/256x256/apps/%s.png" % APP_ID, "./usr/share/doc/tavi/copyright"):
            check(re.search(r"\s%s$" % re.escape(path), listing, re.M) is not None, "the package ships %s" % path)
        check(all(" root/root " in line for line in listing.splitlines() if line),
              "every file belongs to root")

        root = os.path.join(work, "root")
        out = run(["dpkg", "-x", deb, root])
        check(out.returncode == 0, "dpkg -x unpacks it into a throwaway root")
        tavi = os.path.join(root, "usr/bin/tavi")
        out = run([tavi, "--version"], env={"PATH": "/usr/bin:/bin"}, timeout=30)
        check(out.returncode == 0 and out.stdout.startswith("TaVi " + fields["Version"].split("-")[0]),
              "the unpacked program runs and tells its version %s" % fields["Version"])
        out = run(["file", "-b", tavi]).stdout
        check("not stripped" not in out, "the shipped binary is stripped")

        desktop = os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)
        out = run(["desktop-file-validate", desktop])
        check(out.returncode == 0 and not out.stdout.strip(), "desktop-file-validate: %s" % (out.stdout.strip() or "clean"))
        out = run(["appstreamcli", "validate", "--no-net",
                   os.path.join(root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)])
        check(out.returncode == 0, "appstreamcli validate --no-net: %s" % out.stdout.strip().splitlines()[-1])

        out = run(["lintian", "--no-tag-display-limit", deb], timeout=900)
        print(out.stdout.rstrip())
        errors = [line for line in out.stdout.splitlines() if line.startswith("E:")]
        check(not errors, "lintian reports no errors (%d)" % len(errors))
    except Failure as failure:
        print("FAIL " + str(failure), file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
