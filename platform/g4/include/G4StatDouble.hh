// Weighted statistics of a scored quantity: the number of entries and the
// sums of weights, squared weights, weighted values and weighted squared
// values, with a scale applied to mean and rms.
#pragma once

#include "globals.hh"

class G4StatDouble {
 public:
  G4StatDouble() { reset(); }
  virtual ~G4StatDouble() = default;
  G4StatDouble(const G4StatDouble&) = default;
  G4StatDouble& operator=(const G4StatDouble&) = default;

  void reset();
  void fill(G4double x, G4double weight = 1.);
  // Sets the scale of mean() and rms().
  void scale(G4double value) { m_scale = value; }
  G4double mean() const;
  // The weighted sample standard deviation, n/(n-1) corrected; 0 below two entries.
  G4double rms();
  G4double mean(G4double ext_sum_w) const;
  G4double rms(G4double ext_sum_w, G4int ext_n);

  G4int n() const { return m_n; }
  G4double sum_w() const { return m_sum_w; }
  G4double sum_w2() const { return m_sum_w2; }
  G4double sum_wx() const { return m_sum_wx; }
  G4double sum_wx2() const { return m_sum_wx2; }

  void add(const G4StatDouble* ptr);
  G4StatDouble& operator+=(const G4double& rhs) {
    fill(rhs);
    return *this;
  }
  G4StatDouble& operator*=(const G4double& rhs) {
    scale(rhs);
    return *this;
  }
  G4StatDouble& operator+=(const G4StatDouble& rhs) {
    add(&rhs);
    return *this;
  }

 protected:
  G4int m_n = 0;
  G4double m_sum_w = 0.;
  G4double m_sum_w2 = 0.;
  G4double m_sum_wx = 0.;
  G4double m_sum_wx2 = 0.;
  G4double m_scale = 1.;

 private:
  G4double rms(G4double sum_wx, G4double sum_wx2, G4double sum_w, G4int n);
};
