#!/usr/bin/env python3
"""Writes transport/NielTables.inc: the built-in silicon NIEL tables.

Rows are (kinetic energy in GeV, NIEL in keV cm^2/g), log-spaced between each
table's first and last row, with every row the tables must hold (ANCHORS)
placed exactly on the grid point nearest to it. Values between anchors come
from the published curve SHAPES give for the particle, scaled in log-log so
that it passes through the anchors (the ratio of anchor to curve is
interpolated log-log between anchors); beyond its tabulated energies a curve
goes on along its end segments. Where a curve is full of resonances (the
neutrons) each row takes the curve's mean over the row's interval in log
energy, reaching halfway in log energy to its neighbours, so that no row
stands on a single peak or dip. A particle without a published curve is
interpolated log-log between its anchors.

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
# Damage functions D / (95 MeV mb) against kinetic energy in MeV from the
# same compilation. Neutrons: P.J. Griffin et al., SAND92-0094 (Sandia 1993),
# to 19.95 MeV; A. Konobeyev, J. Nucl. Mater. 186 (1992) 117, 20 to 800 MeV;
# M. Huhtinen and P.A. Aarnio, above (every 100 to 500 MeV of their 10 MeV
# steps, where the curve is smooth). The rows start just below the table's
# first energy, where its first row's interval begins.
NEUTRON_DAMAGE = [
    (0.086, 0.05374), (0.09, 0.05188), (0.094, 0.04992), (0.098, 0.0479), (0.1025, 0.04526), (0.1075, 0.04162),
    (0.1125, 0.03764), (0.1175, 0.03297), (0.1238, 0.02645), (0.1313, 0.01826), (0.1388, 0.01121),
    (0.1463, 0.0109), (0.155, 0.04848), (0.165, 0.2173), (0.175, 0.6987), (0.185, 1.196), (0.195, 1.162),
    (0.205, 0.971), (0.215, 0.8288), (0.225, 0.7334), (0.235, 0.6709), (0.2475, 0.6172), (0.2625, 0.5768),
    (0.275, 0.5547), (0.29, 0.5393), (0.31, 0.5237), (0.33, 0.5198), (0.35, 0.5097), (0.37, 0.5036),
    (0.39, 0.532), (0.4125, 0.5403), (0.4375, 0.5451), (0.4625, 0.5581), (0.4875, 0.574), (0.5125, 0.5987),
    (0.5375, 0.7554), (0.5625, 1.28), (0.5875, 0.5997), (0.615, 0.5425), (0.645, 0.5536), (0.675, 0.5786),
    (0.705, 0.6019), (0.74, 0.6724), (0.78, 0.9209), (0.82, 1.459), (0.86, 0.8318), (0.9, 0.9434),
    (0.94, 1.172), (0.98, 1.174), (1.05, 0.802), (1.15, 0.6578), (1.25, 0.968), (1.35, 0.941), (1.45, 1.079),
    (1.55, 1.128), (1.65, 1.766), (1.75, 0.8366), (1.85, 1.411), (1.95, 1.393), (2.05, 1.022), (2.15, 1.159),
    (2.25, 1.126), (2.35, 1.106), (2.45, 1.267), (2.55, 1.384), (2.65, 1.238), (2.75, 1.153), (2.85, 1.437),
    (2.95, 1.061), (3.05, 1.278), (3.15, 1.427), (3.25, 1.281), (3.35, 1.217), (3.45, 1.259), (3.55, 1.213),
    (3.65, 0.7506), (3.75, 1.235), (3.85, 1.187), (3.95, 1.452), (4.05, 1.431), (4.15, 1.147), (4.25, 1.782),
    (4.35, 1.442), (4.45, 1.509), (4.55, 1.498), (4.65, 1.673), (4.75, 2.003), (4.85, 1.717), (4.95, 1.579),
    (5.05, 1.612), (5.15, 1.831), (5.25, 1.605), (5.35, 1.336), (5.45, 1.277), (5.55, 1.567), (5.65, 1.616),
    (5.75, 1.929), (5.85, 1.794), (5.95, 1.468), (6.05, 1.666), (6.15, 1.364), (6.25, 1.9), (6.35, 1.641),
    (6.45, 1.514), (6.55, 1.314), (6.65, 1.611), (6.75, 1.778), (6.85, 1.577), (6.95, 1.521), (7.05, 1.77),
    (7.15, 1.47), (7.25, 1.803), (7.35, 1.818), (7.45, 1.793), (7.55, 1.757), (7.65, 1.794), (7.75, 1.866),
    (7.85, 1.861), (7.95, 1.992), (8.05, 1.806), (8.15, 1.663), (8.25, 1.743), (8.35, 1.768), (8.45, 1.782),
    (8.55, 1.771), (8.65, 1.769), (8.75, 1.589), (8.85, 1.685), (8.95, 1.871), (9.05, 1.876), (9.15, 1.686),
    (9.25, 1.619), (9.35, 1.751), (9.45, 1.824), (9.55, 1.767), (9.65, 1.669), (9.75, 1.707), (9.85, 1.754),
    (9.95, 1.78), (10.05, 1.76), (10.15, 1.782), (10.25, 1.764), (10.35, 1.772), (10.45, 1.709),
    (10.55, 1.696), (10.65, 1.674), (10.75, 1.726), (10.85, 1.765), (10.95, 1.765), (11.05, 1.736),
    (11.15, 1.68), (11.25, 1.692), (11.35, 1.735), (11.45, 1.765), (11.55, 1.778), (11.65, 1.767),
    (11.75, 1.751), (11.85, 1.754), (11.95, 1.767), (12.05, 1.784), (12.15, 1.812), (12.25, 1.816),
    (12.35, 1.822), (12.45, 1.791), (12.55, 1.757), (12.65, 1.837), (12.75, 1.856), (12.85, 1.85),
    (12.95, 1.853), (13.05, 1.862), (13.15, 1.828), (13.25, 1.793), (13.35, 1.806), (13.45, 1.839),
    (13.55, 1.802), (13.65, 1.78), (13.75, 1.804), (13.85, 1.87), (13.95, 1.808), (14.05, 1.787),
    (14.15, 1.817), (14.25, 1.83), (14.35, 1.843), (14.45, 1.845), (14.55, 1.791), (14.65, 1.765),
    (14.75, 1.774), (14.85, 1.808), (14.95, 1.813), (15.05, 1.773), (15.15, 1.801), (15.25, 1.842),
    (15.35, 1.841), (15.45, 1.828), (15.55, 1.808), (15.65, 1.806), (15.75, 1.817), (15.85, 1.858),
    (15.95, 1.891), (16.05, 1.899), (16.15, 1.899), (16.25, 1.893), (16.35, 1.88), (16.45, 1.869),
    (16.55, 1.918), (16.65, 1.97), (16.75, 1.952), (16.85, 1.929), (16.95, 1.935), (17.05, 1.94),
    (17.15, 1.937), (17.25, 1.934), (17.35, 1.935), (17.45, 1.932), (17.55, 1.917), (17.65, 1.906),
    (17.75, 1.914), (17.85, 1.926), (17.95, 1.951), (18.05, 1.974), (18.15, 1.965), (18.25, 1.95),
    (18.35, 1.938), (18.45, 1.926), (18.55, 1.945), (18.65, 1.986), (18.75, 2.008), (18.85, 1.999),
    (18.95, 1.989), (19.05, 1.974), (19.15, 1.96), (19.25, 1.955), (19.35, 1.953), (19.45, 1.953),
    (19.55, 1.955), (19.65, 1.958), (19.75, 1.963), (19.85, 1.969), (19.95, 1.975),
    (20.0, 2.071), (25.0, 2.049), (30.0, 2.041), (40.0, 2.012), (50.0, 1.805), (60.0, 1.644), (70.0, 1.499),
    (80.0, 1.378), (90.0, 1.264), (100.0, 1.168), (130.0, 0.974), (160.0, 0.865), (200.0, 0.791),
    (250.0, 0.733), (300.0, 0.696), (350.0, 0.693), (400.0, 0.685), (450.0, 0.685), (500.0, 0.681),
    (600.0, 0.679), (700.0, 0.677), (800.0, 0.672),
    (805.0, 0.6004), (905.0, 0.5873), (1005.0, 0.5784), (1105.0, 0.5708), (1205.0, 0.5674), (1305.0, 0.5628),
    (1405.0, 0.5563), (1505.0, 0.5504), (1605.0, 0.5445), (1705.0, 0.5387), (1795.0, 0.5341),
    (2005.0, 0.525), (2505.0, 0.5113), (3005.0, 0.5059), (3505.0, 0.5006), (4005.0, 0.4954),
    (4505.0, 0.4902), (5005.0, 0.485), (5505.0, 0.48), (6005.0, 0.475), (6505.0, 0.47), (7005.0, 0.4652),
    (7505.0, 0.4604), (7995.0, 0.4557), (8495.0, 0.451), (8995.0, 0.4464),
]
# Electrons: G.P. Summers et al. 1993, 0.3 to 200 MeV.
ELECTRON_DAMAGE = [
    (0.3, 3.182e-3), (0.5, 7.998e-3), (0.7, 1.139e-2), (1.0, 1.543e-2), (2.0, 2.489e-2), (3.0, 3.126e-2),
    (5.0, 3.979e-2), (7.0, 4.558e-2), (10.0, 5.160e-2), (20.0, 6.241e-2), (30.0, 6.780e-2), (50.0, 7.344e-2),
    (70.0, 7.634e-2), (100.0, 7.870e-2), (200.0, 8.106e-2),
]
# Pions: M. Huhtinen and P.A. Aarnio 1993, 15 MeV to 9 GeV (every 10 to 40 MeV
# across the resonances, every 100 to 1000 MeV above them).
PION_DAMAGE = [
    (15.0, 0.5589), (25.0, 0.4947), (35.0, 0.4663), (45.0, 0.4937), (55.0, 0.5274), (65.0, 0.5632),
    (75.0, 0.6042), (85.0, 0.6411), (95.0, 0.7011), (105.0, 0.7411), (125.0, 0.7926), (145.0, 0.8558),
    (165.0, 0.9084), (185.0, 0.9347), (205.0, 0.9463), (225.0, 0.94), (245.0, 0.9189), (265.0, 0.8874),
    (285.0, 0.8484), (305.0, 0.8074), (345.0, 0.7347), (385.0, 0.6705), (425.0, 0.6179), (465.0, 0.5768),
    (505.0, 0.5537), (545.0, 0.56), (575.0, 0.5684), (605.0, 0.5516), (645.0, 0.5158), (685.0, 0.4895),
    (705.0, 0.4874), (745.0, 0.5032), (785.0, 0.5432), (825.0, 0.5747), (865.0, 0.5874), (905.0, 0.5653),
    (945.0, 0.5421), (985.0, 0.5263), (1065.0, 0.5126), (1105.0, 0.5189), (1145.0, 0.5263), (1185.0, 0.5337),
    (1225.0, 0.54), (1265.0, 0.5463), (1305.0, 0.5432), (1385.0, 0.5347), (1505.0, 0.5126), (1705.0, 0.4874),
    (1905.0, 0.4811), (2105.0, 0.4747), (2505.0, 0.4684), (3005.0, 0.4621), (3505.0, 0.4568),
    (4005.0, 0.4495), (4505.0, 0.4421), (5005.0, 0.4347), (6005.0, 0.4211), (7005.0, 0.4063),
    (8005.0, 0.3926), (9005.0, 0.3789),
]


def in_gev(damage):
    """(MeV, D / 95 MeV mb) rows as (GeV, keV cm^2/g)."""
    return [(e / 1000.0, d * NEUTRON_MEV_EQUIVALENT) for e, d in damage]


# Per particle: the published curve, whether a row takes its mean over the
# row's interval, and the energy (GeV) up to which the curve is followed.
# Above the neutrons' maximum at 4.65 MeV the rows the table must hold
# disagree with the published curve (whose maximum lies near 20 to 40 MeV and
# which is 0.57 of the last row at 9.85 GeV): there the rows are joined log-log.
SHAPES = {
    "proton": (in_gev(PROTON_DAMAGE), False, math.inf),
    "neutron": (in_gev(NEUTRON_DAMAGE), True, 0.004648929),
    "electron": (in_gev(ELECTRON_DAMAGE), False, math.inf),
    "pion": (in_gev(PION_DAMAGE), False, math.inf),
}

COMPILATION = "Vasilescu-Lindstroem compilation"
SOURCES = {
    "proton": "shape of the %s (Summers et al. 1993; Huhtinen and Aarnio 1993), scaled through the rows above" % COMPILATION,
    "neutron": "to 4.65 MeV the shape of the %s (Griffin et al. 1993), each row its mean over the row's "
               "interval, scaled through the rows above and 1 MeV at 95 MeV mb (the 1-MeV neutron equivalence, "
               "ASTM E722); above, log-log between the rows above (they disagree with the published curve "
               "there)" % COMPILATION,
    "electron": "shape of the %s (Summers et al. 1993, to 200 MeV; beyond, its last segment), scaled through "
                "the rows above" % COMPILATION,
    "photon": "log-log between the rows above (no published silicon table found)",
    "muon": "log-log between the rows above (no published silicon table found)",
    "pion": "shape of the %s (Huhtinen and Aarnio 1993, from 15 MeV; below, its first segment), scaled "
            "through the rows above" % COMPILATION,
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


def interval_mean(points, lo, hi, steps=400):
    """The mean of the log-log curve over [lo, hi] in log energy."""
    a, b = math.log(lo), math.log(hi)
    return sum(loglog(points, math.exp(a + (b - a) * (i + 0.5) / steps)) for i in range(steps)) / steps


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
    # Row i stands for the energies from halfway (in log energy) to its lower
    # neighbour to halfway to its upper one; the end rows reach as far out.
    edges = [grid[0] / math.sqrt(grid[1] / grid[0])]
    edges += [math.sqrt(grid[i] * grid[i + 1]) for i in range(n - 1)]
    edges += [grid[-1] * math.sqrt(grid[-1] / grid[-2])]
    anchored = dict(anchors)
    shape, averaged, followed = SHAPES.get(name, (None, False, 0.0))

    def curve(i, e):
        return interval_mean(shape, edges[i], edges[i + 1]) if averaged else loglog(shape, e)

    if shape:
        # The ratio of the anchors to the curve, interpolated log-log between anchors.
        ratios = [(e, v / curve(grid.index(e), e)) for e, v in anchors if e <= followed]
    rows = []
    for i, e in enumerate(grid):
        if e in anchored:
            v = anchored[e]
        else:
            e = float("%.6g" % e)
            v = curve(i, e) * loglog(ratios, e) if shape and e <= followed else loglog(anchors, e)
            v = float("%.6g" % v)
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
