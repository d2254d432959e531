#pragma once

class G4ShortLivedConstructor {
 public:
  static void ConstructParticle();
};
