#include <gtest/gtest.h>

#include <limits>

#include <vector>

#include "driver/CommandLine.h"
#include "driver/TimeSchedule.h"

namespace tarrow::driver {
namespace {

IntervalSchedule TwoIntervals() { return {{3, 2}, {1e-6, 1e-5}, {2, 1}}; }

// The steps (interval number, step index) that write results in plain mode,
// and the field time after one solve of dt per step.
TEST(TimeSchedule, PlainModeOutputStepsAndTime) {
  IntervalSchedule s = TwoIntervals();
  TimeManageContext ctx;
  ctx.schedule = &s;
  unsigned index = 0, steps = 0;
  double dt = 0, time = 0;
  std::vector<std::pair<unsigned, unsigned>> written;
  while (TimeManage(ctx, index, dt, steps)) {
    for (unsigned i = 0; i < steps; ++i) {
      time += dt;
      if (IsOutputStep(i, s.writeEvery[index - 1])) written.emplace_back(index, i);
    }
  }
  using P = std::pair<unsigned, unsigned>;
  EXPECT_EQ(written, (std::vector<P>{{1, 0}, {1, 2}, {2, 0}, {2, 1}}));
  EXPECT_NEAR(time, 2.3e-5, 1e-18);
  EXPECT_EQ(index, 2u);
  EXPECT_FALSE(TimeManage(ctx, index, dt, steps));

  IntervalSchedule empty;
  ctx.schedule = &empty;
  index = 0;
  EXPECT_FALSE(TimeManage(ctx, index, dt, steps));
}

TEST(TimeSchedule, FluidCyclesRepeatTheFirstIntervalAndCoupledStepsComeFromThePartner) {
  IntervalSchedule s = TwoIntervals();
  int passes = 0;
  TimeManageContext ctx;
  ctx.schedule = &s;
  ctx.fluidCycles = true;
  ctx.fluidCyclesFinished = [&] { return passes >= 3; };
  unsigned index = 0, steps = 0;
  double dt = 0;
  while (TimeManage(ctx, index, dt, steps)) {
    EXPECT_EQ(steps, 3u);
    EXPECT_DOUBLE_EQ(dt, 1e-6);
    EXPECT_EQ(index, 0u);
    ++passes;
  }
  EXPECT_EQ(passes, 3);

  int partnerSteps = 2;
  TimeManageContext coupled;
  coupled.schedule = &s;
  coupled.coupled = true;
  coupled.partnerStep = [&] { return partnerSteps-- > 0; };
  coupled.partnerStepLength = [] { return 4e-9; };
  index = 7;
  int yielded = 0;
  while (TimeManage(coupled, index, dt, steps)) {
    EXPECT_EQ(steps, 1u);
    EXPECT_DOUBLE_EQ(dt, 4e-9);
    ++yielded;
  }
  EXPECT_EQ(yielded, 2);
  EXPECT_EQ(index, 7u);
}

TEST(TimeSchedule, FrameCounts) {
  IntervalSchedule s{{10, 10}, {1, 1}, {5, 3}};
  EXPECT_EQ(CountFrames(s, {}).field, 2 + 4);
  EXPECT_EQ(CountFrames(s, {}).surface, 0);
  FrameCountInputs drag;
  drag.picDrag = true;
  drag.picDragInterval = 4;
  // Particle steps 1 to 20, numbered across the intervals: 4, 8, ..., 20.
  EXPECT_EQ(CountFrames(s, drag).surface, 5);
  FrameCountInputs flux;
  flux.picFlux = true;
  flux.picDragInterval = 3;
  // Intervals of 5 and 7 steps with an interval of 3: steps 3, 6, 9, 12.
  EXPECT_EQ(CountFrames({{5, 7}, {1, 1}, {1, 1}}, flux).surface, 4);
  FrameCountInputs cycles;
  cycles.fluidCycles = true;
  cycles.fluidMaxIterations = 2;
  cycles.fluidIntervalSteps = {3, 4};
  FrameCounts c = CountFrames(s, cycles);
  EXPECT_EQ(c.surface, 6);
  EXPECT_EQ(c.field, 6 * 2 * (3 + 4));
  // Numbered across intervals, as the loop numbers the steps of a
  // surface-synchronised run: global steps 0 and 5, then 12, 15 and 18.
  FrameCountInputs global;
  global.globalSteps = true;
  EXPECT_EQ(CountFrames(s, global).field, 2 + 3);
  EXPECT_EQ(CountFrames(SurfaceStepSchedule({1, 1, 1, 1, 1}, 2), global).field, 3);
}

// The counts are computed, not stepped; stepping through every step as the
// loop does must give the same on small schedules.
TEST(TimeSchedule, FrameCountsMatchTheStepsTheLoopWrites) {
  const IntervalSchedule schedules[] = {
      {{7, 0, 13, 1}, {1, 1, 1, 1}, {3, 2, 4, 1}}, {{1, 9}, {1, 1}, {5, 7}}, {{25}, {1}, {6}}};
  for (const IntervalSchedule& s : schedules)
    for (bool global : {false, true})
      for (int drag : {0, 1, 4}) {
        long long field = 0, surface = 0, g = 0;
        for (size_t k = 0; k < s.size(); ++k)
          for (int i = 0; i < s.steps[k]; ++i, ++g) {
            field += IsOutputStep(global ? g : i, s.writeEvery[k]);
            surface += IsOutputStep(g + 1, drag);
          }
        FrameCountInputs in;
        in.globalSteps = global;
        in.picDrag = true;
        in.picDragInterval = drag;
        const FrameCounts c = CountFrames(s, in);
        EXPECT_EQ(c.field, field) << global << ' ' << drag;
        EXPECT_EQ(c.surface, surface) << global << ' ' << drag;
      }
}

// Result files count their frames in an int: a schedule of more frames is
// refused before anything is written, at once however many steps it has.
TEST(TimeSchedule, MoreFramesThanAnIntHoldsAreRefused) {
  constexpr int kMax = 2147483647;
  IntervalSchedule s{{kMax, kMax}, {1, 1}, {1, 1}};
  FrameCounts c = CountFrames(s, {});
  EXPECT_EQ(c.field, 2LL * kMax);
  EXPECT_EQ(FrameCountProblem(c, 0, 0),
            "the time intervals write 4294967294 result frames, more than the 2147483647 a result file "
            "can count");
  s = {{kMax}, {1}, {1}};
  EXPECT_EQ(FrameCountProblem(CountFrames(s, {}), 0, 0), "");
  EXPECT_NE(FrameCountProblem(CountFrames(s, {}), 1, 0), "") << "frames announced earlier add up";
  FrameCountInputs cycles;
  cycles.fluidCycles = true;
  cycles.fluidMaxIterations = kMax;
  cycles.fluidIntervalSteps = {kMax, kMax, kMax};
  c = CountFrames(s, cycles);  // saturates instead of wrapping to a small count
  EXPECT_EQ(c.field, std::numeric_limits<long long>::max());
  EXPECT_NE(FrameCountProblem(c, 0, 0), "");
}

TEST(TimeSchedule, ProblemsAndSurfaceSteps) {
  EXPECT_EQ(ScheduleProblem(TwoIntervals(), true), "");
  EXPECT_EQ(ScheduleProblem({}, false), "");
  EXPECT_NE(ScheduleProblem({}, true), "");
  EXPECT_NE(ScheduleProblem({{3}, {1e-6}, {0}}, false).find("interval 1 writes every 0"), std::string::npos);
  EXPECT_NE(ScheduleProblem({{3, 1}, {1e-6, 0}, {1, 1}}, false).find("interval 2"), std::string::npos);
  EXPECT_NE(ScheduleProblem({{3}, {1e-6, 1}, {1}}, false), "");
  // Finite steps whose sum is not: every time after it would be "inf".
  EXPECT_NE(ScheduleProblem({{5, 5}, {1e-6, 1e308}, {1, 1}}, false).find("not a finite number after interval 2"),
            std::string::npos);
  EXPECT_EQ(ScheduleProblem({{1}, {1e308}, {1}}, false), "");

  IntervalSchedule sync = SurfaceStepSchedule({1e-3, 2e-3, 4e-3}, 2);
  EXPECT_EQ(sync.steps, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(sync.dt, (std::vector<double>{1e-3, 2e-3, 4e-3}));
  EXPECT_EQ(sync.writeEvery, (std::vector<int>{2, 2, 2}));
  // With surface synchronisation the output test takes the global step:
  // every other step writes, across interval borders.
  std::vector<long> written;
  for (long g = 0; g < 6; ++g)
    if (IsOutputStep(g, sync.writeEvery[g % 3])) written.push_back(g);
  EXPECT_EQ(written, (std::vector<long>{0, 2, 4}));
}

CommandLineOptions Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tarrow_durava");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Options) {
  CommandLineOptions o = Parse({"--qlhost", "partner", "--qlport", "70000", "--qlname", "--quilletlink"});
  EXPECT_EQ(o.partnerHost, "partner");
  EXPECT_EQ(o.partnerPort, 4464);
  EXPECT_EQ(o.participantName, "--quilletlink");
  EXPECT_TRUE(o.coupled);  // the value is examined as an option in turn
  EXPECT_FALSE(o.transportOnly);

  o = Parse({"--transport-only", "--qlrestart", "-3", "--qlsetup", "case", "--qlhost"});
  EXPECT_TRUE(o.transportOnly);
  EXPECT_EQ(o.partnerHost, "");
  EXPECT_EQ(o.partnerPort, 0);
  EXPECT_FALSE(o.coupled);
  EXPECT_EQ(o.error, "");
}

// A command line the program does not understand must not run the case in
// the current directory (which would overwrite its results).
TEST(CommandLine, UnknownOptionsAndBadPortsAreRefused) {
  struct Row {
    std::vector<const char*> args;
    const char* error;
    bool help, version;
  };
  const Row rows[] = {
      {{"--QLHOST", "x"}, "unknown option --QLHOST", false, false},
      {{"--transport-only", "-x"}, "unknown option -x", false, false},
      {{"--qlport", "80a"}, "the port of --qlport is not a decimal number: 80a", false, false},
      {{"--qlname", "-odd-name"}, "", false, false},  // a value, not an option
      {{"--help"}, "", true, false},
      {{"--version"}, "", false, true},
      {{"--help", "--bogus"}, "unknown option --bogus", true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args.front());
    const CommandLineOptions o = Parse(r.args);
    EXPECT_EQ(o.error, r.error);
    EXPECT_EQ(o.help, r.help);
    EXPECT_EQ(o.version, r.version);
  }
  EXPECT_NE(std::string(CommandLineUsage()).find("Usage: mpirun"), std::string::npos);
}

}  // namespace
}  // namespace tarrow::driver
