int Both();
int main() { return Both() == 3 ? 0 : 1; }
