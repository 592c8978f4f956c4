# Fails the build when a source file of src/ includes one of the program's headers by a path
# ("../bases/BusyLock.h", "bases/BusyLock.h"): headers are included by their bare names, so that
# only the include path of a library decides what it may see.
file(GLOB_RECURSE files ${SRC}/*.cpp ${SRC}/*.h)
set(wrong)
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH rel ${SRC} ${f})
    list(APPEND wrong "  src/${rel}: ${line}")
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n" text)
  message(FATAL_ERROR "Headers of the program are included by bare name, not by path:\n${text}")
endif()
file(TOUCH ${STAMP})
