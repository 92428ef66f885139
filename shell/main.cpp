// The program entry: everything else lives in the shell's library, so the
// tests run the same start-up.
#include "shell.h"

int main(int argc, char** argv) { return qroMain(argc, argv); }
