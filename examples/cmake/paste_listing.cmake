# Writes the assembler source that holds the listing: cmake -D listing=... -D source=... -P
file(READ ${listing} entries)
string(STRIP "${entries}" entries)
file(WRITE ${source} "logo:   .byte ${entries}\n")
