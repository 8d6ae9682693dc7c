// Writes the scanner rules of every spelling.
#include <cstdio>

int main() { return 0; }
