#pragma once

// Received dishes applied a second, on one processor: the peer path (the
// change applier of the terminals' exchange, fed sets of `setRows` dishes
// from this thread as a link would) beside the server path (the table upsert
// of the server's download, all dishes in one call), each on a fresh copy of
// the same empty database, three times in turn (each path's best time
// counts). Prints "key<TAB>value" lines; 0 when every
// dish was stored on both paths.
int runApplyBench(int dishes, int setRows);
