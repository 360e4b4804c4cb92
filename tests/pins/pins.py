#!/usr/bin/python3
"""Output pins: whole-program runs on phantom maps, checked against a table of SHA-256 digests.

Every run makes its input maps with the build's phantom, runs one program or a pipeline in a folder
of its own (with relative paths, so the console text does not depend on where the run happens), and
digests the exit status and standard output of every step and every file under the run's output
folder. The table holds one line per input file, step and output file:

    RUN input NAME DIGEST         a file the run starts from (phantom's map and marker files)
    RUN exit STEP STATUS          the exit status of step STEP (number and program)
    RUN stdout STEP DIGEST        the standard output of step STEP
    RUN file PATH DIGEST          an output file, PATH relative to the run's folder "out"
    RUN folder PATH -             a folder under "out", made by a step or by the run itself

Usage:
    pins.py --bin BUILD/bin [--table FILE] [--regenerate] [--keep DIR] [RUN ...]
"""

import argparse
import concurrent.futures
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keeps the source folder clean
from runs import RUNS, Glob  # noqa: E402

DEFAULT_TABLE = pathlib.Path(__file__).with_name("table.txt")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def file_digest(path):
    return digest(path.read_bytes())


def expand(argument, folder):
    """A step's argument as a word; a Glob becomes the matching files, ordered by their leading number."""
    if not isinstance(argument, Glob):
        return [argument]
    matches = [p.relative_to(folder).as_posix() for p in folder.glob(argument.pattern)]

    def rank(name):
        number = re.match(r"\d+", pathlib.PurePosixPath(name).name)
        return (int(number.group()) if number else -1, name)

    return sorted(matches, key=rank)


STEP_TIMEOUT = 300  # seconds; far above any run, even under the sanitizers


def execute(binaries, folder, program, arguments):
    command = [str(binaries / program)]
    for argument in arguments:
        command += expand(argument, folder)
    try:
        return subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=STEP_TIMEOUT)
    except subprocess.TimeoutExpired as expired:
        return subprocess.CompletedProcess(command, "timeout", expired.stdout or b"", expired.stderr or b"")


def perform(run, binaries, folder):
    """Runs one pin in folder; returns its table lines as (run, kind, key, value) and a note for failures."""
    folder.mkdir(parents=True)
    for name, text in run.texts.items():
        (folder / name).write_text(text)
    for options in run.phantoms:
        made = execute(binaries, folder, "phantom", options)
        if made.returncode != 0:
            raise RuntimeError(f"run {run.name}: phantom {' '.join(options)} failed:\n{made.stderr.decode()}")
    lines = [(run.name, "input", p.name, file_digest(p)) for p in sorted(folder.iterdir()) if p.is_file()]
    out = folder / "out"
    out.mkdir()
    notes = []
    for number, step in enumerate(run.steps, start=1):
        for made_folder in step.folders:
            (folder / made_folder).mkdir(parents=True, exist_ok=True)
        result = execute(binaries, folder, step.program, step.arguments)
        key = f"{number}:{step.program}"
        lines.append((run.name, "exit", key, str(result.returncode)))
        lines.append((run.name, "stdout", key, digest(result.stdout)))
        if result.stderr:
            notes.append(f"step {key} wrote to standard error:\n{result.stderr.decode(errors='replace')[-2000:]}")
    for path in sorted(out.rglob("*")):
        name = path.relative_to(out).as_posix()
        entry = ("file", name, file_digest(path)) if path.is_file() else ("folder", name, "-")
        lines.append((run.name, *entry))
    return lines, notes


def read_table(path):
    table = {}
    for number, line in enumerate(path.read_text().splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split()
        if len(fields) != 4:
            raise SystemExit(f"{path}:{number}: expected four fields: {line}")
        table.setdefault(fields[0], []).append(tuple(fields))
    return table


def write_table(path, lines):
    header = ("# Output pins: written by tools/regenerate-pins.sh; see tests/pins/pins.py for the format.\n"
              "# Regenerate only for a deliberate, understood change of the programs' output.\n")
    width = max(len(line[0]) for line in lines)
    body = "".join(f"{r:<{width}} {kind:<6} {key} {value}\n" for r, kind, key, value in lines)
    path.write_text(header + body)


def first_difference(expected, actual):
    """The first entry, in table order, where the run's lines differ; None when they agree."""
    expected_by_key = {(kind, key): value for _, kind, key, value in expected}
    actual_by_key = {(kind, key): value for _, kind, key, value in actual}
    for _, kind, key, value in expected:
        if (kind, key) not in actual_by_key:
            return f"{kind} {key} is missing"
        if actual_by_key[(kind, key)] != value:
            if kind == "exit":
                return f"exit {key}: status {actual_by_key[(kind, key)]}, pinned {value}"
            if kind == "input":
                return f"input {key} differs: phantom or the run's own input files changed"
            return f"{kind} {key} differs"
    for _, kind, key, _ in actual:
        if (kind, key) not in expected_by_key:
            return f"{kind} {key} is extra"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, type=pathlib.Path, help="folder of the built programs")
    parser.add_argument("--table", type=pathlib.Path, default=DEFAULT_TABLE)
    parser.add_argument("--regenerate", action="store_true", help="rewrite the table from this build")
    parser.add_argument("--keep", type=pathlib.Path, help="keep the runs' folders here")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("runs", nargs="*", help="only these runs (all by default)")
    options = parser.parse_args()

    unknown = set(options.runs) - {run.name for run in RUNS}
    if unknown:
        raise SystemExit(f"unknown runs: {' '.join(sorted(unknown))}")
    if options.regenerate and options.runs:
        raise SystemExit("--regenerate rewrites the whole table; give no run names")
    chosen = [run for run in RUNS if not options.runs or run.name in options.runs]
    binaries = options.bin.resolve()

    workspace = pathlib.Path(tempfile.mkdtemp(prefix="pins-"))
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            futures = [pool.submit(perform, run, binaries, workspace / run.name) for run in chosen]
            results = [future.result() for future in futures]
    finally:
        if options.keep:
            shutil.rmtree(options.keep, ignore_errors=True)
            shutil.copytree(workspace, options.keep)
        shutil.rmtree(workspace)

    if options.regenerate:
        write_table(options.table, [line for lines, _ in results for line in lines])
        print(f"wrote {options.table} ({len(chosen)} runs)")
        return 0

    table = read_table(options.table)
    failures = 0
    stale = 0
    for run, (lines, notes) in zip(chosen, results):
        if run.name not in table:
            difference = "not in the table"
        else:
            difference = first_difference(table[run.name], lines)
        if difference:
            failures += 1
            print(f"FAIL run {run.name}: {difference}")
            for note in notes:
                print("  " + note.replace("\n", "\n  "))
    if failures:
        print(f"to look at a run's files: {sys.argv[0]} --bin {options.bin} --keep DIR RUN ...")
    if not options.runs:
        for name in sorted(set(table) - {run.name for run in chosen}):
            stale += 1
            print(f"FAIL run {name}: in the table but no longer defined")
    print(f"{len(chosen) - failures} of {len(chosen)} runs agree with the pins")
    return 1 if failures or stale else 0


if __name__ == "__main__":
    sys.exit(main())
