#pragma once

class G4MesonConstructor {
 public:
  static void ConstructParticle();
};
