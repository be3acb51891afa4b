/*
 * Defines the one counter that thread hand-offs release and acquire.
 */
#include "handoff.h"

// Overflow wraps to zero; the hand-offs use its ordering, not its value.
std::atomic<unsigned> nvHandOff{0};
