/* Prints each icon's bytes as its listing writes them, one icon a line: the
   C array and the listing of a picture are one and the same. */
#include <stdio.h>

#include "display.h"
#include "icon.h"

static void show(const char *name, const unsigned char *bytes, size_t n)
{
    size_t i;
    printf("%s:", name);
    for (i = 0; i < n; ++i)
        printf("%s$%02x", i == 0 ? " " : ",", bytes[i]);
    printf("\n");
}

int main(void)
{
    show("display", display, sizeof display);
    show("icon", icon, sizeof icon);
    return 0;
}
