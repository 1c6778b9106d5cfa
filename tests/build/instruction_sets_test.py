#!/usr/bin/env python3
"""The 32-bit program runs on a processor without SSE, MMX or 3DNow!: only the code of the SIMD
steps' objects may use those instructions (and each does use its own).

Usage: instruction_sets_test.py OBJDUMP PROGRAM LINK_MAP
The link map names the address range of every object's code in the program.
"""
import re
import subprocess
import sys

# Objects whose code may use an instruction set of its own, and the set it must use.
KERNELS = {"step_sse.cpp.obj": "SSE", "step_avx2.cpp.obj": "SSE", "step_3dnow.cpp.obj": "3DNow!",
           # The SSE control register, read and set only where the processor has SSE.
           "float_control.cpp.obj": "SSE"}

XMM = re.compile(r"%[xy]mm\d")
MMX = re.compile(r"%mm\d")
SSE_MNEMONICS = {"ldmxcsr", "stmxcsr", "sfence", "lfence", "mfence", "clflush", "movnti",
                 "movntq", "maskmovq", "prefetchnta", "prefetcht0", "prefetcht1", "prefetcht2"}
THREEDNOW = re.compile(r"^(femms|pf\w+|pi2f[dw]|pavgusb|pmulhrw|pswapd|prefetchw?)$")


def instruction_set(mnemonic, operands):
    """The optional instruction set an instruction belongs to, or None."""
    if THREEDNOW.match(mnemonic):
        return "3DNow!"
    if XMM.search(operands) or mnemonic in SSE_MNEMONICS or mnemonic.startswith("v"):
        return "SSE"  # and its successors to AVX2 (VEX-coded, with a v)
    if MMX.search(operands) or mnemonic == "emms":
        return "MMX"
    return None


def kernel_ranges(map_path):
    """(start, end, object) of every code section the kernel objects put in the program."""
    ranges = []
    section = None
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            # " .text  0x004074c0  0x410 sim/libkelvane_sim.a(step_sse.cpp.obj)", the section name
            # alone on its line when it is long.
            m = re.match(r"^ (\.text\S*)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$", line)
            if re.match(r"^ \.text\S*\s*$", line):
                section = True
                continue
            if m and (m.group(1) or section):
                obj = re.search(r"\(([^()]+)\)$", m.group(4))
                name = obj.group(1) if obj else m.group(4).rsplit("/", 1)[-1]
                start, size = int(m.group(2), 16), int(m.group(3), 16)
                if name in KERNELS and size:
                    ranges.append((start, start + size, name))
            section = None
    return ranges


def main():
    objdump, program, map_path = sys.argv[1:4]
    ranges = kernel_ranges(map_path)
    missing = set(KERNELS) - {r[2] for r in ranges}
    if missing:
        print("the link map names no code of", ", ".join(sorted(missing)))
        return 1
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", program], check=True,
                             capture_output=True, text=True).stdout
    used = {name: 0 for name in KERNELS}
    stray = []
    function = "?"
    for line in listing.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if head:
            function = head.group(1)
            continue
        m = re.match(r"^\s+([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        address, mnemonic, operands = int(m.group(1), 16), m.group(2), m.group(3)
        kind = instruction_set(mnemonic, operands)
        if kind is None:
            continue
        owner = next((r[2] for r in ranges if r[0] <= address < r[1]), None)
        if owner is None:
            stray.append(f"{kind} in {function} at {address:#x}: {mnemonic} {operands}")
        elif kind == KERNELS[owner] or (owner == "step_3dnow.cpp.obj" and kind == "MMX"):
            used[owner] += 1
        else:
            stray.append(f"{kind} in {owner} ({function}) at {address:#x}: {mnemonic} {operands}")
    status = 0
    for line in stray[:40]:
        print(line)
    if stray:
        print(f"{len(stray)} instructions of an optional instruction set outside its step")
        status = 1
    for name, count in used.items():
        print(f"{name}: {count} {KERNELS[name]} instructions")
        if count == 0:
            print(f"{name} uses no {KERNELS[name]} instruction: the listing was not understood")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
