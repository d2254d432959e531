#!/usr/bin/env python3
"""Writes transport/NielTables.inc: the built-in silicon NIEL tables.

Rows are (kinetic energy in GeV, NIEL in keV cm^2/g), log-spaced between each
table's first and last row, with every row the tables must hold (ANCHORS)
placed exactly on the grid point nearest to it. Values between anchors come
from the curve SHAPES give for the particle, scaled in log-log so that it
passes through the anchors; a particle without a shape is interpolated
log-log between its anchors.

Usage: python3 scripts/niel-tables.py > transport/NielTables.inc
"""
import math

# 95 MeV mb, the damage of a 1-MeV neutron, as NIEL in silicon:
# 95e-27 cm^2 MeV * N_A / (28.0855 g/mol), in keV cm^2/g.
AVOGADRO = 6.02214076e23
SILICON_MOLAR_MASS = 28.0855
NEUTRON_MEV_EQUIVALENT = 95e-27 * AVOGADRO / SILICON_MOLAR_MASS * 1000.0

ROWS = {"proton": 24, "neutron": 66, "electron": 25, "photon": 96, "muon": 21, "pion": 21}

# Rows every table must hold: (GeV, keV cm^2/g).
ANCHORS = {
    "proton": [(0.000999601, 57.80210408), (0.009979981, 6.396458198), (1.148154131, 2.090569004),
               (9.970871016, 1.827303814)],
    "neutron": [(9.94372e-05, 0.04334926), (0.000199321, 0.971154425), (0.001, NEUTRON_MEV_EQUIVALENT),
                (0.004648929, 4.056820928), (9.853326347, 1.569255414)],
    "electron": [(0.001005083, 0.010496596), (0.1, 0.12), (9.835066093, 0.123149315)],
    "photon": [(0.001716691, 9.94643e-06), (0.019914933, 0.297432804), (5.0, 0.0063),
               (10.04703834, 0.006254858)],
    "muon": [(0.001009875, 7.162302606), (9.606220678, 0.115374873)],
    "pion": [(0.001009971, 8.160800287), (9.622988043, 1.262542796)],
}

# Proton displacement damage in silicon relative to 1-MeV neutrons (D / 95
# MeV mb) against kinetic energy in MeV: the compilation of A. Vasilescu and
# G. Lindstroem, "Displacement damage in silicon, on-line compilation"
# (G.P. Summers et al., IEEE Trans. Nucl. Sci. 40 (1993) 1372, to 200 MeV;
# M. Huhtinen and P.A. Aarnio, NIM A 335 (1993) 580, above).
PROTON_DAMAGE = [
    (1.0, 31.33), (2.0, 16.18), (3.0, 11.01), (5.0, 6.756), (7.0, 5.140), (10.0, 3.871), (15.0, 3.376),
    (25.0, 2.558), (35.0, 2.125), (45.0, 1.881), (55.0, 1.715), (75.0, 1.468), (95.0, 1.307),
    (125.0, 1.161), (155.0, 1.075), (195.0, 0.9968), (255.0, 0.9242), (305.0, 0.8842), (405.0, 0.8274),
    (505.0, 0.7800), (705.0, 0.7305), (1005.0, 0.6853), (1505.0, 0.6463), (2005.0, 0.6179),
    (3005.0, 0.5937), (4005.0, 0.5789), (5005.0, 0.5632), (6005.0, 0.5495), (7005.0, 0.5347),
    (7795.0, 0.5242),
]
SHAPES = {"proton": [(e / 1000.0, d * NEUTRON_MEV_EQUIVALENT) for e, d in PROTON_DAMAGE]}

SOURCES = {
    "proton": "shape of the Vasilescu-Lindstroem compilation (Summers et al. 1993; Huhtinen and Aarnio 1993), "
              "scaled through the rows above",
    "neutron": "log-log between the rows above; 1 MeV at 95 MeV mb (the 1-MeV neutron equivalence, ASTM E722)",
    "electron": "log-log between the rows above",
    "photon": "log-log between the rows above",
    "muon": "log-log between the rows above",
    "pion": "log-log between the rows above",
}


def loglog(points, x):
    """Log-log interpolation in points (ascending x), extended by the end segments."""
    if x <= points[0][0]:
        a, b = points[0], points[1]
    elif x >= points[-1][0]:
        a, b = points[-2], points[-1]
    else:
        i = next(k for k in range(len(points) - 1) if points[k][0] <= x <= points[k + 1][0])
        a, b = points[i], points[i + 1]
    t = (math.log(x) - math.log(a[0])) / (math.log(b[0]) - math.log(a[0]))
    return math.exp(math.log(a[1]) + t * (math.log(b[1]) - math.log(a[1])))


def table(name):
    anchors = ANCHORS[name]
    n = ROWS[name]
    lo, hi = math.log(anchors[0][0]), math.log(anchors[-1][0])
    grid = [math.exp(lo + (hi - lo) * i / (n - 1)) for i in range(n)]
    # Each anchor takes the grid point nearest to it.
    for e, _ in anchors:
        k = min(range(n), key=lambda i: abs(math.log(grid[i]) - math.log(e)))
        grid[k] = e
    assert all(grid[i] < grid[i + 1] for i in range(n - 1)), name
    anchored = dict(anchors)
    shape = SHAPES.get(name)
    if shape:
        # The ratio of the anchors to the shape, interpolated log-log between anchors.
        ratios = [(e, v / loglog(shape, e)) for e, v in anchors]
    rows = []
    for e in grid:
        if e in anchored:
            v = anchored[e]
        else:
            e = float("%.6g" % e)
            v = float("%.6g" % (loglog(shape, e) * loglog(ratios, e) if shape else loglog(anchors, e)))
        rows.append((e, v))
    return rows


def main():
    print("// Built-in NIEL (non-ionising energy loss) of six particles in silicon, in keV cm^2/g,")
    print("// as rows {kinetic energy in GeV, NIEL}. Written by scripts/niel-tables.py; edit the")
    print("// script, not this file. Rows the tables must hold are kept exactly; the others:")
    for name in ROWS:
        print("//   %-8s %s" % (name, SOURCES[name]))
    print("// The 1-MeV neutron equivalence: 95 MeV mb = %.6f keV cm^2/g." % NEUTRON_MEV_EQUIVALENT)
    for name in ROWS:
        print("inline const std::vector<std::vector<double>> k%sNiel = {" % name.capitalize())
        for e, v in table(name):
            print("    {%r, %r}," % (e, v))
        print("};")


if __name__ == "__main__":
    main()
