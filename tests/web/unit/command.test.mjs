import assert from "node:assert/strict";
import { test } from "node:test";
import { commandLine, commandNote, shellWord } from "../../../web/command.js";

const defaults = { threshold: 128, invert: false, background: "#FFFFFF", fit: false, rotate: 0, flipH: false, flipV: false,
  columnsFrom: 0, windowChosen: false, placement: "layout" };
const plan = { fitted: { rows: 4 }, wider: true, columnsFrom: 60 };
const picture = (title, controls = {}) => ({ kind: "picture", title, controls: { ...defaults, ...controls }, picture: { browser: null } });

test("a name as one word of a POSIX shell", () => {
  assert.equal(shellWord("logo.png"), "logo.png");
  assert.equal(shellWord("my logo's.png"), "'my logo'\\''s.png'");
  assert.equal(shellWord("odd\nname.png"), "$'odd\\x0aname.png'");
});

test("a BMP's line, and a name that starts with -", () => {
  assert.equal(commandLine({ kind: "bmp", title: "display.bmp" }, null), "bmplist display.bmp");
  assert.equal(commandLine({ kind: "bmp", title: "-x.bmp" }, null), "bmplist -- -x.bmp");
});

test("a picture's line: only what differs from the defaults, in the usage's order", () => {
  assert.equal(commandLine(picture("logo.png"), plan), "bmplist logo.png");
  assert.equal(commandLine(picture("logo.bmp", { threshold: 100, invert: true, background: "#000000", fit: true, rotate: 90,
    flipH: true, placement: "drawn" }), plan),
  "bmplist --as-picture --threshold 100 --invert --background 000000 --fit 4 --rotate 90 --flip-h --placement drawn logo.bmp");
  assert.equal(commandLine(picture("logo.png", { windowChosen: true }), plan), "bmplist --columns-from 60 logo.png");
  assert.equal(commandLine(picture("-logo.png"), plan), "bmplist -- -logo.png");
});

test("what the line needs, or why there is none", () => {
  assert.equal(commandNote(picture("logo.png"), "bmplist logo.png"), "");
  assert.match(commandNote(picture("logo"), "bmplist logo"), /by its name's ending/);
  assert.match(commandNote({ ...picture("a.webp"), picture: { browser: "WebP" } }, ""), /This browser decoded the WebP picture/);
});
