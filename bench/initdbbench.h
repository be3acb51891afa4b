#pragma once

// A host terminal answering waiter devices that load the whole kitchen:
// the host (an application core with a generated kitchen of `orders` orders
// of ten dishes and its peer node on 127.0.0.1) is asked for every table a
// device loads by `devices` devices at once, which read the answers as fast
// as they come. Measured: the time until the answer is built (its sending
// begins), until every device has taken it whole, the longest time the
// host's event loop did not turn meanwhile (a 5 ms timer's longest gap),
// the answer's size, the builds made and the host's peak memory before and
// after. Prints "key<TAB>value" lines; 0 when every device got its answer.
int runInitDbBench(int orders, int devices);
