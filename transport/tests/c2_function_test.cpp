// The numerical function objects against analytic functions: roots, sampling
// grids, pieces and bridges, the connector, the combinations, the inverse, the
// plugins, the interpolating splines, and the owner counts (leak-free under
// the sanitizer build).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "transport/C2Interpolating.h"

namespace {

using F = c2_function<double>;
using Ptr = c2_const_ptr<double>;

// A function of our own, so that tests see how often it was asked.
class Lambda : public F {
 public:
  using Body = std::function<double(double, double*, double*)>;
  explicit Lambda(Body b, double lo = -1e300, double hi = 1e300) : body_(std::move(b)) { set_domain(lo, hi); }
  double value_with_derivatives(double x, double* yp, double* ypp) const override {
    ++calls;
    return body_(x, yp, ypp);
  }
  mutable int calls = 0;

 private:
  Body body_;
};

Lambda* Cubic() {  // x^3 - 2x - 5
  return new Lambda([](double x, double* p, double* pp) {
    if (p) *p = 3 * x * x - 2;
    if (pp) *pp = 6 * x;
    return x * x * x - 2 * x - 5;
  });
}

F* Square(double lo = -1e300, double hi = 1e300) {
  auto* f = new c2_quadratic_p<double>(0, 0, 1, 0);
  f->set_domain(lo, hi);
  return f;
}

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const c2_exception& e) {
    return e.what();
  }
  return "";
}

TEST(C2Function, MonotonicityCheck) {
  EXPECT_FALSE(F::check_monotonicity({1, 1, 2}, "m")) << "the first pair only sets the direction";
  EXPECT_EQ(Message([] { F::check_monotonicity({1, 2, 2}, "not monotonic"); }), "not monotonic");
  EXPECT_TRUE(F::check_monotonicity({3, 2, 1}, "m"));
  EXPECT_FALSE(F::check_monotonicity({5}, "m"));
  EXPECT_EQ(Message([] { F::check_monotonicity({3, 2, 2.5}, "up again"); }), "up again");
}

