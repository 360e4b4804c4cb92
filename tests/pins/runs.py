"""The pinned runs: the maps each one makes with phantom and the program steps it runs on them.

Paths are relative to the run's folder; every step writes under "out", whose files are pinned.
"""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class Glob:
    """Stands for the files matching pattern, ordered by the number their names start with."""
    pattern: str


@dataclass
class Step:
    program: str
    arguments: list
    folders: list = field(default_factory=list)  # made before the step runs


@dataclass
class Run:
    name: str
    phantoms: list  # phantom command lines, each ending with the map it writes
    steps: list
    texts: dict = field(default_factory=dict)  # hand-written input files: name -> text


# Maps. Velquist and dovrine need at least 102 rows for a valid Y in either direction.
FILAMENTS = ["--size", "96", "128", "48", "--filaments", "--planes", "2", "--seed", "11", "filaments.mrc"]
# Voxel size 1.5, origin and start indices not zero, 256 bytes of extended header.
FILAMENTS_PLACED = ["--size", "80", "112", "40", "--filaments", "--planes", "2", "--voxel-size", "1.5",
                    "--origin", "-20.5", "13", "7.25", "--start", "3", "-5", "2", "--extended-header", "256",
                    "--seed", "12", "--seed-row", "56", "--seeds-out", "seeds.cmm", "placed.mrc"]
MEMBRANES = ["--size", "80", "128", "96", "--membranes", "--seed", "21", "membranes.mrc"]
MEMBRANES_PLACED = ["--size", "72", "120", "88", "--membranes", "--voxel-size", "0.8", "--origin", "5.5", "-12",
                    "30", "--start", "-4", "7", "11", "--extended-header", "1024", "--seed", "22", "placed.mrc"]
# Membranes faint in strong noise: traces wander to the edges of their corridors.
MEMBRANES_FAINT = ["--size", "80", "128", "64", "--membranes", "--membrane-count", "1", "--membrane-density", "0.8",
                   "--noise", "1.2", "--seed", "23", "faint.mrc"]
# Filaments and membranes; voxel sizes 2, 1 and 1.5 from cell lengths 80, 128, 96 over a sampling of
# 40, 128, 64 that differs from the extents on X and Z.
MIXED_ANISOTROPIC = ["--size", "80", "128", "96", "--sampling", "40", "128", "64", "--voxel-size", "2", "1", "1.5",
                     "--planes", "2", "--seed", "31", "--seed-row", "64", "--seeds-out", "seeds.cmm",
                     "--clusters-out", "clusters.cmm", "anisotropic.mrc"]


def dense_bundle(seed_row):
    """Filaments closer than the tracer's overlap and divergence limits: phase 2 repairs many of them.

    A retrace picks its first point some 100 rows after its restart, so the map is long in Y."""
    return ["--size", "96", "320", "48", "--filaments", "--planes", "2", "--filament-spacing", "5", "--noise", "1.2",
            "--seed-row", str(seed_row), "--seeds-out", "seeds.cmm", "dense.mrc"]


def prennock(map_file, y, folder="out/prennock"):
    return Step("prennock", [map_file, folder, "1", str(y)], [folder])


def skelmar(map_file, seeds, direction, folder="out/skelmar"):
    return Step("skelmar", [map_file, seeds, folder, "1", "2.5", direction, "x"], [folder])


def velquist(map_file, y, direction, folder="out/velquist"):
    return Step("velquist", [map_file, folder, str(y), str(direction)], [folder])


def halvesk(map_file, y, direction, clusters, folder="out/halvesk"):
    return Step("halvesk", [map_file, folder, str(y), str(direction), *clusters], [folder])


def dovrine(map_file, y, direction, folder="out/dovrine"):
    return Step("dovrine", [map_file, folder, str(y), str(direction)], [folder])


VELQUIST_CLUSTERS = Glob("out/velquist/*_.cmm")


def membrane_pipeline(map_file, y, direction):
    return [velquist(map_file, y, direction), halvesk(map_file, y, direction, [VELQUIST_CLUSTERS])]


def markers(points):
    lines = [f'<marker id="{i}" x="{x}" y="{y}" z="{z}" r="1" g="0" b="0" radius="1"/>\n'
             for i, (x, y, z) in enumerate(points)]
    return '<marker_set name="hand-made">\n' + "".join(lines) + "</marker_set>\n"


# Seeds on and beside the upper membrane at row 40, on the map's first and last columns, sections and
# rows, and outside the map on every side.
SEEDS_OUTSIDE = markers([(20, 40, 60), (36, 40, 61), (500, 40, 60), (-3, 40, 60), (40, 40, 96), (40, 128, 60),
                         (52, 40, 62), (0, 40, 60), (79, 40, 62), (30, 40, 0), (30, 40, 95), (44, 0, 61),
                         (44, 127, 61), (40, -1, 60), (40, 40, -1)])

