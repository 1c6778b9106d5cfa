#!/usr/bin/env python3
"""Packs one release build of the program: the folder GLKelvane-<version>-<build>/ with the
program, the user's README and the notices of every library that went into it, as a zip archive
whose bytes depend only on what goes in and on the given date.

What went into the program comes from the build itself: the link map names the libraries and
objects it took, the build's list of headers (ninja -t deps) the headers it was compiled from;
dpkg names the Debian package of each, and every package must have its notice in COMPONENTS.

Usage: release-pack.py BUILD_DIR BUILD VERSION DATE OUT_ZIP
  BUILD_DIR  the release build tree (the program is app/GLKelvane.exe, its map beside it)
  BUILD      win64 or win32
  DATE       seconds since 1970 (UTC): the date of every file in the archive
"""
import os
import re
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "release", "README.txt")

# What of each library's packages goes into the program, and where its licence texts are. The
# first package of a component that is present gives the copyright file.
COMPONENTS = [
    {
        "name": "GCC run-time libraries",
        "packages": r"(gcc|g\+\+)-mingw-w64-(x86-64|i686)-posix|gcc-mingw-w64-base",
        "what": "libstdc++ (the C++ standard library), libgcc and libgcc_eh (the compiler's "
                "support routines and exception unwinding), crtbegin.o and crtend.o, and code "
                "from the C++ library's headers.",
        "licence": "the GNU General Public License, version 3, with the GCC Runtime Library "
                   "Exception, version 3.1. The Exception lets a program compiled with GCC "
                   "carry these libraries under the program's own terms; its text is in the "
                   "copyright file, the GPL's in GPL-3.txt.",
        "texts": [("GCC.txt", "copyright"), ("GPL-3.txt", "/usr/share/common-licenses/GPL-3")],
    },
    {
        "name": "mingw-w64 run-time and winpthreads",
        "packages": r"mingw-w64-(x86-64|i686)-dev|mingw-w64-common",
        "what": "the start-up code (crt2.o; CRT_fp8.o in the 32-bit build), libmingw32, "
                "libmingwex (C run-time support over msvcrt.dll), the import "
                "libraries of msvcrt.dll and the Windows DLLs the program calls, libdxguid "
                "(DirectX interface ids), winpthreads (libpthread.a: the POSIX threads that "
                "the C++ library's threads run on), and code from the Windows headers.",
        "licence": "the Zope Public License 2.1 for most of the run-time, the MIT (Expat) "
                   "licence for winpthreads, and the other terms listed file by file in the "
                   "copyright file.",
        "texts": [("mingw-w64.txt", "copyright")],
    },
    {
        "name": "JSON for Modern C++ (nlohmann/json)",
        "packages": r"nlohmann-json3-dev",
        "what": "the library (it is all headers), compiled into the code that writes the "
                "result file.",
        "licence": "the MIT (Expat) licence; the copyright file also lists the terms of parts "
                   "of the library's sources that are not in the program.",
        "texts": [("nlohmann-json.txt", "copyright")],
    },
]


def fail(message):
    print(f"release-pack.py: {message}", file=sys.stderr)
    sys.exit(1)


def read_map(map_path):
    """From the link map: the system files the link took (archives whose members it took, and
    objects), and the build's own objects that went in, as paths in the build tree."""
    with open(map_path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    system, own = set(), set()
    members = text.split("\nDiscarded input sections", 1)[0]
    for m in re.finditer(r"^(\S+?\.a)\(([^)]*)\)$", members, re.M):
        archive, member = m.groups()
        if os.path.isabs(archive):
            system.add(os.path.normpath(archive))
        else:
            # CMake keeps the objects of dir/libNAME.a in dir/CMakeFiles/NAME.dir/.
            folder, library = os.path.split(archive)
            name = re.sub(r"^lib|\.a$", "", library)
            own.add((os.path.join(folder, "CMakeFiles", name + ".dir") + "/", member))
    for m in re.finditer(r"^LOAD (\S+\.(?:o|obj))$", text, re.M):
        path = m.group(1)
        if os.path.isabs(path):
            system.add(os.path.normpath(path))
        else:
            own.add((path, None))
    return system, own


def compiled_headers(build_dir, own):
    """System headers that the build's objects in the program were compiled from."""
    text = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                          capture_output=True, text=True).stdout
    trees = [os.path.realpath(os.path.join(HERE, "..")) + os.sep,
             os.path.realpath(build_dir) + os.sep]
    headers, objects, taking = set(), set(), False
    for line in text.splitlines():
        if not line.startswith(" "):
            obj = line.split(":", 1)[0]
            taking = any(obj == prefix if member is None else
                         obj.startswith(prefix) and os.path.basename(obj) == member
                         for prefix, member in own)
            if taking:
                objects.add(obj)
            continue
        path = line.strip()
        if not taking or not path:
            continue
        # Through the build tree's link to the JSON library's headers, say where they are.
        path = os.path.realpath(os.path.join(build_dir, path))
        if not any(path.startswith(t) for t in trees):
            headers.add(path)
    if not objects:
        fail("the build's list of headers names none of the program's objects")
    return headers


