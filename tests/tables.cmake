# The build's readers of src/foundation/codes.def and src/scalar/members.def
# (cmake/tables.cmake) on lines of their own: what each takes, and the
# column each refusal names.
#   usage: cmake -P tables.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/tables.cmake)

set(failures 0)
function(fails what got wanted)
  message("${what}\n  got:    ${got}\n  wanted: ${wanted}")
  math(EXPR n "${failures} + 1")
  set(failures ${n} PARENT_SCOPE)
endfunction()

# A line read into its columns: code, function, twin, valence, header and
# member, or the error it gives.
function(expect_columns line)
  read_scalar_line("${line}" got)
  set(columns "${got_code}|${got_function}|${got_twin}|${got_valence}|${got_header}|${got_member}")
  list(JOIN ARGN "|" wanted)
  if(NOT got_error STREQUAL "" OR NOT columns STREQUAL wanted)
    fails("${line}" "${columns} ${got_error}" "${wanted}")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()
function(expect_refusal line wanted)
  read_scalar_line("${line}" got)
  if(NOT got_error STREQUAL wanted)
    fails("${line}" "${got_error}" "${wanted}")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

expect_columns([[SCALAR(ADD, add, vec_add, DYADIC, "scalar/members/add.h", add_member)]]
               ADD add vec_add DYADIC scalar/members/add.h add_member)
expect_columns([[SCALAR(AVERAGE2, average2, vec_average2, DYADIC, "scalar/members/average2.h", average2_member)]]
               AVERAGE2 average2 vec_average2 DYADIC scalar/members/average2.h average2_member)
expect_columns([[SCALAR(LESS, less, vec_less, DYADIC, "scalar/order.h", order::member<order::direction::less, false>)]]
               LESS less vec_less DYADIC scalar/order.h "order::member<order::direction::less, false>")
expect_columns([[SCALAR(POW2, power, vec_power, BASE_BELOW)]] POW2 power vec_power BASE_BELOW "" "")

set(name_rule "a C++ name: a letter or underscore, then letters, digits and underscores")
expect_refusal([[SCALAR(average2, average2, vec_average2, DYADIC, "a.h", m)]]
               "the code of this line is not a code's name as its row in src/foundation/codes.def has it: capitals, digits and underscores")
expect_refusal([[SCALAR(AVERAGE2, 2average, vec_average2, DYADIC, "a.h", m)]]
               "the function of this line is not ${name_rule}")
expect_refusal([[SCALAR(AVERAGE2, average2, vec-average2, DYADIC, "a.h", m)]]
               "the slice twin of this line is not ${name_rule}")
expect_refusal([[SCALAR(AVERAGE2, average2, vec_average2, TRIADIC, "a.h", m)]]
               "the valence of this line is not MONADIC, DRAWING, DYADIC, BASE_BELOW or BASE_ABOVE")
expect_refusal([[SCALAR(AVERAGE2, average2, vec_average2, DYADIC, a.h, m)]]
               "the header of this line is not a header's path in double quotes")
expect_refusal([[SCALAR(AVERAGE2, average2, vec_average2, DYADIC, "a.h")]]
               "this line has no member, which is a C++ type up to the closing parenthesis")
expect_refusal([[SCALAR(AVERAGE2, average2, vec_average2)]]
               "this line has no valence, which is MONADIC, DRAWING, DYADIC, BASE_BELOW or BASE_ABOVE")
expect_refusal([[SCALAR(AVERAGE2,average2, vec_average2, DYADIC, "a.h", m)]]
               "the code of this line is not followed by a comma and a blank")
expect_refusal([[SCALAR(POW2, power, vec_power, BASE_BELOW, "a.h", m)]]
               "a BASE_BELOW line ends with its valence")
expect_refusal([[SCALAR(ADD, add, vec_add, DYADIC, "a.h", m) // the sum]]
               "this line is not SCALAR(...) on one line")

# Rows read into their names, or the error they give. The key texts hold
# what a list would split or join at.
function(expect_rows text wanted_names wanted_error)
  read_code_rows("${text}" names error)
  if(NOT names STREQUAL wanted_names OR NOT error STREQUAL wanted_error)
    fails("${text}" "${names}${error}" "${wanted_names}${wanted_error}")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(rows [[
// A comment row, no code.
T(NIHIL)                D(Niladic_control,         "[;",   posted, reserved) /*   0 */
M(REEVAL, "REEVALUATE") D(Monadic_control,         "; ",   posted, built)    /*   1 same as 2 */
T(INPUT)                D(Niladic,                 "; ",   posted, built)    /*   2 same as 1 */
]])
expect_rows("${rows}" "CODE_NAME(NIHIL)\nCODE_NAME(REEVAL)\nCODE_NAME(INPUT)\n" "")
string(REPLACE "/*   2 same" "/*   3 same" shifted "${rows}")
expect_rows("${shifted}" "" "the row of INPUT is code 2, but its comment says 3")
string(REPLACE "/*   2 same as 1 */" "" bare "${rows}")
expect_rows("${bare}" "" "the row of INPUT does not end with its code, /* 2 */")
string(REPLACE "T(INPUT)" "T(Input)" lower "${rows}")
expect_rows("${lower}" "" "the name of row 2, Input, is not capitals, digits and underscores")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the cases above are wrong")
endif()
