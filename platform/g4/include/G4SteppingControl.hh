#pragma once

enum G4SteppingControl { NormalCondition, AvoidHitInvocation, Debug };
