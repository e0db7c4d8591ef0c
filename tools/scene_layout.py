#!/usr/bin/env python3
"""Where the heap put the benchmark scene, from the allocation list of
tessaron-cli-allocation-log (tools/allocation_log/allocation_log.cpp) on stdin.

The scene is made by one std::allocate_shared per material and per sphere,
the material first, each aligned to 64 bytes: the first 964 64-byte-aligned
allocations, in the world's order. In each of these libstdc++ puts the
control block first (its vtable pointer, then the 32-bit use count at +8 and
the weak count at +12) and the object at +16. During a run the workers
  - write the use count of a material (+8..+12 of its allocation) at every
    hit of its sphere,
  - read a sphere's vtable pointer, centre and radius (+16..+56 of its
    allocation) for every ray, and its material handle (+56..+72) at a hit,
  - read a material's own fields (+16 on) once per bounce on it.
Prints the addresses, and which 64-byte lines and which 128-byte blocks (the
pairs of lines that processors fetch together) hold a written count beside
data that every ray reads.
"""
import sys

OBJECTS = 482
NAMES = {0: "ground"}
NAMES.update({478: "glass", 479: "diffuse", 480: "metal", 481: "light"})


def name(i):
    return NAMES.get(i, f"small {i}")


def main():
    allocations = []
    for line in sys.stdin:
        parts = line.split()
        if len(parts) == 5 and parts[0] == "allocation":
            allocations.append((int(parts[1]), int(parts[2], 16), int(parts[3]), int(parts[4])))
    scene = [a for a in allocations if a[3] == 64][: 2 * OBJECTS]
    if len(scene) != 2 * OBJECTS:
        sys.exit(f"expected {2 * OBJECTS} allocations aligned to 64 bytes, found {len(scene)}")
    framebuffers = [a for a in allocations if a[3] == 0 and a[2] >= 1 << 20]

    materials = [scene[2 * i][1] for i in range(OBJECTS)]
    spheres = [scene[2 * i + 1][1] for i in range(OBJECTS)]
    sizes = {a[1]: a[2] for a in scene}

    # Byte ranges by what the run does with them.
    counts = {i: (m + 8, m + 12) for i, m in enumerate(materials)}
    tested = {i: (s + 16, s + 56) for i, s in enumerate(spheres)}

    def units(lo, hi, size):
        return set(range(lo // size, (hi - 1) // size + 1))

    print(f"first material at {materials[0]:#x}, first sphere at {spheres[0]:#x}, "
          f"span {min(materials + spheres):#x}..{max(m + sizes[m] for m in materials + spheres):#x}")
    for f in framebuffers:
        print(f"buffer of {f[2]} bytes (allocation {f[0]}) at {f[1]:#x}: offset {f[1] % 128} in its 128-byte block")

    def sharing(size):
        read_by = {}
        for i, (lo, hi) in tested.items():
            for u in units(lo, hi, size):
                read_by.setdefault(u, []).append(i)
        return {i: sorted({j for u in units(lo, hi, size) for j in read_by.get(u, [])})
                for i, (lo, hi) in counts.items()}

    shared = {size: sharing(size) for size in (64, 128)}
    print("object              sphere  mod 128          material  mod 128  its count's 128-byte block holds tests of")
    for i in list(range(0, 4)) + list(range(OBJECTS - 4, OBJECTS)):
        print(f"{name(i):<11} {spheres[i]:#14x} {spheres[i] % 128:>8} {materials[i]:#17x} {materials[i] % 128:>8}  "
              + (", ".join(name(j) for j in shared[128][i]) or "-"))
    for size, label in ((64, "line"), (128, "block")):
        with_tests = {i: n for i, n in shared[size].items() if n}
        hot = [i for i in with_tests if i in NAMES]
        print(f"{size}-byte {label}s holding a material's written count and a sphere's tested data: "
              f"{len(with_tests)} of {OBJECTS} counts" + (f" (of the most hit: {', '.join(map(name, hot))})" if hot else ""))

    # Lines read for every ray against the 64 sets of the first-level cache.
    lines = sorted({u for lo, hi in tested.values() for u in units(lo, hi, 64)})
    sets = {}
    for u in lines:
        sets[u % 64] = sets.get(u % 64, 0) + 1
    print(f"sphere test data on {len(lines)} lines, {len(sets)} of 64 cache sets, "
          f"at most {max(sets.values())} lines in one set")


if __name__ == "__main__":
    main()
