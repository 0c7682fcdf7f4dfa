// The page's own limits, which it holds whatever the core would take: the
// editor's rows stay under the 17 million CSS pixels that browsers lay out.
// (The most rows a picture gives is the core's, from talk.js's names.)

export const MAX_FILE = 8 * 1024 * 1024; // the bitmaps the page converts
export const MAX_ROWS = Math.floor((MAX_FILE - 62) / 4); // the rows such a bitmap holds: 2,097,136
