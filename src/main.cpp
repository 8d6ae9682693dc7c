/*
 * Hands the process arguments to tamrin_main and returns its result as the exit status.
 */
#include "machine/startup.h"

int main(int argc, char **argv) { return tamrin_main(argc, argv); }
