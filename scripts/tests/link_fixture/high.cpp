int Low();
int High() { return 2; }
int Both() { return Low(); }
