#include "low/Low.h"

#include "high/High.h"

int Low() { return Twice(1); }
