#!/bin/sh
# Splits bmplist's one-line listing into lines of 16 entries behind a byte
# directive, for assemblers that take no long lines (dasm, xa65) and for
# readable sources.
# usage: split-listing.sh [DIRECTIVE] <display.txt >logo.inc   (DIRECTIVE: .byte)
tr -d '\r' | tr , '\n' | paste -s -d ',,,,,,,,,,,,,,,\n' - | sed "s/^/        ${1:-.byte} /"
