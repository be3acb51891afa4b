#!/usr/bin/env python3
"""Fails when a built library or program holds one of Qt's own continuations.

Qt 6.4 runs a continuation (then, onFailed, onCanceled, unwrap, whenAll)
a second time, and crashes in it, when the future finishes on another
thread while the continuation is being attached. The program attaches its
continuations through its future chains (shared/futurechain.h); this
check finds a chain that was started on a plain QFuture.
"""
import re
import subprocess
import sys

QT_CONTINUATION = re.compile(
    r"QtPrivate::(Continuation|FailureHandler|CanceledHandler|UnwrapHandler|WhenAllContext|WhenAnyContext)<")
# The enclosing function of the first lambda in a symbol, to say where.
WHERE = re.compile(r"QtPrivate::\w+<(?:QtPrivate::\w+<)?([\w:~]+\([^()]*\))(?: const)?::(?:\$_|\{lambda)")


def main(paths):
    found = {}
    for path in paths:
        out = subprocess.run(["nm", "-C", "--defined-only", path], check=True, capture_output=True,
                             text=True).stdout
        for line in out.splitlines():
            if QT_CONTINUATION.search(line):
                m = WHERE.search(line)
                found.setdefault(path, set()).add(m.group(1) if m else line.split(" ", 2)[-1][:160])
    for path, places in sorted(found.items()):
        print(f"{path}: Qt continuations attached in:")
        for place in sorted(places):
            print(f"  {place}")
    if found:
        print("Start these chains with chain(future) (shared/futurechain.h).")
        return 1
    print(f"no Qt continuations in {len(paths)} files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
