#!/usr/bin/env python3
"""The capacitance of a body in a field mesh of linear tetrahedra: the nodes
of boundary BODY held at 1 V, those of boundary WALL at 0, Laplace's equation
solved by conjugate gradients on the free nodes; the body's charge is
eps0 times the sum of the stiffness rows at its nodes (K phi), so C = Q / 1 V.
Only the vacuum's tetrahedra (body number VACUUM of durava.elmt) carry field.
The coarse mesh overestimates it (the discrete energy bounds it from above).
usage: field_mesh_capacitance.py DIR BODY WALL VACUUM"""
import sys

d, body, wall, vacuum = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
X = {}
for line in open(d + "/durava.pts"):
    w = line.split()
    if len(w) >= 5:
        X[int(w[0])] = tuple(float(x) for x in w[2:5])
tets = [tuple(int(x) for x in line.split()[3:7]) for line in open(d + "/durava.elmt")
        if len(line.split()) >= 7 and line.split()[2] == "504" and int(line.split()[1]) == vacuum]
fixed = {}
for line in open(d + "/durava.bnd"):
    w = line.split()
    if len(w) >= 8 and int(w[1]) in (body, wall):
        for n in w[5:8]:
            fixed[int(n)] = 1.0 if int(w[1]) == body else 0.0


def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]


K = {}
for t in tets:
    p = [X[n] for n in t]
    e = [[p[i][a] - p[0][a] for a in range(3)] for i in (1, 2, 3)]
    det = sum(e[0][a] * cross(e[1], e[2])[a] for a in range(3))
    g = [None, [c / det for c in cross(e[1], e[2])], [c / det for c in cross(e[2], e[0])],
         [c / det for c in cross(e[0], e[1])]]
    g[0] = [-(g[1][a] + g[2][a] + g[3][a]) for a in range(3)]
    vol = abs(det) / 6
    for i in range(4):
        for j in range(4):
            K[(t[i], t[j])] = K.get((t[i], t[j]), 0.0) + vol * sum(g[i][a] * g[j][a] for a in range(3))
rows = {}
for (i, j), v in K.items():
    rows.setdefault(i, []).append((j, v))
free = [n for n in rows if n not in fixed]
phi = {n: fixed.get(n, 0.0) for n in rows}
def apply(x):  # K restricted to the free nodes
    return {i: sum(v * x.get(j, 0.0) for j, v in rows[i]) for i in free}
b = {i: -sum(v * fixed[j] for j, v in rows[i] if j in fixed) for i in free}
x = {i: 0.0 for i in free}
r = dict(b)
q = dict(r)
rr = sum(v * v for v in r.values())
for _ in range(10 * len(free) + 10):
    if rr <= 1e-30 * (1 + sum(v * v for v in b.values())):
        break
    Aq = apply(q)
    alpha = rr / sum(q[i] * Aq[i] for i in free)
    for i in free:
        x[i] += alpha * q[i]
        r[i] -= alpha * Aq[i]
    rr, old = sum(v * v for v in r.values()), rr
    q = {i: r[i] + rr / old * q[i] for i in free}
phi.update(x)
eps0 = 8.8541878128e-12
charge = eps0 * sum(sum(v * phi[j] for j, v in rows[i]) for i in rows if fixed.get(i) == 1.0)
print("%.4e" % charge)