def packages_of(paths):
    """{path: Debian package}; a file of no package stops the packing."""
    owner = {}
    todo = sorted(paths)
    # dpkg knows a file by the path its package installed; a symlinked folder hides that.
    for attempt in (lambda p: p, os.path.realpath):
        asked = {attempt(p): p for p in todo if p not in owner}
        if not asked:
            break
        result = subprocess.run(["dpkg-query", "-S", *asked], capture_output=True, text=True)
        for line in result.stdout.splitlines():
            package, _, path = line.partition(": ")
            if path in asked:
                owner[asked[path]] = package.split(":")[0].split(", ")[0]
    missing = [p for p in todo if p not in owner]
    if missing:
        fail("no Debian package holds " + ", ".join(missing[:5]) +
             " (the notices name every library by its package)")
    return owner


def package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout


def windows_text(text):
    """CRLF lines with a byte-order mark: Notepad of Windows XP reads UTF-8 only so."""
    return "\ufeff" + text.replace("\r\n", "\n").replace("\n", "\r\n")


def notices(build_dir, build, version):
    """The text of NOTICES.txt and the licence files, as {name in licenses/: text}."""
    linked, own = read_map(os.path.join(build_dir, "app", "GLKelvane.exe.map"))
    if not linked:
        fail("the link map names no library: is it the map of a release build?")
    headers = compiled_headers(build_dir, own)
    owner = packages_of(linked | headers)
    by_package = {}
    for path, package in owner.items():
        by_package.setdefault(package, []).append(path)
    used = set()
    sections = []
    licences = {}
    for c in COMPONENTS:
        packages = sorted(p for p in by_package if re.fullmatch(c["packages"], p))
        if not packages:
            continue
        used.update(packages)
        libraries = sorted({os.path.basename(p) for pkg in packages for p in by_package[pkg]
                            if p in linked})
        texts = []
        for name, source in c["texts"]:
            if source == "copyright":
                source = f"/usr/share/doc/{packages[0]}/copyright"
            with open(source, encoding="utf-8") as f:
                licences[name] = f.read()
            texts.append(f"licenses\\{name} (from {source})")
        section = [f"{len(sections) + 1}. {c['name']}", "",
                   "In the program: " + c["what"]]
        if libraries:
            section.append("Files linked: " + ", ".join(libraries) + ".")
        section.append("From the Debian packages: " +
                       ", ".join(f"{p} {package_version(p)}" for p in packages) + ".")
        section.append("Licence: " + c["licence"])
        section.append("Texts: " + "; ".join(texts) + ".")
        sections.append(section)
    unknown = sorted(set(by_package) - used)
    if unknown:
        fail("the program holds code from packages with no notice here: " + ", ".join(unknown) +
             " (add them to COMPONENTS in scripts/release-pack.py)")
    lines = [f"GL Kelvane {version} ({build}): the libraries inside GLKelvane.exe", "",
             "GLKelvane.exe is linked statically: the parts of the libraries below that it uses",
             "are inside it, and their authors ask that these notices go with it. The texts in",
             "the folder licenses come from the Debian packages named, as installed on the",
             "machine that built this release: each package's copyright file, and the GNU GPL",
             "from Debian's common licences.", ""]
    for section in sections:
        for line in section:
            lines.extend(wrap(line) if line else [""])
        lines.append("")
    return "\n".join(lines), licences


def wrap(line, width=78):
    words, out, current = line.split(" "), [], ""
    for word in words:
        if current and len(current) + 1 + len(word) > width:
            out.append(current)
            current = "   " + word
        else:
            current = f"{current} {word}" if current else word
    out.append(current)
    return out


def readme(build, version):
    with open(README, encoding="utf-8") as f:
        text = f.read().replace("@VERSION@", version).replace("@BUILD@", build)
    title, _, rest = text.partition("\n")
    underline, _, rest = rest.partition("\n")
    return f"{title}\n{'=' * len(title)}\n{rest}"


def main():
    if len(sys.argv) != 6:
        fail("usage: release-pack.py BUILD_DIR BUILD VERSION DATE OUT_ZIP")
    build_dir, build, version, date, out = sys.argv[1:]
    program = os.path.join(build_dir, "app", "GLKelvane.exe")
    notice_text, licences = notices(build_dir, build, version)
    folder = f"GLKelvane-{version}-{build}"
    with open(program, "rb") as f:
        exe = f.read()
    # The archive's order, names, dates and modes are fixed here; nothing of the file system's.
    entries = [(f"{folder}/", None), (f"{folder}/GLKelvane.exe", exe),
               (f"{folder}/README.txt", windows_text(readme(build, version)).encode()),
               (f"{folder}/NOTICES.txt", windows_text(notice_text).encode()),
               (f"{folder}/licenses/", None)]
    entries += [(f"{folder}/licenses/{name}", windows_text(licences[name]).encode())
                for name in sorted(licences)]
    stamp = time.gmtime(max(int(date), 315532800))[:6]  # a zip's dates begin in 1980
    partial = out + ".part"
    with zipfile.ZipFile(partial, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            if data is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data, compresslevel=9)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
