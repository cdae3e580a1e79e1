# Run by ctest before the tests (through the TEST_INCLUDE_FILES that
# CMakeLists.txt writes): turns the test program's list of tests into ctest
# entries, one entry per test suite rather than one per test. A sanitized test
# process spends most of a short test starting up and checking for leaks at its
# end, so a suite's tests share one process.
#
# The include file sets, before including this script:
#   ZARN_TEST_EXE      the test program
#   ZARN_TEST_DIR      the folder the entries run in
#   ZARN_ENTRIES_FILE  where the entries are kept between runs
#   ZARN_GROUPS        a list of group names; for each group NAME,
#     ZARN_GROUP_<NAME>_FILTER      a --gtest_filter expression
#     ZARN_GROUP_<NAME>_PREFIX      put before each entry's name
#     ZARN_GROUP_<NAME>_EACH        TRUE: one entry per test (the long ones)
#     ZARN_GROUP_<NAME>_PROPERTIES  ctest properties of every entry
#
#   ZARN_HEAVY_FILTER  the tests known to be long, which count as
#   ZARN_HEAVY_COST    tests each in an entry's cost
#
# An entry's cost is its number of tests, so that the first run on a tree with
# no timings of its own starts the longer entries first.

cmake_minimum_required(VERSION 3.22)

function(zarn_list_tests filter out_var)
  execute_process(
    COMMAND "${ZARN_TEST_EXE}" --gtest_list_tests "--gtest_filter=${filter}"
    WORKING_DIRECTORY "${ZARN_TEST_DIR}"
    TIMEOUT 300
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_err
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ZARN_TEST_EXE} failed (${status}):\n${listing}\n${listing_err}")
  endif()
  # "Suite." lines, each followed by its tests indented by two spaces;
  # parameterised and typed tests carry a "  # ..." comment.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(tests "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^  ([^ ]+)$")
      if(suite STREQUAL "")
        continue()
      endif()
      list(APPEND tests "${suite}${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_var} "${tests}" PARENT_SCOPE)
endfunction()

function(zarn_write_entries)
  set(content "")
  zarn_list_tests("${ZARN_HEAVY_FILTER}" heavy)
  foreach(group IN LISTS ZARN_GROUPS)
    zarn_list_tests("${ZARN_GROUP_${group}_FILTER}" tests)
    # A filter that names no test is a mistake that would drop tests unseen.
    if(NOT tests)
      message(FATAL_ERROR "The test group ${group} (${ZARN_GROUP_${group}_FILTER}) names no test")
    endif()
    set(prefix "${ZARN_GROUP_${group}_PREFIX}")
    set(props "${ZARN_GROUP_${group}_PROPERTIES}")
    # Entries in the order of the list: one per test, or one per suite with
    # the suite's tests of this group named one by one.
    set(names "")
    foreach(test IN LISTS tests)
      if(ZARN_GROUP_${group}_EACH)
        set(entry "${test}")
      else()
        string(REGEX REPLACE "\\.[^.]*$" "" entry "${test}")
      endif()
      set(weight 1)
      if(test IN_LIST heavy)
        set(weight ${ZARN_HEAVY_COST})
      endif()
      string(MAKE_C_IDENTIFIER "${entry}" key)
      if(NOT DEFINED filter_${key})
        list(APPEND names "${entry}")
        set(filter_${key} "${test}")
        set(count_${key} ${weight})
      else()
        string(APPEND filter_${key} ":${test}")
        math(EXPR count_${key} "${count_${key}} + ${weight}")
      endif()
    endforeach()
    foreach(entry IN LISTS names)
      string(MAKE_C_IDENTIFIER "${entry}" key)
      set(cost "${count_${key}}")
      string(APPEND content
        "add_test([==[${prefix}${entry}]==] [==[${ZARN_TEST_EXE}]==] [==[--gtest_filter=${filter_${key}}]==])\n"
        "set_tests_properties([==[${prefix}${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${ZARN_TEST_DIR}]==] COST ${cost}")
      # Properties come as name;value pairs; a value that is itself a list
      # (ENVIRONMENT) keeps its items as one argument.
      list(LENGTH props n)
      set(i 0)
      while(i LESS n)
        list(GET props ${i} pname)
        math(EXPR i "${i} + 1")
        list(GET props ${i} pvalue)
        math(EXPR i "${i} + 1")
        string(REPLACE "|" ";" pvalue "${pvalue}")
        string(APPEND content " ${pname} [==[${pvalue}]==]")
      endwhile()
      string(APPEND content ")\n")
      unset(filter_${key})
      unset(count_${key})
    endforeach()
  endforeach()
  file(WRITE "${ZARN_ENTRIES_FILE}" "${content}")
endfunction()

if(NOT EXISTS "${ZARN_TEST_EXE}")
  add_test(zarn_tests_NOT_BUILT zarn_tests_NOT_BUILT)
  return()
endif()
if(NOT EXISTS "${ZARN_ENTRIES_FILE}"
   OR NOT "${ZARN_ENTRIES_FILE}" IS_NEWER_THAN "${ZARN_TEST_EXE}"
   OR NOT "${ZARN_ENTRIES_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${ZARN_ENTRIES_FILE}" IS_NEWER_THAN "${ZARN_INCLUDE_FILE}")
  zarn_write_entries()
endif()
include("${ZARN_ENTRIES_FILE}")
