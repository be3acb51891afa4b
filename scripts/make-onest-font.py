#!/usr/bin/env python3
"""Writes the window's typeface: a Cyrillic sans-serif font from Debian's
fonts packages with its family renamed to "Onest", the family the QML
components name. The source font's licence (SIL Open Font License) allows a
renamed copy.

usage: make-onest-font.py SOURCE OUTPUT [STYLE]

STYLE is the face's style name (Regular, Medium, SemiBold, Bold); its weight
comes from the source face.
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "Onest"


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    STYLE = sys.argv[3] if len(sys.argv) == 4 else "Regular"
    font = TTFont(source)
    names = font["name"]
    # Typographic family and style names would override the renamed family.
    names.names = [n for n in names.names if n.nameID not in (16, 17, 21, 22)]
    for name_id, text in ((1, FAMILY), (2, STYLE), (4, f"{FAMILY} {STYLE}"),
                          (6, f"{FAMILY}-{STYLE}")):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [f"{FAMILY}-{STYLE}"]
        top = cff.topDictIndex[0]
        top.FamilyName = FAMILY
        top.FullName = f"{FAMILY} {STYLE}"
    font.save(output)


if __name__ == "__main__":
    main()
