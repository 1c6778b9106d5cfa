#!/usr/bin/env python3
"""The 32-bit program starts on Windows XP: a PE32 i386 header that asks for Windows 5.01, and
an import table that names only DLLs and functions of the committed list, each of which Windows XP
has. Its start-up leaves the x87 unit at double precision through msvcrt's _fpreset.

Usage: windows_xp_test.py OBJDUMP PROGRAM ALLOWED_IMPORTS
"""
import re
import subprocess
import sys


def read_allowed(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                dll, function = line.split()
                allowed.add((dll.lower(), function))
    return allowed


def read_program(objdump, program):
    """The header fields by name, the file format, and the (dll, function) imports."""
    text = subprocess.run([objdump, "-p", program], check=True, capture_output=True,
                          text=True).stdout
    fields = dict(re.findall(r"^(\w+)\s+(\S+)", text, re.M))
    fmt = re.search(r"file format (\S+)", text)
    imports = []
    dll = None
    for line in text.splitlines():
        m = re.match(r"^\s+DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            continue
        if not line.strip():
            dll = None if dll is None else dll
        m = re.match(r"^\s+[0-9a-f]+\s+(\d+)\s+(\S+)$", line)
        if dll and m:
            imports.append((dll, m.group(2)))
        elif dll and re.match(r"^\s+[0-9a-f]+\s+<none>\s+([0-9a-f]+)", line):
            imports.append((dll, "ordinal " + line.split()[-1]))
    return fields, fmt.group(1) if fmt else None, imports


def main():
    objdump, program, allowed_path = sys.argv[1:4]
    allowed = read_allowed(allowed_path)
    fields, fmt, imports = read_program(objdump, program)
    problems = []
    if fmt != "pei-i386":
        problems.append(f"file format {fmt}, not a PE32 i386 program")
    version = (int(fields.get("MajorSubsystemVersion", "0")),
               int(fields.get("MinorSubsystemVersion", "0")))
    if version != (5, 1):
        problems.append(f"subsystem version {version[0]}.{version[1]:02d}; Windows XP needs 5.01")
    if not imports:
        problems.append("no imports read from the program")
    for dll, function in imports:
        if (dll, function) not in allowed:
            problems.append(f"imports {function} from {dll}, which is not on the list of "
                            "functions Windows XP has")
    if ("msvcrt.dll", "_fpreset") not in imports:
        problems.append("does not import msvcrt's _fpreset: its start-up leaves the x87 unit at "
                        "extended precision (CRT_fp10.o) instead of double precision")
    for p in problems:
        print(p)
    print(f"{len(imports)} imports from {len({d for d, _ in imports})} DLLs checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
