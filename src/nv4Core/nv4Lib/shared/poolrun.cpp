/*
 * Defines the single counter that poolRun() calls in every thread share.
 */
#include "poolrun.h"

std::atomic<unsigned> nvPoolHandOff{0};
