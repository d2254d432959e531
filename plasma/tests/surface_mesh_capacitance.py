#!/usr/bin/env python3
"""The free-space capacitance of the conductor DIR/nodes.dat + DIR/mesh.dat
held at 1 V, by centroid collocation with one charge density per triangle:
potential coefficients by exact in-plane integration for the self term and
subdivided quadrature otherwise. Prints the charge two ways: from the normal
field at the centroids (eps0 E_n A summed, E_n along each element's normal
from its node order, the self term sigma / 2 eps0), which is how the surface
model counts it, and from the densities (sum sigma A), which needs no
normals. A mesh whose normals do not all point out of the body lowers the
first alone.
usage: surface_mesh_capacitance.py DIR"""
import math, sys

d = sys.argv[1]
X = {}
for line in open(d + "/nodes.dat").read().split("\n")[2:]:
    w = line.split()
    if len(w) >= 4:
        X[int(w[0])] = tuple(map(float, w[1:4]))
T = [tuple(X[int(k)] for k in line.split()[-3:]) for line in open(d + "/mesh.dat") if "TR3" in line]
sub = lambda a, b: tuple(x - y for x, y in zip(a, b))
dot = lambda a, b: sum(x * y for x, y in zip(a, b))
cross = lambda a, b: (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
norm = lambda a: math.sqrt(dot(a, a))
area = [norm(cross(sub(b, a), sub(c, a))) / 2 for a, b, c in T]
cent = [tuple(sum(p[i] for p in t) / 3 for i in range(3)) for t in T]

def self_term(t, p):  # integral of 1/r over t for p inside t, in its plane
    s = 0.0
    for k in range(3):
        a, b = t[k], t[(k + 1) % 3]
        e = sub(b, a); L = norm(e); u = tuple(x / L for x in e)
        ta, tb = dot(sub(a, p), u), dot(sub(b, p), u)
        h = norm(sub(sub(a, p), tuple(ta * x for x in u)))
        s += h * (math.asinh(tb / h) - math.asinh(ta / h))
    return s

def samples(t, n=16):
    """Centroids and areas of the n * n congruent sub-triangles of t."""
    a, b, c = t
    e1, e2 = sub(b, a), sub(c, a)
    A = norm(cross(e1, e2)) / 2 / (n * n)
    for i in range(n):
        for j in range(n - i):
            for (u, v) in ((i + 1 / 3, j + 1 / 3),) + (((i + 2 / 3, j + 2 / 3),) if i + j < n - 1 else ()):
                yield tuple(a[k] + (u * e1[k] + v * e2[k]) / n for k in range(3)), A


def field_term(t, p, nrm):
    return sum(A * dot(nrm, sub(p, q)) / norm(sub(p, q)) ** 3 for q, A in samples(t))


def far_term(t, p):
    return sum(A / norm(sub(q, p)) for q, A in samples(t))


M = len(T)
P = [[self_term(T[j], cent[i]) if i == j else far_term(T[j], cent[i]) for j in range(M)] + [1.0] for i in range(M)]
for c in range(M):  # Gaussian elimination, partial pivoting
    r = max(range(c, M), key=lambda k: abs(P[k][c])); P[c], P[r] = P[r], P[c]
    for k in range(c + 1, M):
        f = P[k][c] / P[c][c]
        for j in range(c, M + 1):
            P[k][j] -= f * P[c][j]
sigma = [0.0] * M
for i in reversed(range(M)):
    sigma[i] = (P[i][M] - sum(P[i][j] * sigma[j] for j in range(i + 1, M))) / P[i][i]
normal = []
for a, b, c in T:
    v = cross(sub(b, a), sub(c, a)); normal.append(tuple(x / norm(v) for x in v))
field = [2 * math.pi * sigma[i] + sum(field_term(T[j], cent[i], normal[i]) * sigma[j] for j in range(M) if j != i)
         for i in range(M)]
print("by the normal field: %.4e" % (8.8541878128e-12 * sum(a * f for a, f in zip(area, field))))
print("by the charge density: %.4e" % (4 * math.pi * 8.8541878128e-12 * sum(a * s for a, s in zip(area, sigma))))
