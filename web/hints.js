// The warnings as the page shows them, from the core's data alone (each
// warning's kind, numbers, hint kind and text; names, the core's tables):
// the command's text with a hint of the page's own, which names the page's
// controls as they stand. A drawing or a pasted listing is the pixels the user
// chose: the core gives it no warning of their share, and the page no hint to
// change them.
import { shownName } from "./text.js";

const AS_PICTURE = 'click "Take this BMP as a picture instead"';
const BACKGROUND = '"Background for transparent pixels"';

// The header fixes a header warning w asks for, as a set of the core's fix names.
export function fixesOf(w, names) {
  return new Set(names.fixes.filter((_, bit) => (w.numbers[0] >> bit) & 1));
}

// The page's hint for the core's warning w about the bitmap made from source
// ({kind, controls?}), or null where the page has none to give.
export function pageHint(w, source, names) {
  const picture = source.kind === "picture" ? source.controls : null;
  const bmp = source.kind === "bmp";
  switch (w.hint) {
    case "fix_header": {
      const fixes = fixesOf(w, names);
      if (fixes.has("width")) return `${AS_PICTURE}: the page then scales it to fit the display, rotates it, or keeps 8 of its columns`;
      if (fixes.has("format")) return `open the picture itself here (PNG, GIF, JPEG, WebP or BMP), or ${AS_PICTURE}`;
      if (fixes.size === 1 && fixes.has("again")) return `save it again from the program that drew it, or ${AS_PICTURE}`;
      return `${AS_PICTURE}, which reads it as this browser does`;
    }
    case "invert": {
      if (bmp) return `${AS_PICTURE}, then tick "Invert"`;
      if (!picture) return null;
      // Flattened onto a light background, transparent pixels are clear; inverted, onto a dark one.
      const wanted = picture.invert ? "#000000" : "#ffffff";
      const background = picture.background.toLowerCase() === wanted ? "" :
        `; where the background was transparent, set ${BACKGROUND} to ${picture.invert ? "black" : "white"}`;
      return `${picture.invert ? "untick" : "tick"} "Invert"${background}`;
    }
    case "lay_out_narrow":
      if (picture) return picture.placement === "drawn" ? 'choose the placement "An 8-column picture"' : null;
      return bmp ? `${AS_PICTURE}: it lays the 8 columns out in pixels 6, 7 and 26 to 31, so that they show as drawn` : null;
    case "draw_in_layout":
      if (picture) return picture.placement === "drawn" ? 'choose the placement "An 8-column picture"' : null;
      return bmp ? `${AS_PICTURE} and keep its 8 columns with "Columns from", or scale it with "Scale to fit"` : null;
    case "save_from_drawing":
      return bmp ? `${AS_PICTURE}, which reads only the pixels within its width` : null;
    case "check_colours":
      if (picture)
        return picture.invert
          ? `move "Threshold" down (it is ${picture.threshold}), untick "Invert", or change ${BACKGROUND}`
          : `move "Threshold" up (it is ${picture.threshold}), tick "Invert", or change ${BACKGROUND}`;
      return bmp ? `${AS_PICTURE}, which sets its dark pixels, or save it with its set pixels as colour 1 of the colour table` : null;
    default:
      return null;
  }
}

// The page's hint for a warning of the picture made one bit, with its plan.
function pictureHint(w, plan) {
  if (w.kind === "columns-cut")
    return `tick "Scale to fit" (it is then ${plan.fitted.width} x ${plan.fitted.height} pixels), choose "Rotate", ` +
      'or move "Columns from" to keep other columns';
  if (w.kind === "rows-cut") return 'tick "Scale to fit", or choose another "Rotate"';
  return null;
}

// The warnings about source ({kind, controls?}) made into the bitmap, as the
// page shows them: [{kind, text, hint}], the picture's (plan.warnings) first,
// then the bitmap's (warnings, the core's data of it); hint null where none.
export function pageWarnings(source, warnings, plan, names) {
  return [
    ...(plan?.warnings ?? []).map((w) => ({ kind: w.kind, text: w.text, hint: pictureHint(w, plan) })),
    ...warnings.map((w) => ({ kind: w.kind, text: w.text, hint: w.repeated ? null : pageHint(w, source, names) })),
  ];
}

// The lines of the warnings, in the command's form: "bmplist: NAME: warning:
// TEXT [KIND]" and "bmplist: NAME: hint: HINT", NAME the title as the command shows it.
export function warningLines(title, warnings) {
  const name = shownName(title);
  return warnings.flatMap((w) => [`bmplist: ${name}: warning: ${w.text} [${w.kind}]`, ...(w.hint ? [`bmplist: ${name}: hint: ${w.hint}`] : [])]);
}

// What the summary beside a control says of the warnings.
export function warningsSummary(warnings) {
  if (!warnings.length) return "No warnings.";
  const first = `${warnings[0].text} [${warnings[0].kind}]`;
  return `${warnings.length === 1 ? "1 warning" : `${warnings.length} warnings`}: ${first}${warnings.length > 1 ? ` (and ${warnings.length - 1} more)` : ""}.`;
}
