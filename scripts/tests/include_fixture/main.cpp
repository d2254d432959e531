#include "high/High.h"

int main() { return High() == 3 ? 0 : 1; }
