#pragma once

class G4BosonConstructor {
 public:
  static void ConstructParticle();
};
