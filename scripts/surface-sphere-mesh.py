#!/usr/bin/env python3
"""Writes the surface mesh of a sphere (an icosahedron refined LEVEL times,
or with LEVEL "fN" each face cut into N x N triangles: 20 N^2 elements;
nodes projected onto radius R) as "nodes.dat" and "mesh.dat", and its
element tables "elements_materials.dat" (MATERIAL on every element) and,
with CHASSIS > 1, "elements_chassis.dat" (the elements split into CHASSIS
bands of z, chassis 1 on top).
usage: surface-sphere-mesh.py DIR LEVEL R MATERIAL [CHASSIS]"""
import math
import sys

out, level, radius, material = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
frequency = int(level[1:]) if level.startswith("f") else 0
level = 0 if frequency else int(level)
chassis = int(sys.argv[5]) if len(sys.argv) > 5 else 1
t = (1 + 5 ** 0.5) / 2
p = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
     (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
f = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6),
     (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10),
     (8, 6, 7), (9, 8, 1)]


def unit(a):
    n = math.sqrt(sum(x * x for x in a))
    return tuple(x / n for x in a)


p = [unit(a) for a in p]
if frequency > 1:
    corners, p, known = p, [], {}

    def node(x):
        key = tuple(round(c, 12) for c in x)
        if key not in known:
            p.append(x)
            known[key] = len(p) - 1
        return known[key]

    g = []
    for a, b, c in f:
        A, B, C = corners[a], corners[b], corners[c]

        def at(i, j):
            return node(unit(tuple(A[k] + (B[k] - A[k]) * i / frequency + (C[k] - A[k]) * j / frequency
                                   for k in range(3))))

        for i in range(frequency):
            for j in range(frequency - i):
                g.append((at(i, j), at(i + 1, j), at(i, j + 1)))
                if i + j < frequency - 1:
                    g.append((at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)))
    f = g
for _ in range(level):
    middle = {}

    def mid(a, b):
        key = (min(a, b), max(a, b))
        if key not in middle:
            p.append(unit(tuple(x + y for x, y in zip(p[a], p[b]))))
            middle[key] = len(p) - 1
        return middle[key]

    g = []
    for a, b, c in f:
        ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
        g += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    f = g

with open(out + "/nodes.dat", "w") as s:
    s.write(" Coordinate system:    GLOB (CART)\n")
    s.write("     NODE          x           y           z       CONS     CSYS PART\n")
    for k, a in enumerate(p, 1):
        s.write("%d %.17g %.17g %.17g   000000000      TBI \n" % (k, radius * a[0], radius * a[1], radius * a[2]))
with open(out + "/mesh.dat", "w") as s:
    s.write("Surface mesh of a sphere\nradius %g m, %d triangles\n\n" % (radius, len(f)))
    for e, (a, b, c) in enumerate(f, 1):
        s.write("%d   TR3 /  1/   6 S1 %d %d %d\n" % (e, a + 1, b + 1, c + 1))
with open(out + "/elements_materials.dat", "w") as s:
    for _ in f:
        s.write("%s 0 0 0 0\n" % material)
if chassis > 1:
    with open(out + "/elements_chassis.dat", "w") as s:
        for e, (a, b, c) in enumerate(f, 1):
            z = (p[a][2] + p[b][2] + p[c][2]) / 3
            band = min(chassis - 1, int((1 - z) / 2 * chassis))
            s.write("%d %d\n" % (e, band + 1))
