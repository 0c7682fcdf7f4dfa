// Finding the page's elements, and the message beside each control.

export const $ = (id) => document.getElementById(id);

const MESSAGES = ["open-message", "picture-message", "draw-message", "paste-message"];

export function say(id, text) {
  $(id).textContent = text;
  $(id).hidden = !text;
}

export function clearMessages() {
  for (const id of MESSAGES) say(id, "");
}
