#!/usr/bin/env python3
"""Writes the surface mesh of one boundary of a field mesh: the triangles of
boundary BOUNDARY in DIR/durava.bnd, on the nodes of DIR/durava.pts, as the
surface model's "nodes.dat" and "mesh.dat" (nodes renumbered from 1 in order
of first use), with MATERIAL on every element in "elements_materials.dat".
The surface model matches the two meshes by nearest nodes, so they share
their nodes exactly. The surface model reads each element's normal from its
node order, and takes it as pointing out of the body; the field mesh's faces
come in either order, so each connected part is made consistent across its
edges and turned to enclose a positive volume where it is closed, or else
to face into the field mesh's tetrahedron at its first face (a wall).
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
tets = []
with open(out + "/durava.elmt") as s:
    for line in s:
        w = line.split()
        if len(w) >= 7 and w[2] == "504":
            tets.append(tuple(int(x) for x in w[3:7]))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def triple(a, b, c):
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])


def orient(triangles):
    """Node orders with one normal side per connected part: neighbours run
    their shared edge in opposite directions; a closed part's normals point
    out of the volume it encloses, an open part's into the mesh."""
    at_edge = {}
    for k, t in enumerate(triangles):
        for i in range(3):
            at_edge.setdefault(frozenset((t[i], t[(i + 1) % 3])), []).append(k)
    tri = list(triangles)
    seen = [False] * len(tri)

    def runs(t, a, b):
        return any(t[i] == a and t[(i + 1) % 3] == b for i in range(3))

    for first in range(len(tri)):
        if seen[first]:
            continue
        seen[first] = True
        part, stack, closed = [first], [first], True
        while stack:
            k = stack.pop()
            t = tri[k]
            for i in range(3):
                a, b = t[i], t[(i + 1) % 3]
                faces = at_edge[frozenset((a, b))]
                closed &= len(faces) == 2
                for m in faces:
                    if m == k or seen[m]:
                        continue
                    if runs(tri[m], a, b):
                        tri[m] = tri[m][::-1]
                    seen[m] = True
                    part.append(m)
                    stack.append(m)
        if closed:
            volume = sum(triple(*(points[n] for n in tri[k])) for k in part)
        else:
            t = tri[first]
            inner = [n for n in next(q for q in tets if set(t) <= set(q)) if n not in t]
            a, b, c, d = (points[n] for n in (*t, inner[0]))
            volume = -triple(sub(a, d), sub(b, d), sub(c, d))
        if volume < 0.0:
            for k in part:
                tri[k] = tri[k][::-1]
    return tri


number = {}
for t in triangles:
    for n in t:
        number.setdefault(n, len(number) + 1)
triangles = orient(triangles)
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
