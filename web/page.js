// The page's common ground, which every other script of the page uses: its
// limits, finding elements, counting in words, names shown as the command
// shows them, the message beside each control, and the rule that every answer
// is to the newest action. The page's scripts are inlined, in the build's
// order, into one module script of bmplist.html; every byte, listing and
// warning about a bitmap comes from bmplist's core, compiled to WebAssembly
// and run in a worker (talk.js).

const MAX_FILE = 8 * 1024 * 1024; // the bitmaps the page converts: the editor's rows stay under browsers' 17 million pixels
const MAX_ROWS = Math.floor((MAX_FILE - 62) / 4); // the rows such a bitmap holds: 2,097,136
const MAX_PICTURE_ROWS = 65535; // the most rows a picture gives once turned: the core's max_picture_rows

const $ = (id) => document.getElementById(id);
const number = (n) => n.toLocaleString("en");
const count = (n, word, words = `${word}s`) => `${number(n)} ${n === 1 ? word : words}`;

// ---- names

const baseName = (name) => name.replace(/\.[^.]*$/, "") || "display";
const labelOf = (name) => name.replace(/[^A-Za-z0-9_]/g, "_").replace(/^(?=[0-9])/, "_");

// A name as the command's messages show it: as it is, or, where it holds a
// control character (C0, DEL or C1), in double quotes with each control
// character's UTF-8 bytes as \xHH and with \" and \\, so that a message is one line.
function shownName(name) {
  const bytes = new TextEncoder().encode(name);
  const control = (i) => {
    const c = bytes[i], before = i > 0 ? bytes[i - 1] : 0;
    return c < 0x20 || c === 0x7f || (c === 0xc2 && bytes[i + 1] >= 0x80 && bytes[i + 1] < 0xa0) ||
      (c >= 0x80 && c < 0xa0 && before === 0xc2);
  };
  const out = [];
  let quoted = false;
  for (let i = 0; i < bytes.length; ++i) {
    if (control(i)) {
      quoted = true;
      out.push(...new TextEncoder().encode(`\\x${bytes[i].toString(16).padStart(2, "0")}`));
    } else {
      if (bytes[i] === 0x22 || bytes[i] === 0x5c) out.push(0x5c);
      out.push(bytes[i]);
    }
  }
  return quoted ? `"${new TextDecoder().decode(new Uint8Array(out))}"` : name;
}

// ---- messages: each next to what it is about

const MESSAGES = ["open-message", "picture-message", "draw-message", "paste-message"];
function say(id, text) {
  $(id).textContent = text;
  $(id).hidden = !text;
}
function clearMessages() {
  for (const id of MESSAGES) say(id, "");
}

// ---- the newest action
//
// Every action (a file opened, a control changed, a stroke, a paste) takes a
// ticket; an answer, error or status is shown only while its ticket is the
// newest, so that a slow answer never overwrites a newer one.

let newest = 0;
const ticket = () => ++newest;
const isNewest = (t) => t === newest;
