import assert from "node:assert/strict";
import { test } from "node:test";
import { assemblerFile, cHeader } from "../../../web/exporting.js";
import { core, skip } from "./core.mjs";

test("the assembler file: a label and a line of bytes each, in the form chosen, none for no rows", () => {
  const icons = [{ assembler: "icon", listing: "$3c,$42" }, { assembler: "none", listing: "" }, { assembler: "icon", listing: "$ff" }];
  assert.equal(assemblerFile(icons, "dc.b"), "; made by bmplist: one byte a row, top row first, bit 7 the leftmost column\n" +
    "icon:\n    dc.b $3c,$42\nnone:\nicon_2:\n    dc.b $ff\n");
  assert.match(assemblerFile(icons, "c"), /^ {4}\.byte \$3c,\$42$/m);
});

test("the C header: a static array each, 12 entries a line, none for no rows", () => {
  const rows = Uint8Array.from({ length: 13 }, (_, i) => i);
  const text = cHeader([{ c: "big", rows }, { c: "none", rows: new Uint8Array(0) }]);
  assert.equal(text, "/* made by bmplist: one byte a row, top row first, bit 7 the leftmost column */\n#ifndef BMPLIST_ICONS_H\n" +
    "#define BMPLIST_ICONS_H\nstatic const unsigned char big[13] = {\n" +
    "    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,\n    0x0c\n};\n" +
    "/* none: the listing is empty: no array */\n#endif\n");
});

test("an icon named as the header's guard moves the guard, not the icon", () => {
  const text = cHeader([{ c: "BMPLIST_ICONS_H", rows: Uint8Array.of(1) }, { c: "BMPLIST_ICONS_H_", rows: Uint8Array.of(2) }]);
  assert.match(text, /^#ifndef BMPLIST_ICONS_H__\n#define BMPLIST_ICONS_H__$/m);
  assert.match(text, /^static const unsigned char BMPLIST_ICONS_H\[1\] = \{$/m);
  assert.match(text, /^static const unsigned char BMPLIST_ICONS_H_\[1\] = \{$/m);
});

test("the core names each icon by the C rule and the assembler's", { skip }, () => {
  const names = (label) => {
    const parts = core.call("bmplist_identifiers", new TextEncoder().encode(label), "the names");
    return [new TextDecoder().decode(parts.c), new TextDecoder().decode(parts.assembler)];
  };
  assert.deepEqual(names("my icon 2"), ["my_icon_2", "my_icon_2"]);
  assert.deepEqual(names("int"), ["int_", "int"]);
  assert.deepEqual(names("2-arrow"), ["_2_arrow", "_2_arrow"]);
});
