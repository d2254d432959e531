#pragma once

class G4LeptonConstructor {
 public:
  static void ConstructParticle();
};
