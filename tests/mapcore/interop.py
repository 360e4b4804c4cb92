"""Writes and describes MRC maps with python3-mrcfile, for the interoperability test.

  interop.py write PATH NX NY NZ VX VY VZ OX OY OZ SX SY SZ ALPHA BETA GAMMA SEED EXTENDED_BYTES
      writes a float32 map of random densities (some negative) with the given voxel size, origin,
      start indices and cell angles, and an extended header of EXTENDED_BYTES bytes; then describes it.
  interop.py describe PATH
      validates PATH (exit status 2 when it is not a valid MRC2014 file) and writes PATH.header (one
      header field a line: name and values, floats exact) and PATH.raw (the voxels, X fastest).
"""
import sys

import mrcfile
import numpy as np


def exact(value):
    return repr(float(value))


def describe(path):
    if not mrcfile.validate(path, print_file=sys.stderr):
        sys.exit(2)
    with mrcfile.open(path, permissive=False) as mrc:
        h = mrc.header
        fields = [
            ("size", [int(h.nx), int(h.ny), int(h.nz)]),
            ("mode", [int(h.mode)]),
            ("start", [int(h.nxstart), int(h.nystart), int(h.nzstart)]),
            ("sampling", [int(h.mx), int(h.my), int(h.mz)]),
            ("cell", [exact(h.cella.x), exact(h.cella.y), exact(h.cella.z)]),
            ("angles", [exact(h.cellb.alpha), exact(h.cellb.beta), exact(h.cellb.gamma)]),
            ("axes", [int(h.mapc), int(h.mapr), int(h.maps)]),
            ("statistics", [exact(h.dmin), exact(h.dmax), exact(h.dmean)]),
            ("ispg", [int(h.ispg)]),
            ("nsymbt", [int(h.nsymbt)]),
            ("extra", [int(w) for w in np.frombuffer(h.tobytes()[96:196], dtype="<i4")]),
            ("nversion", [int(h.nversion)]),
            ("origin", [exact(h.origin.x), exact(h.origin.y), exact(h.origin.z)]),
            ("map", [bytes(h.map).decode("ascii").replace(" ", "_")]),
            ("machst", [int(b) for b in bytes(h.machst)]),
            ("rms", [exact(h.rms)]),
            ("nlabl", [int(h.nlabl)]),
        ]
        with open(path + ".header", "w") as out:
            for name, values in fields:
                out.write(name + " " + " ".join(str(v) for v in values) + "\n")
        np.ascontiguousarray(mrc.data, dtype="<f4").tofile(path + ".raw")


def write(path, args):
    nx, ny, nz = (int(a) for a in args[0:3])
    voxel = tuple(float(a) for a in args[3:6])
    origin = tuple(float(a) for a in args[6:9])
    start = tuple(int(a) for a in args[9:12])
    angles = tuple(float(a) for a in args[12:15])
    seed = int(args[15])
    extended_bytes = int(args[16])
    data = np.random.default_rng(seed).normal(0.5, 2.0, size=(nz, ny, nx)).astype(np.float32)
    with mrcfile.new(path, overwrite=True) as mrc:
        mrc.set_data(data)
        mrc.voxel_size = voxel
        mrc.header.origin = origin
        mrc.header.nxstart, mrc.header.nystart, mrc.header.nzstart = start
        mrc.header.cellb = angles
        mrc.header.label[0] = b"written by python3-mrcfile"
        mrc.header.nlabl = 1
        if extended_bytes:
            mrc.set_extended_header(np.arange(extended_bytes, dtype=np.uint8))
            mrc.header.exttyp = b"MRCO"
    describe(path)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3:])
    else:
        describe(sys.argv[2])
