#pragma once

#include <QStringList>

// Terminal to terminal during a rush: three terminals, each this program
// started again as a node (runRushNode) on its own loopback address, send
// kitchen commands at a steady pace; the time from a command's answer on one
// terminal to the changed dish being stored in each other terminal's
// database. Prints "key<TAB>value" lines; 0 when every step worked.
int runRushBench(int seconds, int intervalMs, int orders);

// One terminal of the rush, driven by lines on stdin (see rushbench.cpp).
int runRushNode(const QStringList &arguments);
