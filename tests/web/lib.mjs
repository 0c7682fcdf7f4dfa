// What the page's tests and benchmark share: PNGs written here, the browsers
// launched, and waiting for the page as a user would, on what it shows.
import { execFileSync } from "node:child_process";
import zlib from "node:zlib";
import puppeteer from "puppeteer-core";

export // A PNG of width x height RGBA pixels, written with node's zlib.
function png(width, height, rgba) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (1 + 4 * width));
  for (let y = 0; y < height; ++y) Buffer.from(rgba.subarray(4 * width * y, 4 * width * (y + 1))).copy(raw, y * (1 + 4 * width) + 1);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

// A PNG of the rows given as strings, "#" dark and anything else white.
export function drawnPng(lines) {
  const width = lines[0].length;
  const rgba = new Uint8Array(4 * width * lines.length).fill(255);
  lines.forEach((line, y) => {
    for (let x = 0; x < width; ++x) if (line[x] === "#") rgba.set([0, 0, 0, 255], 4 * (width * y + x));
  });
  return png(width, lines.length, rgba);
}

export function launch(name) {
  const root = process.getuid?.() === 0;
  if (name === "firefox")
    return puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true });
  const chromium = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", ...(root ? ["--no-sandbox"] : [])],
  });
}

// Runs act(page), then waits until the page has a new result ("..., listed.")
// or shows a message; returns what it shows.
export async function settle(page, act) {
  // A placeholder of one line, so that the layout stays where it is.
  await page.evaluate(() => { document.getElementById("status").textContent = "…"; });
  await act();
  await page.waitForFunction(() => /listed\.$/.test(document.getElementById("status").textContent) ||
    [...document.querySelectorAll(".message")].some((m) => !m.hidden), { timeout: 120000 });
  return shows(page);
}

export const shows = (page) => page.evaluate(() => {
  const $ = (id) => document.getElementById(id);
  return {
    result: !$("result").hidden,
    listing: $("listing").textContent,
    warnings: $("warnings").textContent,
    messages: [...document.querySelectorAll(".message")].filter((m) => !m.hidden).map((m) => `${m.closest("section").id}: ${m.textContent}`),
    status: $("status").textContent,
  };
});

export const upload = (page, file) => settle(page, async () => (await page.$("#file")).uploadFile(file));

export const download = async (page, id) => Buffer.from(await page.evaluate(async (id) =>
  Array.from(new Uint8Array(await (await fetch(document.getElementById(id).href)).arrayBuffer())), id));

// The 62-byte header of a one-bit BMP, 32 pixels wide and rows high, bottom-up, colour 1 white.
export function bmpHeader(rows) {
  const h = Buffer.alloc(62);
  h.write("BM", 0, "latin1");
  h.writeUInt32LE(62 + 4 * rows, 2);
  h.writeUInt32LE(62, 10);
  h.writeUInt32LE(40, 14);
  h.writeInt32LE(32, 18);
  h.writeInt32LE(rows, 22);
  h.writeUInt16LE(1, 26);
  h.writeUInt16LE(1, 28);
  h.writeUInt32LE(0xffffff, 58);
  return h;
}
