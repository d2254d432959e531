#pragma once

enum G4ForceCondition { InActivated, Forced, NotForced, Conditionally, ExclusivelyForced, StronglyForced };
