#pragma once

class G4BaryonConstructor {
 public:
  static void ConstructParticle();
};
