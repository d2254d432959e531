int High();
int Low() { return High() + 1; }
