// The field solver's state as constructed, before any set-up, and the form
// flags each formulation of a record is stored as.
#include <gtest/gtest.h>

#include <string>

#include "fem/FemAll.h"

namespace {

TEST(FemState, FreshObjectHoldsTheConstructorValues) {
  const tarrow::FemAll f;
  EXPECT_EQ(f.theta, 0.5);
  EXPECT_EQ(f.subStepDt, 1e-9);
  EXPECT_EQ(f.efieldVariant, 1);
  EXPECT_EQ(f.surfaceSlopeWeights[0], 1.0);
  EXPECT_EQ(f.surfaceSlopeWeights[1], 1.0);
  for (const tarrow::MatrixConfig* r : {&f.potentialConfig, &f.recoveryConfig, &f.fullWaveConfig, &f.efieldConfig}) {
    EXPECT_TRUE(r->needsBuild);
    EXPECT_TRUE(r->ownBoundaryList);
    EXPECT_EQ(r->components, 1);
    EXPECT_EQ(r->layout, 0);
    EXPECT_FALSE(r->potentialForm || r->adaptiveForm || r->nonlinearForm || r->barometricForm || r->ecsimForm ||
                 r->efieldForm || r->efieldMoverForm || r->efieldBackgroundForm || r->cclfForm || r->recoveryForm ||
                 r->fullWaveForm);
    EXPECT_EQ(r->form, tarrow::Formulation::kNone);
    EXPECT_EQ(r->solution, nullptr);
  }
}

// The flags a formulation carries: the scalar step of a full-wave run is both
// a potential and a full-wave record, every E-field variant an E-field record;
// choosing again clears what the last choice set.
TEST(FemState, EachFormulationSetsItsFormFlagsAndClearsTheOthers) {
  using F = tarrow::Formulation;
  // Flags in the order potential, adaptive, nonlinear, barometric, ecsim,
  // efield, efieldMover, efieldBackground, cclf, recovery, fullWave.
  const struct {
    F form;
    const char* flags;
  } kCases[] = {
      {F::kNone, "00000000000"},          {F::kPotential, "10000000000"},   {F::kPotentialAvPhi, "10000000001"},
      {F::kAdaptive, "01000000000"},      {F::kNonlinear, "00100000000"},   {F::kBarometric, "00010000000"},
      {F::kEcsim, "00001000000"},         {F::kEField, "00000100000"},      {F::kEFieldMover, "00000110000"},
      {F::kEFieldBackground, "00000101000"}, {F::kCclf, "00000000100"},     {F::kRecovery, "00000000010"},
      {F::kFullWave, "00000000001"},
  };
  for (const auto& c : kCases) {
    tarrow::MatrixConfig r;
    r.Select(F::kEFieldMover);
    r.Select(F::kPotentialAvPhi);
    r.Select(c.form);
    const bool flags[] = {r.potentialForm, r.adaptiveForm, r.nonlinearForm, r.barometricForm,
                          r.ecsimForm,     r.efieldForm,   r.efieldMoverForm, r.efieldBackgroundForm,
                          r.cclfForm,      r.recoveryForm, r.fullWaveForm};
    std::string got;
    for (bool f : flags) got += f ? '1' : '0';
    EXPECT_EQ(got, c.flags) << "formulation " << static_cast<int>(c.form);
    EXPECT_EQ(r.form, c.form);
    EXPECT_TRUE(r.ownBoundaryList) << "the fixed-row mode is not part of the formulation";
  }
}

}  // namespace
