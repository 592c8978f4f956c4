# Copies the shipped files into the program folder. The default data folder "DBF" starts as a
# copy of the template base and is never overwritten afterwards: it holds the user's data.
file(MAKE_DIRECTORY ${DST})
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "DBF")
    continue()
  endif()
  file(COPY ${SRC}/${entry} DESTINATION ${DST})
endforeach()
if(NOT EXISTS ${DST}/DBF)
  file(COPY ${SRC}/NulDBF/ DESTINATION ${DST}/DBF)
endif()
# The program's own files of that folder (the passport template ...) join it when missing, also
# in a folder laid out before they existed; a file already there may be the user's own version.
if(EXISTS ${SRC}/DBF)
  file(GLOB own RELATIVE ${SRC}/DBF ${SRC}/DBF/*)
  foreach(f IN LISTS own)
    if(NOT EXISTS ${DST}/DBF/${f})
      file(COPY ${SRC}/DBF/${f} DESTINATION ${DST}/DBF)
    endif()
  endforeach()
endif()
