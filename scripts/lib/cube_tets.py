"""The six tetrahedra of a grid cube, split alike in every cube so that
neighbouring cubes share their face diagonals, each with a positive volume."""
import itertools


def det(points, a, b, c, d):
    p = [points[x] for x in (a, b, c, d)]
    u = [[p[m][q] - p[0][q] for q in range(3)] for m in (1, 2, 3)]
    return (u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
            u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]))


def grid(counts, h):
    """The corners of a grid of counts = (nx, ny, nz) cubes of edge h from the
    origin: the map from (i, j, k) to point number, and the points."""
    index, points = {}, []
    for k, j, i in itertools.product(*(range(c + 1) for c in reversed(counts))):
        index[(i, j, k)] = len(points)
        points.append((i * h, j * h, k * h))
    return index, points


def faces_of(elements):
    """Each triangle of the tetrahedra (sorted node tuple) with its parents."""
    faces = {}
    for e, (_, tet) in enumerate(elements):
        for f in itertools.combinations(tet, 3):
            faces.setdefault(tuple(sorted(f)), []).append(e)
    return faces


def cube_tets(index, points, i, j, k):
    """The tetrahedra (lists of point numbers) of the cube at grid corner
    (i, j, k); index maps grid corners to point numbers."""
    for axes in itertools.permutations(range(3)):
        c = [i, j, k]
        tet = [index[tuple(c)]]
        for a in axes:
            c[a] += 1
            tet.append(index[tuple(c)])
        if det(points, *tet) < 0:
            tet[2], tet[3] = tet[3], tet[2]
        yield tet


def face_parents(elements):
    """Every triangle of the elements (as (body, tet)), sorted by its sorted
    nodes, with the one or two elements it bounds."""
    return sorted(faces_of(elements).items())


def write_meshes(out, points, elements, boundary):
    """durava.pts, durava.elmt (elements as (body, tet)) and durava.bnd
    (boundary triangles as (boundary number, nodes, one or two parents)),
    numbered from 1."""
    with open(out + "/durava.pts", "w") as s:
        for m, p in enumerate(points, 1):
            s.write("%d -1 %.17g %.17g %.17g\n" % (m, *p))
    with open(out + "/durava.elmt", "w") as s:
        for m, (body, tet) in enumerate(elements, 1):
            s.write("%d %d 504 %s\n" % (m, body, " ".join(str(x + 1) for x in tet)))
    with open(out + "/durava.bnd", "w") as s:
        for m, (b, f, parents) in enumerate(boundary, 1):
            p = [x + 1 for x in parents] + [0]
            s.write("%d %d %d %d 303 %s\n" % (m, b, p[0], p[1], " ".join(str(x + 1) for x in f)))
