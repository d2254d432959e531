// The plume description reader: markers, list lines, binned populations,
// and refusals of descriptions whose tables cannot cover their grid.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/tests/CoreTestSupport.h"
#include "transport/PlumeParse.h"

namespace {

PlumeDescription Parse(const std::string& text, std::string* log = nullptr) {
  coretest::ScratchDir folder;
  std::ofstream("plume.xml") << text;
  std::ostringstream out;
  PlumeDescription d = PlumeParse("plume.xml", out);
  if (log) *log = out.str();
  return d;
}

TEST(PlumeTrims, TokenAndTagValues) {
  std::ostringstream log;
  const std::pair<std::string, std::string> tokens[] = {
      {"<RadiiValues>0.5", "0.5"}, {"1.0", "1.0"}, {"</RadiiValues>", ""}, {"a>b>2.5 x", "2.5"}};
  for (auto [in, out] : tokens) {
    TrimString1(in, log);
    EXPECT_EQ(in, out);
  }
  EXPECT_EQ(TrimString2("  <double>3.25</double>", log), 3.25);
  EXPECT_EQ(TrimString2("<EffectiveBeamIonCurrent>0.75</EffectiveBeamIonCurrent>", log), 0.75);
  EXPECT_EQ(TrimString2("", log), -1.0);
  EXPECT_EQ(log.str(), "empty string\n");
}

TEST(PlumeParse, RadiusLinesKeepEveryValueBeforeTheirClosingWord) {
  const std::pair<const char*, std::vector<double>> cases[] = {
      {"<RadiiValues>0.5 1.0 1.5 </RadiiValues>", {500, 1000, 1500}},
      {"<RadiiValues>0.5 1.0 1.5</RadiiValues>", {500, 1000}},
  };
  for (const auto& [line, radii] : cases) {
    const PlumeDescription d = Parse(std::string("PlumeData\n") + line + "\n");
    EXPECT_EQ(d.radii.size(), radii.size()) << line;
    for (std::size_t i = 0; i < radii.size() && i < d.radii.size(); ++i) EXPECT_DOUBLE_EQ(d.radii[i], radii[i]);
  }
}

TEST(PlumeParse, MarkersCountOnlyAfterPlumeDataAndTheIonCurrentOnlyOnce) {
  std::string log;
  const PlumeDescription d = Parse(
      "<MainBeam>\n1 2\n3 4\n<EffectiveBeamIonCurrent>0.5</EffectiveBeamIonCurrent>\n"
      "<PlumeData>\n<EffectiveBeamIonCurrent>9</EffectiveBeamIonCurrent>\n"
      "<RadiiValues>1 </RadiiValues><MainBeam>\n<ThetaValues>0.1 0.2 </ThetaValues>\n",
      &log);
  EXPECT_FALSE(d.mainBeam);  // before PlumeData; on the radius line only the radius counts
  ASSERT_TRUE(d.ionScaleFactor.has_value());
  EXPECT_EQ(*d.ionScaleFactor, 0.5);
  EXPECT_EQ(d.radii, std::vector<double>{1000.0});
  EXPECT_EQ(d.thetas, (std::vector<double>{0.1, 0.2}));
  EXPECT_NE(log.find("Ion Scale Factor: 0.5\n******************************\n\n"), std::string::npos);
  EXPECT_EQ(d.failure, "");
}

// A grid of 1 radius x 2 angles with the main beam, the exchange ions and
// five scattered bins, all covering their two cells.
std::string Sound(const std::string& mainVelocity = "<MainV>1 2 3 4 5 6 </MainV>", int bins = 5) {
  std::string s = "<PlumeData>\n<RadiiValues>0.5 </RadiiValues>\n<ThetaValues>0.1 0.2 </ThetaValues>\n"
                  "<MainBeam>\n<D>1e12 2e12 </D>\n" + mainVelocity + "\n"
                  "<DuravaExchange>\n<D>5 6 </D>\n<V>0 0 1 0 0 2 </V>\n<ScatteredBinned>\n";
  for (int b = 0; b < bins; ++b) {
    s += "<DensityVelocityPair>\n<Density>\n<double>" + std::to_string(b + 1) + "</double>\n<double>7</double>\n"
         "<Velocity3D>\n";
    for (int k = 0; k < 6; ++k) s += "<double>" + std::to_string(k) + "</double>\n";
  }
  return s;
}

TEST(PlumeParse, ASoundDescriptionFillsEveryTable) {
  const PlumeDescription d = Parse(Sound());
  EXPECT_EQ(d.failure, "");
  EXPECT_TRUE(d.mainBeam && d.duravaExchange && d.scatteredBinned);
  EXPECT_EQ(d.mainDensity, (std::vector<double>{1e12, 2e12}));
  EXPECT_EQ(d.mainVelocity.size(), 6u);
  EXPECT_EQ(d.exchangeVelocity[5], 2.0);
  for (std::size_t b = 0; b < 5; ++b) {
    EXPECT_EQ(d.binnedDensity[b], (std::vector<double>{static_cast<double>(b + 1), 7.0}));
    EXPECT_EQ(d.binnedVelocity[b].size(), 6u);
  }
}

TEST(PlumeParse, DescriptionsThatCannotCoverTheirGridNameTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {Sound("<MainV>1 2 3 4 5 </MainV>"), "plume.xml:6: velocity table has 5 values, the grid needs 6"},
      {Sound("<MainV>1 2 x 4 5 6 </MainV>"), "plume.xml:6: no number in \"x\""},
      {Sound("<MainV>1 2 3 4 5 6 </MainV>", 4), "plume.xml:10: scattered bin 4 is shorter than the grid"},
      // A closing radius tag on its own line replaces the radius line.
      {"<PlumeData>\n<RadiiValues>0.5\n</RadiiValues>\n<ThetaValues>0.1 </ThetaValues>\n<MainBeam>\n1 \n1 2 3 \n",
       "plume.xml:3: no radius values"},
  };
  for (const auto& [text, failure] : cases) EXPECT_EQ(Parse(text).failure, failure);
  std::string log;
  Parse(Sound() + "<DensityVelocityPair>\n<double>1</double>\n", &log);
  EXPECT_NE(log.find("problem in ScatterBin index"), std::string::npos);
}

TEST(PlumeParse, AMissingFileLeavesEveryTableEmpty) {
  coretest::ScratchDir folder;
  std::ostringstream log;
  const PlumeDescription d = PlumeParse("absent.xml", log);
  EXPECT_EQ(log.str(), "Error: unable to open plume file\n");
  EXPECT_TRUE(d.radii.empty() && !d.mainBeam && !d.ionScaleFactor);
}

}  // namespace
