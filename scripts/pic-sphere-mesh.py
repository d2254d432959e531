#!/usr/bin/env python3
"""Writes the meshes of a sphere in a box for the particle-in-cell model: a
cube of side L centred on the origin of N x N x N cubes, each split into six
tetrahedra; the tetrahedra whose centre lies within R of the origin form the
sphere (body 2, stepped), the others the plasma (body 1). The faces between
the bodies are boundary 1, the outer faces boundary 2.
usage: pic-sphere-mesh.py DIR N L R"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from cube_tets import cube_tets, face_parents, write_meshes  # noqa: E402

out, n, side, radius = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
h = side / n
index = {}
points = []
for k in range(n + 1):
    for j in range(n + 1):
        for i in range(n + 1):
            index[(i, j, k)] = len(points)
            points.append((i * h - side / 2, j * h - side / 2, k * h - side / 2))


elements = []
for k in range(n):
    for j in range(n):
        for i in range(n):
            for tet in cube_tets(index, points, i, j, k):
                centre = [sum(points[x][q] for x in tet) / 4 for q in range(3)]
                elements.append((2 if sum(v * v for v in centre) < radius * radius else 1, tet))

boundary = []
for f, parents in face_parents(elements):
    if len(parents) == 1:
        boundary.append((2, f, parents))
    elif elements[parents[0]][0] != elements[parents[1]][0]:
        boundary.append((1, f, parents))

write_meshes(out, points, elements, boundary)
