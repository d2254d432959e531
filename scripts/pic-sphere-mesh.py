#!/usr/bin/env python3
"""Writes the meshes of a sphere in a box for the particle-in-cell model: a
cube of side L centred on the origin of N x N x N cubes, each split into six
tetrahedra; the tetrahedra whose centre lies within R of the origin form the
sphere (body 2, stepped), the others the plasma (body 1). The faces between
the bodies are boundary 1, the outer faces boundary 2.
usage: pic-sphere-mesh.py DIR N L R"""
import itertools
import sys

out, n, side, radius = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
h = side / n
index = {}
points = []
for k in range(n + 1):
    for j in range(n + 1):
        for i in range(n + 1):
            index[(i, j, k)] = len(points)
            points.append((i * h - side / 2, j * h - side / 2, k * h - side / 2))


def det(a, b, c, d):
    p = [points[x] for x in (a, b, c, d)]
    u = [[p[m][q] - p[0][q] for q in range(3)] for m in (1, 2, 3)]
    return (u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
            u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]))


# The same split in every cube, so neighbouring cubes share their face diagonals.
elements = []
for k in range(n):
    for j in range(n):
        for i in range(n):
            for axes in itertools.permutations(range(3)):
                c = [i, j, k]
                tet = [index[tuple(c)]]
                for a in axes:
                    c[a] += 1
                    tet.append(index[tuple(c)])
                centre = [sum(points[x][q] for x in tet) / 4 for q in range(3)]
                body = 2 if sum(v * v for v in centre) < radius * radius else 1
                if det(*tet) < 0:
                    tet[2], tet[3] = tet[3], tet[2]
                elements.append((body, tet))

faces = {}
for e, (_, tet) in enumerate(elements):
    for f in itertools.combinations(tet, 3):
        faces.setdefault(tuple(sorted(f)), []).append(e)


boundary = []
for f, parents in sorted(faces.items()):
    if len(parents) == 1:
        boundary.append((2, f, parents + [-1]))
    elif elements[parents[0]][0] != elements[parents[1]][0]:
        boundary.append((1, f, parents))

with open(out + "/durava.pts", "w") as s:
    for m, p in enumerate(points, 1):
        s.write("%d -1 %.17g %.17g %.17g\n" % (m, *p))
with open(out + "/durava.elmt", "w") as s:
    for m, (body, tet) in enumerate(elements, 1):
        s.write("%d %d 504 %s\n" % (m, body, " ".join(str(x + 1) for x in tet)))
with open(out + "/durava.bnd", "w") as s:
    for m, (b, f, parents) in enumerate(boundary, 1):
        s.write("%d %d %d %d 303 %s\n" % (m, b, parents[0] + 1, parents[1] + 1, " ".join(str(x + 1) for x in f)))
