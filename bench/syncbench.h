#pragma once

// A new terminal's first synchronisation with a large point, and one server
// pass uploading many unsent rows, each beside a plain SQLite baseline on
// the same disk. Prints "key<TAB>value" lines; 0 when every step worked.
int runFirstSyncBench(int orders, int uploadRows);
