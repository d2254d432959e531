#!/usr/bin/env python3
"""Writes the surface mesh of one boundary of a field mesh: the triangles of
boundary BOUNDARY in DIR/durava.bnd, on the nodes of DIR/durava.pts, as the
surface model's "nodes.dat" and "mesh.dat" (nodes renumbered from 1 in order
of first use), with MATERIAL on every element in "elements_materials.dat".
The surface model matches the two meshes by nearest nodes, so they share
their nodes exactly.
usage: pic-surface-mesh.py DIR BOUNDARY MATERIAL"""
import sys

out, boundary, material = sys.argv[1], int(sys.argv[2]), sys.argv[3]
points = {}
with open(out + "/durava.pts") as s:
    for line in s:
        w = line.split()
        if len(w) >= 5:
            points[int(w[0])] = tuple(float(x) for x in w[2:5])
triangles = []
with open(out + "/durava.bnd") as s:
    for line in s:
        w = line.split()
        if len(w) >= 8 and int(w[1]) == boundary and w[4] == "303":
            triangles.append(tuple(int(x) for x in w[5:8]))
if not triangles:
    sys.exit("no triangle of boundary %d in %s/durava.bnd" % (boundary, out))
number = {}
for t in triangles:
    for n in t:
        number.setdefault(n, len(number) + 1)
with open(out + "/nodes.dat", "w") as s:
    s.write(" Coordinate system:    GLOB (CART)\n")
    s.write("     NODE          x           y           z       CONS     CSYS PART\n")
    for n, k in number.items():
        x = points[n]
        s.write("%d %.17g %.17g %.17g   000000000      TBI \n" % (k, x[0], x[1], x[2]))
with open(out + "/mesh.dat", "w") as s:
    s.write("Surface mesh of boundary %d\n%d triangles\n\n" % (boundary, len(triangles)))
    for e, t in enumerate(triangles, 1):
        s.write("%d   TR3 /  1/   6 S1 %d %d %d\n" % (e, number[t[0]], number[t[1]], number[t[2]]))
with open(out + "/elements_materials.dat", "w") as s:
    for _ in triangles:
        s.write("%s 0 0 0 0\n" % material)
