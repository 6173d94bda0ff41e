// The program anafac (see anafac.h).
#include "anafac/anafac.h"

int main(int argc, char **argv) { return ana_main(argc, argv); }
