#!/usr/bin/env python3
"""Writes the meshes of a plasma slab for the particle-in-cell model: a
column of N cubes of side L / N along x (one cube across), each split into
six tetrahedra. The middle half of the column (the cubes N / 4 to 3 N / 4 - 1,
counted from 0) is body 2, the rest body 1. The end faces (x = 0 and x = L)
are boundary 1, the side faces boundary 2.
usage: pic-column-mesh.py DIR N L"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from cube_tets import cube_tets, face_parents, write_meshes  # noqa: E402

out, n, side = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
h = side / n
index = {}
points = []
for k in range(2):
    for j in range(2):
        for i in range(n + 1):
            index[(i, j, k)] = len(points)
            points.append((i * h, j * h, k * h))


def body(i):
    return 2 if n // 4 <= i < 3 * n // 4 else 1


elements = []
for i in range(n):
    for tet in cube_tets(index, points, i, 0, 0):
        elements.append((body(i), tet))

boundary = []
for f, parents in face_parents(elements):
    if len(parents) == 1:
        end = all(abs(points[x][0]) < 0.5 * h for x in f) or all(abs(points[x][0] - side) < 0.5 * h for x in f)
        boundary.append((1 if end else 2, f, parents))

write_meshes(out, points, elements, boundary)
