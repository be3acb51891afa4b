#!/usr/bin/env python3
"""The English catalogue is whole: every text that the window's documents,
the program's pages and dialogs and the libraries whose messages they show
mark for translation has a finished English entry in en_US.ts.

lupdate brings a copy of the catalogue up to date with the sources; an entry
that it had to add, or could only guess from a like text, is unfinished and
fails this test with its context and text.

    tst_translations.py <lupdate> <en_US.ts> <work folder> [-I<include folder>...] <source folder>...

The include folders let lupdate see the classes' namespaces, so that each
context is the one tr() uses at run time ("Kkt::IDevice", not "IDevice").
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    lupdate, catalogue, work, rest = argv[1], argv[2], argv[3], argv[4:]
    includes = [a for a in rest if a.startswith("-I")]
    sources = [a for a in rest if not a.startswith("-I")]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    copy = os.path.join(work, "en_US.ts")
    shutil.copyfile(catalogue, copy)
    run = subprocess.run([lupdate, "-silent", "-locations", "none", "-no-obsolete", *includes, *sources, "-ts", copy],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
    if run.returncode != 0:
        print(f"lupdate failed ({run.returncode}):\n{run.stdout}", file=sys.stderr)
        return 1

    texts = 0
    missing = []
    for context in ET.parse(copy).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            texts += 1
            translation = message.find("translation")
            if translation is None or translation.get("type") == "unfinished" or not (translation.text or "").strip():
                missing.append(f"  {name}: {message.findtext('source')!r}")
    # A catalogue with hardly any texts means that lupdate read nothing.
    if texts < 100:
        print(f"lupdate found only {texts} texts in {sources}", file=sys.stderr)
        return 1
    if missing:
        print(f"{len(missing)} text(s) without a finished English entry in {catalogue}:", file=sys.stderr)
        print("\n".join(missing), file=sys.stderr)
        return 1
    print(f"{texts} texts, each with its English entry")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
