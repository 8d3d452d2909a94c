/*
 * Hands control to `run` and returns its result as the exit code.
 */
#include "app/run.h"

int main() { return sormavine::run(); }
