// Every log text of the rate files, spelled as the logs of earlier runs have
// them (users search their logs for these lines).
#pragma once

namespace tarrow::ratetext {

inline constexpr const char* kScatteringFile = "durava.scattering.rates";
inline constexpr const char* kIonisationFile = "durava.ionization.rates";
inline constexpr const char* kDepositionFile = "durava.deposition.rates";

inline constexpr const char* kRule = "*************************************";
inline constexpr const char* kUnexpected = "Unexpected format: Error ";
inline constexpr const char* kHasUnexpectedFormat = "has unexpected format";
inline constexpr const char* kRateWord = "Rate ";

inline constexpr const char* kScatteringOff = "Scattering is Turned Off";
inline constexpr const char* kSummaryPic = "Summary Scattering Rate Information: PIC";
inline constexpr const char* kSummaryFluids = "Summary Scattering Rate Information: Fluids";
inline constexpr const char* kSummaryAnalytic = "Summary Scattering Rate Information";
inline constexpr const char* kInelastic = "Inelastic: ";
inline constexpr const char* kPartner = "Scattering Partner ";
inline constexpr const char* kFinalState = "Final State Information";
// File-level and reading failures, and failed checks: two texts.
inline constexpr const char* kAnalyticOff = "Analytic Rates Turned Off";
inline constexpr const char* kAnalyticOffChecks = "Analytice Rates Turned Off";

inline constexpr const char* kPicPrefix = "101323";
inline constexpr const char* kFluidPrefix = "062624";
inline constexpr const char* kAnalyticPrefix = "052924";

inline constexpr const char* kReadingDeposition = "Reading Deposition Rates";
inline constexpr const char* kRatesToProcess = " Rates to Process";
inline constexpr const char* kProcessingRate = "Processing Rate ";
inline constexpr const char* kDepositionError = "Error in Deposition Rates";
inline constexpr const char* kComponent = "Component ";
inline constexpr const char* kNotPresent = " not present.";

inline constexpr const char* kProcessedFor = "Processed rate coefficients for";
inline constexpr const char* kPicSpecies = "PIC species ";
inline constexpr const char* kFluidSpecies = "Fluid species ";
inline constexpr const char* kRateInfix = " Rate ";

}  // namespace tarrow::ratetext
