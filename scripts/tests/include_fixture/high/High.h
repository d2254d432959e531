#pragma once
inline int Twice(int x) { return 2 * x; }
int High();
