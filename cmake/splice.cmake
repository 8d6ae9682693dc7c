# Puts generated rules in place of marker lines of the scanner's rule file.
#   IN: the rule file   OUT: the result
#   PARTS: part names, separated by commas; the marker line
#     /* @@PART@@ */ (the name in capitals) is replaced by DIR/part.l
file(READ "${IN}" text)
string(REPLACE "," ";" parts "${PARTS}")
foreach(part IN LISTS parts)
  string(TOUPPER "${part}" name)
  file(READ "${DIR}/${part}.l" rules)
  set(marker "/* @@${name}@@ */")
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "marker ${marker} not found in ${IN}")
  endif()
  string(REPLACE "${marker}" "${rules}" text "${text}")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
