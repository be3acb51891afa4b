#pragma once

// Key to screen in the program's real window on a virtual X display of its
// own, on a generated kitchen of `orders` orders (ten dishes each, at most
// 200 open): `presses` Enter presses, about as many "+"/"-" and "/" presses.
// Makes its own application object from argv[0]. Prints "key<TAB>value"
// lines; 0 when every step worked.
int runKeyBench(int argc, char **argv, int orders, int presses);
