/* A library that offers only the first four of the engine's entry points,
   and counts what is called. */
int partialInitCalls = 0;
int partialCommands = 0;

int ngSpice_Init(void* a, void* b, void* c, void* d, void* e, void* f, void* user) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)user;
  ++partialInitCalls;
  return 0;
}
int ngSpice_Command(char* text) {
  (void)text;
  ++partialCommands;
  return 0;
}
void* ngGet_Vec_Info(char* name) {
  (void)name;
  return 0;
}
int ngSpice_Circ(char** lines) {
  (void)lines;
  return 0;
}
