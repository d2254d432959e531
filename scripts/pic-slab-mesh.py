#!/usr/bin/env python3
"""Writes the field mesh of a slab for one-dimensional plasma cases: a column
of N x N x NZ cubes of edge LENGTH / NZ, each split into six tetrahedra, body
1, along z from 0 to LENGTH. Boundary 1 is the plane z = 0, boundary 2 the
plane z = LENGTH, boundary 3 the four sides (listed first, so that the edges they share
belong to the plate and the wall). The surface mesh of boundary 2
(a conductor of MATERIAL) is written by pic-surface-mesh.py.
usage: pic-slab-mesh.py DIR N NZ LENGTH"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from cube_tets import cube_tets, faces_of, grid, write_meshes  # noqa: E402

out, n, nz, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
h = length / nz
index, points = grid((n, n, nz), h)
cubes = [(i, j, k) for k in range(nz) for j in range(n) for i in range(n)]
elements = [(1, tet) for c in cubes for tet in cube_tets(index, points, *c)]
faces = faces_of(elements)


def plane(f, q, v):
    return all(abs(points[x][q] - v) < 1e-12 * length for x in f)


boundary = []
for f, parents in sorted(faces.items()):
    if len(parents) != 1:
        continue
    boundary.append((1 if plane(f, 2, 0.0) else 2 if plane(f, 2, nz * h) else 3, f, parents))
# The last face of a node in the file decides its condition: the sides come
# first, so that the plate and the wall hold all their nodes.
boundary.sort(key=lambda b: b[0] != 3)

write_meshes(out, points, elements, boundary)
