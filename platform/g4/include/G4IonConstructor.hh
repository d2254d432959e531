#pragma once

class G4IonConstructor {
 public:
  static void ConstructParticle();
};
