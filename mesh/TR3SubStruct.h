// A triangle macro-element: the triangle split at its incentre into three
// sub-triangles carrying the 19 control points of a piecewise cubic
// (Clough-Tocher type, "C1"), beside the linear scheme on the whole triangle
// ("C0"). It works in the coordinates of the points it is given and reports
// on standard output.
#pragma once

#include <cstdint>
#include <vector>

class TR3SubStruct {
 public:
  using Point = std::vector<double>;
  using Points = std::vector<std::vector<double>>;

  // ---- record (the 19 points and their ordinates) ----
  // vertices: P0, P1, P2; slopes: x-derivatives at the vertices in 0-2, the
  // y-derivatives in 3-5. The vertex values come from the test field w.
  // Existing charges are kept.
  void Initialize(Points vertices, std::vector<double> slopes);
  // All 19 ordinates from the field at P0, P1, P2 and the stored gradients.
  void ValuePopulate(std::vector<double> vertexValues);

  // ---- kernels (depend on their arguments only) ----
  static double w(Point p);   // (x^2 + 2)(1 + y)
  static double wx(Point p);  // its x-derivative
  static double wy(Point p);  // its y-derivative
  static double WNatural(double a1, double a2, double a3, double b1, double b2, double b3);
  static double AreaFunc(Point A, Point B, Point C);  // Heron
  static Point Incenter(Points T);
  // Linear interpolation at Q0 of f given at Q1, Q2, Q3.
  static double WLCoord(Points Q, std::vector<double> f);
  // Interior ordinate at Q0 next to the edge Q1-Q2 (f0, G0 unused).
  static double Winterp(Points Q, std::vector<double> f, Points G);
  // x-slope (flag 0) or y-slope of the plane through (Q1, f0), (Q2, f1),
  // (Q3, f2); its sign assumes Q1, Q2, Q3 counter-clockwise in x-y.
  static double WLGrad(Points Q, std::vector<double> f, std::int32_t flag);

  // ---- linear scheme on the whole triangle ----
  double InterpC0(Point x) const;      // vertex y-derivatives interpolated at x
  double InterpC0Base(Point x) const;  // y-slope of the plane through b0, b1, b2
  void ScatterC0(Point x) const;       // prints the vertex shares of a unit charge
  // q shared among T0, T1, T2 by the barycentric weights of x.
  static std::vector<double> LocalScatter(double q, Points T, Point x);

  // ---- cubic scheme ----
  // Blended y-slope of the cubic at x; NaN (after "bad tri mapping") where x
  // lies in no sub-triangle.
  double Interped(Point x) const;
  // Adds a unit charge at x to the control points and reports the result.
  void Scatter(Point x);
  // Self-test: the interpolant at 100 random points of the triangle.
  void C1Process() const;

  Points splitPoints;      // P0 ... P18
  Points vertexGradients;  // per vertex (gx, gy, 0)
  std::vector<double> ordinates;
  std::vector<std::int32_t> auxIndices;
  std::vector<double> charges;

 private:
  struct Located {
    int sub;  // 0 tri1, 1 tri2, 2 tri3
    double u, v, w;
  };
  bool Locate(const Point& x, Located& at) const;
};
