#!/usr/bin/env python3
"""Compares the members printed by DumpRightToLeft with the code units of
bidirectional class R or AL in Unicode 3.2, as Python's stringprep knows them.

Usage: check_right_to_left.py COMMAND [ARG...]   (the dump program and its runner)
Exit 0 when they agree on every BMP code unit, 1 on any difference or failure,
77 when this Python lacks the Unicode 3.2 tables (the test is then skipped).
"""
import subprocess
import sys

SKIP = 77

try:
    import stringprep
    import unicodedata

    unicodedata.ucd_3_2_0.bidirectional("A")
except (ImportError, AttributeError) as e:
    print(f"SKIPPED: no Unicode 3.2 tables in this Python ({e})")
    sys.exit(SKIP)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 1
    run = subprocess.run(argv[1:], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print(f"dump program failed with exit code {run.returncode}\n{run.stderr}")
        return 1
    got = set()
    for n, line in enumerate(run.stdout.splitlines(), 1):
        line = line.strip()
        if not line:
            continue
        try:
            cu = int(line, 16)
        except ValueError:
            print(f"line {n}: not a hex code unit: {line!r}")
            return 1
        if not 0 <= cu <= 0xFFFF or cu in got:
            print(f"line {n}: out of range or repeated: {line}")
            return 1
        got.add(cu)
    # Surrogate code units are not characters; in_table_d1 is false for them too.
    want = {cu for cu in range(0x10000) if stringprep.in_table_d1(chr(cu))}
    missing = sorted(want - got)
    extra = sorted(got - want)
    for cu in missing:
        print(f"missing: {cu:04X}")
    for cu in extra:
        print(f"not right to left: {cu:04X}")
    print(f"{len(got)} members, {len(want)} expected, {len(missing)} missing, {len(extra)} extra")
    return 0 if not missing and not extra else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