TEST(C2Function, SamplingGrids) {
  Ptr hold(*Square());
  F& f = const_cast<F&>(hold.get());
  const struct {
    std::vector<double> grid;
    double lo, hi;
    std::vector<double> out;
  } cases[] = {
      {{0, 1, 2}, 0.05, 1.95, {0.05, 1, 1.95}},
      {{0, 0.01, 1, 2}, 0.001, 2, {0.001, 1, 2}},  // 0.01 too close to the start, the repeated 2 dropped
      {{0, 1, 2}, 3, 4, {3, 4}},                    // outside the grid
      {{0, 1, 2, 3, 4}, 0, 4, {0, 1, 2, 3, 4}},
      {{4, 3, 2, 1, 0}, 0.5, 3.5, {0.5, 1, 2, 3, 3.5}},  // stored increasing
  };
  std::vector<double> out;
  for (const auto& c : cases) {
    f.set_sampling_grid(c.grid);
    f.get_sampling_grid(c.lo, c.hi, out);
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(Message([&] { f.set_sampling_grid({0, 2, 1}); }), "set_sampling_grid: sampling grid not monotonic");
  std::vector<double> borrowed{0, 0.5, 1};
  f.set_sampling_grid_pointer(borrowed);
  f.get_sampling_grid(0.1, 0.9, out);
  EXPECT_EQ(out, (std::vector<double>{0.1, 0.5, 0.9}));
  borrowed[1] = 0.6;
  f.get_sampling_grid(0.1, 0.9, out);
  EXPECT_EQ(out, (std::vector<double>{0.1, 0.6, 0.9})) << "read through the pointer";
  f.set_sampling_grid({0, 1});  // an owned grid again
}

TEST(C2Function, RootFinder) {
  Ptr square(*Square());
  const F& sq = square.get();
  double yp = 0, ypp = 0;
  const double r2 = sq.find_root(0, 2, 1, 2, nullptr, &yp, &ypp);
  EXPECT_NEAR(r2, std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(yp, 2 * std::sqrt(2.0), 1e-14);
  EXPECT_EQ(ypp, 2.0);

  int ierr = -1;
  EXPECT_EQ(sq.find_root(2, 3, 2.5, 1, &ierr), 0.0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(Message([&] { sq.find_root(2, 3, 2.5, 1); }),
            "unbracketed root in find_root at xlower= 2, xupper= 3, value= 1: bailing");
  const std::size_t before = sq.get_evaluations();
  EXPECT_EQ(sq.find_root(2, 3, 2.5, 4, &ierr), 2.0);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(sq.get_evaluations(), before) << "the ends of this bracket are known: f(2) is the value";

  Lambda* cubic = Cubic();
  Ptr hold(*cubic);
  const double root = cubic->find_root(0, 4, 0.5, 0);
  EXPECT_NEAR(root, 2.0945514815423265, 1e-14);
  const double seven = cubic->find_root(0, 4, 3, 7);
  EXPECT_NEAR((*cubic)(seven), 7, 1e-13) << "x^3 - 2x - 5 = 7";
  const int calls = cubic->calls;
  cubic->find_root(0, 4, 3, 7);
  EXPECT_GE(cubic->calls - calls, 1);
  EXPECT_LT(cubic->calls - calls, calls) << "the bracket's ends are kept between calls";

  // A NaN value ends the search and names its point.
  Ptr nan(*new Lambda([](double x, double* p, double* pp) {
    if (p) *p = 1;
    if (pp) *pp = 0;
    return x > 0.3 ? std::nan("") : x - 1;
  }, 0, 2));
  EXPECT_TRUE(std::isnan(nan.get().find_root(0, 2, 0.1, 0.5, &ierr)));
  EXPECT_GT(nan.get().get_trouble_point(), 0.3);
}

TEST(C2Function, PiecewiseFunctions) {
  auto* pieces = new c2_piecewise_function_p<double>;
  Ptr hold(*pieces);
  EXPECT_EQ(Message([&] { (*pieces)(0.5); }), "attempting to evaluate an empty piecewise function");
  pieces->append_function(*Square(0, 1));
  auto* line = new c2_linear_p<double>(2, 10, -1);  // 10 - (x - 2) on [2, 3]
  line->set_domain(2, 3);
  pieces->append_function(*line);
  EXPECT_EQ(pieces->xmin(), 0.0);
  EXPECT_EQ(pieces->xmax(), 3.0);
  double yp = 0, ypp = 0;
  const struct {
    double x, y, yp, ypp;
  } points[] = {
      {0.5, 0.25, 1, 2},  // the square
      {1.5, 5.5, 9, 0},   // the bridge from (1, 1) to (2, 10)
      {1.0, 1.0, 9, 0},   // a piece's upper end belongs to the next one
      {2.5, 9.5, -1, 0},
      {3.0, 9.0, -1, 0},  // the upper bound: the last piece
      {0.5, 0.25, 1, 2},  // back again, by bisection
  };
  for (const auto& p : points) {
    EXPECT_DOUBLE_EQ(pieces->value_with_derivatives(p.x, &yp, &ypp), p.y) << p.x;
    EXPECT_DOUBLE_EQ(yp, p.yp) << p.x;
    EXPECT_DOUBLE_EQ(ypp, p.ypp) << p.x;
  }
  EXPECT_EQ(Message([&] { (*pieces)(3.5); }), "piecewise function argument 3.5 out of range 0 -- 3");
  std::vector<double> grid;
  pieces->get_sampling_grid(0, 3, grid);
  EXPECT_EQ(grid, (std::vector<double>{0, 1, 2, 3}));

  auto* other = new c2_piecewise_function_p<double>;
  Ptr holdOther(*other);
  other->append_function(*Square(1, 3));
  EXPECT_EQ(Message([&] { other->append_function(*Square(0, 2)); }),
            "function domains not increasing in c2_piecewise_function");
}

TEST(C2Function, ConnectorReproducesASquare) {
  auto* c = new c2_connector_function_p<double>(0, *Square(), 2, *Square(), true, 0);
  Ptr hold(*c);
  for (double x = 0; x <= 2; x += 0.125) {
    double yp = 0, ypp = 0;
    EXPECT_NEAR(c->value_with_derivatives(x, &yp, &ypp), x * x, 1e-14) << x;
    EXPECT_NEAR(yp, 2 * x, 1e-13) << x;
    EXPECT_NEAR(ypp, 2, 1e-12) << x;
  }
  EXPECT_EQ(c->xmin(), 0.0);
  EXPECT_EQ(c->xmax(), 2.0);

  // A middle value of its own: the ends still match f, f' and f''.
  Lambda* cubic = Cubic();
  Ptr keep(*cubic);
  auto* d = new c2_connector_function_p<double>(1, *cubic, 3, *Square(), false, 4);
  Ptr holdD(*d);
  EXPECT_EQ(cubic->get_evaluations(), 1u);
  double yp = 0, ypp = 0;
  EXPECT_NEAR(d->value_with_derivatives(2, nullptr, nullptr), 4, 1e-14);
  EXPECT_NEAR(d->value_with_derivatives(1, &yp, &ypp), -6, 1e-13);
  EXPECT_NEAR(yp, 1, 1e-12);
  EXPECT_NEAR(ypp, 6, 1e-12);
  EXPECT_NEAR(d->value_with_derivatives(3, &yp, &ypp), 9, 1e-13);
  EXPECT_NEAR(yp, 6, 1e-12);
  EXPECT_NEAR(ypp, 2, 1e-11);
}

TEST(C2Function, CombinationsFollowTheChainAndQuotientRules) {
  // L = x^2 + 1 on [-5, 5], R = 2x + 3 on [-1, 9].
  auto* L = new c2_quadratic_p<double>(0, 1, 1, 0);
  L->set_domain(-5, 5);
  auto* R = new c2_linear_p<double>(0, 3, 2);
  R->set_domain(-1, 9);
  Ptr hl(*L), hr(*R);
  const struct {
    const char* what;
    F* f;
    std::function<double(double)> y, yp, ypp;
    double lo, hi;
  } cases[] = {
      {"ratio", new c2_ratio_p<double>(*L, *R), [](double x) { return (x * x + 1) / (2 * x + 3); },
       [](double x) { return (2 * x * x + 6 * x - 2) / std::pow(2 * x + 3, 2); },
       [](double x) { return 26 / std::pow(2 * x + 3, 3); }, -1, 5},
      {"product", new c2_product_p<double>(*L, *R), [](double x) { return (x * x + 1) * (2 * x + 3); },
       [](double x) { return 6 * x * x + 6 * x + 2; }, [](double x) { return 12 * x + 6; }, -1, 5},
      {"difference", new c2_diff_p<double>(*L, *R), [](double x) { return x * x - 2 * x - 2; },
       [](double x) { return 2 * x - 2; }, [](double) { return 2.0; }, -1, 5},
      {"composition", new c2_composed_function_p<double>(*L, *R), [](double x) { return std::pow(2 * x + 3, 2) + 1; },
       [](double x) { return 4 * (2 * x + 3); }, [](double) { return 8.0; }, -1, 9},
  };
  for (const auto& c : cases) {
    Ptr hold(*c.f);
    EXPECT_EQ(c.f->xmin(), c.lo) << c.what;
    EXPECT_EQ(c.f->xmax(), c.hi) << c.what;
    for (const double x : {-0.5, 0.0, 1.25, 3.0}) {
      double yp = 0, ypp = 0;
      EXPECT_NEAR(c.f->value_with_derivatives(x, &yp, &ypp), c.y(x), 1e-12) << c.what << " at " << x;
      EXPECT_NEAR(yp, c.yp(x), 1e-12) << c.what << " at " << x;
      EXPECT_NEAR(ypp, c.ypp(x), 1e-12) << c.what << " at " << x;
      EXPECT_NEAR((*c.f)(x), c.y(x), 1e-12) << c.what;
    }
  }
  EXPECT_EQ(L->count_owners(), 1u) << "the combinations let go of their operands";

  struct Stub : c2_binary_function<double> {
    Stub() : c2_binary_function<double>(&c2_diff_p<double>::combine) {}
  };
  Ptr stub(*new Stub);
  EXPECT_EQ(Message([&] { stub.get()(1.0); }), "attempt to evaluate a c2_binary_function stub");
}

TEST(C2Function, InverseFunction) {
  auto* inv = new c2_inverse_function_p<double>(*Square(0, 3));
  Ptr hold(*inv);
  EXPECT_EQ(inv->xmin(), 0.0);
  EXPECT_EQ(inv->xmax(), 9.0);
  EXPECT_EQ(inv->get_start_hint(4), 1.5) << "the middle of the target's domain";
  double yp = 0, ypp = 0;
  EXPECT_NEAR(inv->value_with_derivatives(4, &yp, &ypp), 2, 1e-15);
  EXPECT_NEAR(yp, 0.25, 1e-15);
  EXPECT_NEAR(ypp, -1.0 / 32, 1e-15);
  EXPECT_NEAR(inv->get_start_hint(0), 2, 1e-15) << "the last result";
  EXPECT_NEAR((*inv)(2.25), 1.5, 1e-15);
  EXPECT_NE(Message([&] { (*inv)(10); }).find("unbracketed root in find_root at xlower= 0, xupper= 3, value= 10"),
            std::string::npos);
  auto* hint = new c2_linear_p<double>(0, 0.5, 0.25);
  inv->set_hinting_function(hint);
  EXPECT_EQ(inv->get_start_hint(2), 1.0);
  EXPECT_NEAR((*inv)(7), std::sqrt(7.0), 1e-14);
}

TEST(C2Function, PluginFunctions) {
  auto* plugin = new c2_plugin_function_p<double>;
  Ptr hold(*plugin);
  EXPECT_EQ(Message([&] { (*plugin)(1); }), "c2_plugin_function_p called uninitialized");
  std::vector<double> grid;
  EXPECT_EQ(Message([&] { plugin->get_sampling_grid(0, 1, grid); }), "c2_plugin_function_p called uninitialized");
  F* target = Square(0, 4);
  target->set_sampling_grid({0, 1, 2, 3, 4});
  plugin->set_function(target);
  EXPECT_EQ((*plugin)(3), 9.0);
  plugin->get_sampling_grid(0.5, 3.5, grid);
  EXPECT_EQ(grid, (std::vector<double>{0.5, 1, 2, 3, 3.5})) << "the target's grid";
  plugin->set_sampling_grid({0, 2, 4});
  plugin->get_sampling_grid(0.5, 3.5, grid);
  EXPECT_EQ(grid, (std::vector<double>{0.5, 2, 3.5})) << "its own grid first";
  plugin->unset_function();
  EXPECT_FALSE(plugin->valid());

  auto* constant = new c2_const_plugin_function_p<double>(*Square());
  Ptr holdConstant(*constant);
  EXPECT_EQ((*constant)(-3), 9.0);
  EXPECT_EQ(constant->get()(2), 4.0);
}

TEST(C2Function, OwnerCounts) {
  F* f = Square();
  EXPECT_EQ(f->count_owners(), 0u);
  EXPECT_NE(Message([&] { f->release_ownership_for_return(); })
                .find("attempt to release ownership of an unowned function in class "),
            std::string::npos);
  {
    Ptr a(*f);
    Ptr b = a;
    Ptr c;
    c = b;
    c = c;
    EXPECT_EQ(f->count_owners(), 3u);
    c.unset_function();
    EXPECT_EQ(f->count_owners(), 2u);
    EXPECT_EQ(Message([&] { c.get(); }), "c2_ptr accessed uninitialized");
  }
  // Deleted with its last holder; the sanitizer build finds a leak or a double delete.
  c2_ptr<double> owner(*Square());
  owner.get().set_domain(-1, 1);
  EXPECT_EQ(owner.get().xmax(), 1.0);
}

TEST(C2Interpolating, SplinesThroughTables) {
  {
    auto* f = new interpolating_function_p<double>;
    Ptr hold(f->load({1, 2}, {1, 4}, true, 0));
    double yp = 0, ypp = 0;
    EXPECT_DOUBLE_EQ(f->value_with_derivatives(1.5, &yp, &ypp), 2.5);
    EXPECT_DOUBLE_EQ(yp, 3);
    EXPECT_DOUBLE_EQ(ypp, 0);
  }
  {
    // Natural cubic spline through (0, 0), (1, 1), (2, 0): y'' = -3 in the middle.
    auto* f = new interpolating_function_p<double>;
    Ptr hold(f->load({0, 1, 2}, {0, 1, 0}, true, 0));
    double yp = 0, ypp = 0;
    EXPECT_DOUBLE_EQ(f->value_with_derivatives(1, &yp, &ypp), 1);
    EXPECT_DOUBLE_EQ(ypp, -3);
    EXPECT_DOUBLE_EQ(yp, 0);
    EXPECT_DOUBLE_EQ((*f)(0.5), 0.5 * 1 + (0.125 - 0.5) * -3 / 6);
  }
  {
    auto* f = new log_log_interpolating_function_p<double>;
    Ptr hold(f->load({1, 10}, {1, 100}, true, 0));
    double yp = 0, ypp = 0;
    EXPECT_NEAR(f->value_with_derivatives(3, &yp, &ypp), 9, 1e-13);
    EXPECT_NEAR(yp, 6, 1e-13);
    EXPECT_NEAR(ypp, 2, 1e-12) << "x^2 exactly";
  }
  {
    // Decreasing x is taken; its grid is stored increasing.
    auto* f = new interpolating_function_p<double>;
    Ptr hold(f->load({3, 2, 1}, {9, 4, 1}, true, 0));
    std::vector<double> grid;
    f->get_sampling_grid(1, 3, grid);
    EXPECT_EQ(grid, (std::vector<double>{1, 2, 3}));
    EXPECT_GT((*f)(2.5), 4);
    EXPECT_LT((*f)(2.5), 9);
    EXPECT_DOUBLE_EQ((*f)(2), 4);
    EXPECT_EQ(f->xmin(), 1.0);
  }
  {
    // A given lower slope s of a lin-log spline holds at the first point.
    auto* f = new lin_log_interpolating_function_p<double>;
    Ptr hold(f->load({0, 1, 2}, {2, 3, 5}, false, 0.5));
    double yp = 0;
    f->value_with_derivatives(0, &yp, nullptr);
    EXPECT_NEAR(yp, 0.5, 1e-14);
    EXPECT_NEAR((*f)(1), 3, 1e-14);
  }
  {
    // sin on [0, pi] with its slopes at the ends given: close inside.
    std::vector<double> x, y;
    for (int i = 0; i <= 40; ++i) {
      x.push_back(i * M_PI / 40);
      y.push_back(std::sin(x.back()));
    }
    auto* f = new interpolating_function_p<double>;
    Ptr hold(f->load(x, y, false, 1.0));
    double worst = 0;
    for (double t = 0.3; t < 2.8; t += 0.01) worst = std::max(worst, std::abs((*f)(t) - std::sin(t)));
    EXPECT_LT(worst, 1e-6);
  }
}

TEST(C2Interpolating, RefusedTables) {
  const struct {
    std::vector<double> x, y;
    const char* message;
  } cases[] = {
      {{1, 2, 2}, {1, 2, 3}, "interpolating_function::init() non-monotonic raw x input"},
      {{1, 2}, {1, 2, 3}, "interpolating_function::init() -- x & y inputs are of different size"},
      {{1}, {1}, "interpolating_function::init() -- input < 2 elements "},
  };
  for (const auto& c : cases)  // each function is deleted by its failed load
    EXPECT_EQ(Message([&] { (new interpolating_function_p<double>)->load(c.x, c.y, true, 0); }), c.message);

  auto* f = new interpolating_function_p<double>;
  Ptr hold(f->load({1, 10}, {1, 2}, true, 0));
  EXPECT_EQ(Message([&] { (*f)(11); }), "Interpolating function argument 11 out of range 1 -- 10: bailing");
  Ptr empty(*f->clone());
  EXPECT_EQ(Message([&] { empty.get()(1); }), "Uninitialized interpolating function being evaluated");
  Ptr emptyLog(*log_log_interpolating_function_p<double>().clone());
  EXPECT_EQ(Message([&] { emptyLog.get()(1); }), "Uninitialized interpolating function being evaluated");
}

}  // namespace
