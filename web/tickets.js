// The rule that every answer is to the newest action: every action (a file
// opened, a control changed, a stroke, a paste) takes a ticket; an answer,
// error or status is shown only while its ticket is the newest, so that a slow
// answer never overwrites a newer one.

let newest = 0;
export const ticket = () => ++newest;
export const isNewest = (t) => t === newest;
