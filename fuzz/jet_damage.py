#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Converts randomly damaged copies of Jet files with kestuva-import, one by one.

Each copy has 1 to 64 bytes changed, scattered or in one run, anywhere in the
file. Every conversion must end in one of two ways: converted (status 0, the
target whole), or refused (status 1 and a message). Anything else -- a
signal, a hang, another status, a file left beside the target, a changed
source -- is kept as <out>/<kind>-<seed>-<n>.mdb with what the importer
printed, and counted.

    fuzz/jet_damage.py build/tools/import/kestuva-import tests/fixtures/jet \\
        build/jet-damage 20000 --seed 1
"""
import argparse
import glob
import os
import random
import subprocess
import tempfile


def damage(rng, data):
    data = bytearray(data)
    n = rng.randint(1, 64)
    if rng.random() < 0.5:
        for _ in range(n):
            data[rng.randrange(len(data))] = rng.randrange(256)
    else:
        start = rng.randrange(len(data) - n)
        for k in range(n):
            data[start + k] = rng.randrange(256)
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("importer")
    parser.add_argument("fixtures", help="a folder of .mdb files")
    parser.add_argument("out", help="where failing copies are kept")
    parser.add_argument("count", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    sources = {f: open(f, "rb").read() for f in sorted(glob.glob(args.fixtures + "/*.mdb"))}
    os.makedirs(args.out, exist_ok=True)
    counts = {}
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "damaged.mdb")
        target = os.path.join(work, "kestuva.dat")
        for i in range(args.count):
            data = damage(rng, sources[rng.choice(sorted(sources))])
            with open(source, "wb") as f:
                f.write(data)
            err = b""
            try:
                r = subprocess.run([args.importer, "-q", source, target],
                                   capture_output=True, timeout=args.timeout)
                status, err = r.returncode, r.stderr
            except subprocess.TimeoutExpired:
                status = "hang"
            left = sorted(set(os.listdir(work)) - {"damaged.mdb", "kestuva.dat"})
            if status == 0:
                kind = "converted" if os.path.exists(target) else "no-target"
            elif status == 1 and err.startswith(b"kestuva-import: ") and not os.path.exists(target):
                kind = "refused"
            else:
                kind = "status-%s" % status
            if left:
                kind += "+left-files"
            with open(source, "rb") as f:
                if f.read() != data:
                    kind += "+source-changed"
            counts[kind] = counts.get(kind, 0) + 1
            if kind not in ("converted", "refused"):
                name = os.path.join(args.out, "%s-%d-%d.mdb" % (kind, args.seed, i))
                with open(name, "wb") as f:
                    f.write(data)
                with open(name + ".txt", "wb") as f:
                    f.write(err)
            for name in os.listdir(work):
                if name != "damaged.mdb":
                    os.unlink(os.path.join(work, name))
            if (i + 1) % 1000 == 0 or i + 1 == args.count:
                print(i + 1, " ".join("%s %d" % kv for kv in sorted(counts.items())), flush=True)
    return 0 if set(counts) <= {"converted", "refused"} else 1


if __name__ == "__main__":
    raise SystemExit(main())
