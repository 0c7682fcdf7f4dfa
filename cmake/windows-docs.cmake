# Writes out/bmplist.txt (the manual rendered as plain text), out/README-windows.txt
# (the Windows users' guide), out/NEWS.txt and out/LICENSE.txt, all with CR LF line ends:
# cmake -D groff=... -D man=... -D source=... -D out=... -P
execute_process(COMMAND ${groff} -man -Tascii -P-c -P-b -P-u ${man}
                OUTPUT_VARIABLE manual RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "groff could not render ${man}")
endif()
file(READ ${source}/docs/README-windows.txt readme)
file(READ ${source}/NEWS.md news)
file(READ ${source}/LICENSE licence)
foreach(pair "manual;bmplist.txt" "readme;README-windows.txt" "news;NEWS.txt" "licence;LICENSE.txt")
  list(GET pair 0 name)
  list(GET pair 1 file)
  string(REPLACE "\r\n" "\n" body "${${name}}")
  string(REPLACE "\n" "\r\n" body "${body}")
  file(WRITE ${out}/${file} "${body}")
endforeach()