RUNS = [
    # prennock, Y at both limits and in the middle, feeding skelmar in both directions.
    Run("prennock-y-first", [FILAMENTS], [prennock("filaments.mrc", 0)]),
    Run("prennock-y-last", [FILAMENTS], [prennock("filaments.mrc", 127)]),
    Run("prennock-skelmar-ascending", [FILAMENTS],
        [prennock("filaments.mrc", 64), skelmar("filaments.mrc", "out/prennock/Seed_points_64.cmm", "Ascending")]),
    Run("prennock-skelmar-descending", [FILAMENTS],
        [prennock("filaments.mrc", 100), skelmar("filaments.mrc", "out/prennock/Seed_points_100.cmm", "Descending")]),
    Run("prennock-skelmar-placed", [FILAMENTS_PLACED],
        [prennock("placed.mrc", 30), skelmar("placed.mrc", "out/prennock/Seed_points_30.cmm", "Descending")]),
    Run("skelmar-placed-phantom-seeds", [FILAMENTS_PLACED], [skelmar("placed.mrc", "seeds.cmm", "ascending")]),
    # Dense bundles seeded at the start of their rows: phase 2 retraces with successful repairs.
    Run("skelmar-repairs-ascending", [dense_bundle(4)], [skelmar("dense.mrc", "seeds.cmm", "Ascending")]),
    Run("skelmar-repairs-descending", [dense_bundle(315)], [skelmar("dense.mrc", "seeds.cmm", "Descending")]),
    # Voxel sizes that differ per axis, sampling not equal to the extents.
    Run("anisotropic-prennock-skelmar", [MIXED_ANISOTROPIC],
        [prennock("anisotropic.mrc", 64), skelmar("anisotropic.mrc", "out/prennock/Seed_points_64.cmm", "Ascending")]),
    Run("anisotropic-skelmar-phantom-seeds", [MIXED_ANISOTROPIC],
        [skelmar("anisotropic.mrc", "seeds.cmm", "Descending")]),
    Run("anisotropic-velquist-halvesk", [MIXED_ANISOTROPIC], membrane_pipeline("anisotropic.mrc", 20, 1)),
    Run("anisotropic-halvesk-phantom-clusters", [MIXED_ANISOTROPIC],
        [halvesk("anisotropic.mrc", 64, -1, ["clusters.cmm"])]),
    Run("anisotropic-dovrine", [MIXED_ANISOTROPIC], [dovrine("anisotropic.mrc", 110, -1)]),
    # velquist and dovrine with Y at the limits of both directions (ny 128).
    Run("velquist-halvesk-y-first-ascending", [MEMBRANES], membrane_pipeline("membranes.mrc", 0, 1)),
    Run("velquist-halvesk-y-last-descending", [MEMBRANES], membrane_pipeline("membranes.mrc", 127, -1)),
    Run("velquist-y-highest-ascending", [MEMBRANES], [velquist("membranes.mrc", 26, 1)]),
    Run("velquist-y-lowest-descending", [MEMBRANES], [velquist("membranes.mrc", 101, -1)]),
    Run("dovrine-y-first-ascending", [MEMBRANES], [dovrine("membranes.mrc", 0, 1)]),
    Run("dovrine-y-highest-ascending", [MEMBRANES], [dovrine("membranes.mrc", 26, 1)]),
    Run("dovrine-y-lowest-descending", [MEMBRANES], [dovrine("membranes.mrc", 101, -1)]),
    Run("dovrine-y-last-descending", [MEMBRANES], [dovrine("membranes.mrc", 127, -1)]),
    Run("velquist-halvesk-placed", [MEMBRANES_PLACED], membrane_pipeline("placed.mrc", 10, 1)),
    Run("dovrine-placed", [MEMBRANES_PLACED], [dovrine("placed.mrc", 115, -1)]),
    Run("velquist-halvesk-faint", [MEMBRANES_FAINT], membrane_pipeline("faint.mrc", 12, 1)),
    Run("dovrine-faint", [MEMBRANES_FAINT], [dovrine("faint.mrc", 120, -1)]),
    Run("halvesk-seeds-outside-the-map", [MEMBRANES[:-1] + ["--seed-row", "40", "--clusters-out", "clusters.cmm",
                                                            "--cluster-membrane", "1", "membranes.mrc"]],
        [halvesk("membranes.mrc", 0, 1, ["clusters.cmm", "outside.cmm"])], {"outside.cmm": SEEDS_OUTSIDE}),
    # Refused arguments and inputs.
    Run("prennock-too-few-arguments", [FILAMENTS], [Step("prennock", ["filaments.mrc", "out", "1"])]),
    Run("prennock-missing-map", [], [prennock("missing.mrc", 0)]),
    Run("prennock-y-beyond-the-map", [FILAMENTS], [prennock("filaments.mrc", 128)]),
    Run("prennock-not-a-map", [], [prennock("text.mrc", 0)], {"text.mrc": "not a map\n"}),
    Run("skelmar-six-arguments", [FILAMENTS_PLACED],
        [Step("skelmar", ["placed.mrc", "seeds.cmm", "out", "1", "2.5", "Ascending"])]),
    Run("skelmar-seed-outside-the-map", [FILAMENTS], [skelmar("filaments.mrc", "outside.cmm", "Ascending")],
        {"outside.cmm": markers([(30, 64, 20), (96, 64, 20)])}),
    Run("skelmar-missing-seed-file", [FILAMENTS], [skelmar("filaments.mrc", "missing.cmm", "Ascending")]),
    Run("velquist-y-beyond-ascending", [MEMBRANES], [velquist("membranes.mrc", 27, 1)]),
    Run("velquist-y-below-descending", [MEMBRANES], [velquist("membranes.mrc", 100, -1)]),
    Run("velquist-direction-zero", [MEMBRANES], [velquist("membranes.mrc", 10, 0)]),
    Run("velquist-missing-output-folder", [MEMBRANES], [Step("velquist", ["membranes.mrc", "out/none", "0", "1"])]),
    Run("halvesk-too-few-arguments", [], [Step("halvesk", ["membranes.mrc", "out", "0"])]),
    Run("halvesk-missing-map", [], [halvesk("missing.mrc", 0, 1, ["clusters.cmm"])],
        {"clusters.cmm": markers([(10, 10, 10)])}),
    Run("dovrine-y-beyond-ascending", [MEMBRANES], [dovrine("membranes.mrc", 27, 1)]),
]
