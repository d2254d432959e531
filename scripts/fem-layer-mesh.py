#!/usr/bin/env python3
"""Writes the meshes of a flat coated plate for surface charging in the field
solver: a box of N x N x (1 + 2) cubes, each split into six tetrahedra, of a
conductor slab (body 1, z from -0.25 to 0) under a vacuum (body 2, z from 0
to 1) closed by boundary 1 at z = 1. The plane z = 0 between them is
boundary 2, every other outer face boundary 3. The surface mesh ("nodes.dat",
"mesh.dat", "elements_materials.dat" with MATERIAL) holds the triangles of
boundary 2, their normals pointing into the vacuum; with COATING, the
triangles of x < 0.5 are of that material.
usage: fem-layer-mesh.py DIR N MATERIAL [COATING]"""
import itertools
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from cube_tets import cube_tets, write_meshes  # noqa: E402

out, n, material = sys.argv[1], int(sys.argv[2]), sys.argv[3]
coating = sys.argv[4] if len(sys.argv) > 4 else material
zs = [-0.25, 0.0, 0.5, 1.0]
h = 1.0 / n
index = {}
points = []
for k, z in enumerate(zs):
    for j in range(n + 1):
        for i in range(n + 1):
            index[(i, j, k)] = len(points)
            points.append((i * h, j * h, z))


# The same split in every cube, so neighbouring cubes share their face diagonals.
elements = []
for k in range(len(zs) - 1):
    for j in range(n):
        for i in range(n):
            for tet in cube_tets(index, points, i, j, k):
                elements.append((1 if k == 0 else 2, tet))

faces = {}
for e, (_, tet) in enumerate(elements):
    for f in itertools.combinations(tet, 3):
        faces.setdefault(tuple(sorted(f)), []).append(e)


def plane(f, q, v):
    return all(abs(points[x][q] - v) < 1e-12 for x in f)


boundary = []
for f, parents in sorted(faces.items()):
    if plane(f, 2, 0.0):
        boundary.append((2, f, parents))
    elif len(parents) == 1:
        boundary.append((1 if plane(f, 2, zs[-1]) else 3, f, parents))

write_meshes(out, points, elements, boundary)

# The surface: the triangles of z = 0, counter-clockwise seen from above.
tris = []
for b, f, _ in boundary:
    if b != 2:
        continue
    a, c, d = f
    u = [points[c][q] - points[a][q] for q in range(2)]
    v = [points[d][q] - points[a][q] for q in range(2)]
    tris.append((a, c, d) if u[0] * v[1] - u[1] * v[0] > 0 else (a, d, c))
used = sorted({x for t in tris for x in t})
number = {x: m for m, x in enumerate(used, 1)}
with open(out + "/nodes.dat", "w") as s:
    s.write(" Coordinate system:    GLOB (CART)\n")
    s.write("     NODE          x           y           z       CONS     CSYS PART\n")
    for x in used:
        s.write("%d %.17g %.17g %.17g   000000000      TBI \n" % (number[x], *points[x]))
with open(out + "/mesh.dat", "w") as s:
    s.write("Surface mesh of a coated plate\n%d triangles on z = 0\n\n" % len(tris))
    for e, t in enumerate(tris, 1):
        s.write("%d   TR3 /  1/   6 S1 %d %d %d\n" % (e, *(number[x] for x in t)))
with open(out + "/elements_materials.dat", "w") as s:
    for t in tris:
        left = sum(points[x][0] for x in t) / 3 < 0.5
        s.write("%s 0 0 0 0\n" % (coating if left else material))
