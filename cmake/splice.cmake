# Puts generated rules in place of a marker line of the scanner's rule file.
#   IN: the rule file   RULES: the generated rules   OUT: the result
#   MARKER: the line to replace
file(READ "${IN}" text)
file(READ "${RULES}" rules)
string(FIND "${text}" "${MARKER}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "marker ${MARKER} not found in ${IN}")
endif()
string(REPLACE "${MARKER}" "${rules}" text "${text}")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
