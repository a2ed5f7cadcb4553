# Build helpers shared by every folder of the tree.

set(TW_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Debian's own interpreter: the test oracles (xlrd, openpyxl, dbfread, ...)
# are Debian packages and live only in its dist-packages.
find_program(TW_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TW_PYTHON)
  find_program(TW_PYTHON python3)
endif()

# tw_add_library(<target> [DEPS <targets/libs>...] [PUBLIC_DEPS ...])
# One library per source folder: every .cpp of the folder (not recursive).
function(tw_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${TW_WARNINGS})
  if(ARG_PUBLIC_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS})
  endif()
  if(ARG_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  endif()
endfunction()

# tw_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>]
#              [SLOW [<cases>...]] [FUZZ <cases>...] [LABELS <labels>...])
# One test program, registered with CTest as one test: the whole binary runs
# in one process, so fixtures built once per program are shared by its cases.
#
# Every test is labelled `quick` (`ctest -L quick` is a loop of seconds)
# unless it is slow: it starts LibreOffice or another slow external program.
#   SLOW              the whole program is slow.
#   SLOW <cases>      only these cases are (GoogleTest filters such as
#                     "LibreOfficeFiles*" or "Suite.Case"): they run as a
#                     test of their own, <name>_slow, without the label.
#   FUZZ <cases>      the program's damage and fuzz cases: they run as a test
#                     of their own, <name>_fuzz, labelled `fuzz`; CI runs the
#                     `fuzz` tests under the sanitizers (scripts/sanitize.sh),
#                     building only the target fuzz_tests: the programs
#                     that have such cases.
#   XVFB <cases>      cases that run under a real X server (xvfb-run, no TCP)
#                     as <name>_xvfb, one X server run at a time (the caller
#                     sets their environment, QT_QPA_PLATFORM=xcb).
# The main test runs what no SLOW, FUZZ or XVFB filter took.
function(tw_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;SLOW;FUZZ;XVFB" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${TW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tw_testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TW_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TW_PYTHON="${TW_PYTHON}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # The sanitizers make a program several times slower, and the whole suite
  # runs under them at once.
  if(CMAKE_BUILD_TYPE STREQUAL "Sanitize")
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()

  set(whole_slow FALSE)
  if("SLOW" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    set(whole_slow TRUE)
  endif()
  set(main_labels ${ARG_LABELS})
  if(NOT whole_slow)
    list(APPEND main_labels quick)
  endif()
  set(taken ${ARG_SLOW} ${ARG_FUZZ} ${ARG_XVFB})
  list(JOIN taken ":" taken)
  set(main_args --gtest_brief=1)
  if(taken)
    list(APPEND main_args "--gtest_filter=-${taken}")
  endif()
  _tw_register_gtest(${name} ${name} "${main_args}" "${main_labels}")
  if(ARG_SLOW)
    list(JOIN ARG_SLOW ":" cases)
    _tw_register_gtest(${name}_slow ${name} "--gtest_brief=1;--gtest_filter=${cases}" "${ARG_LABELS}")
  endif()
  if(ARG_FUZZ)
    list(JOIN ARG_FUZZ ":" cases)
    set(fuzz_labels ${ARG_LABELS} fuzz)
    if(NOT whole_slow)
      list(APPEND fuzz_labels quick)
    endif()
    _tw_register_gtest(${name}_fuzz ${name} "--gtest_brief=1;--gtest_filter=${cases}" "${fuzz_labels}")
  endif()
  if(ARG_XVFB)
    list(JOIN ARG_XVFB ":" cases)
    add_test(NAME ${name}_xvfb COMMAND xvfb-run -a -s "-nolisten tcp -screen 0 1280x1024x24"
             $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=${cases})
    # xvfb-run -a picks a display number that two runs at once may both take.
    set_tests_properties(${name}_xvfb PROPERTIES TIMEOUT ${ARG_TIMEOUT} RESOURCE_LOCK xvfb LABELS "${ARG_LABELS};slow")
  endif()
  if(ARG_FUZZ OR "fuzz" IN_LIST ARG_LABELS)
    add_dependencies(fuzz_tests ${name})
  endif()
endfunction()

# The CI build (what test.sh and .ci/run build, after scripts/setup.sh has
# made every locale the tests name) fails a test whose locale is missing
# instead of skipping it: ctest counts a skip as a pass
# (testsupport::LocalesRequired, tests/support/TestLocale.cpp).
# Likewise a test that needs root, a second account or /dev/fuse fails
# instead of skipping in the CI build where the tests run as root and
# /dev/fuse is there (testsupport::PrivilegedTestsRequired).
if(CMAKE_BUILD_TYPE STREQUAL "CI")
  set(TW_LOCALES_REQUIRED 1)
  set(TW_PRIVILEGED_TESTS_REQUIRED 1)
else()
  set(TW_LOCALES_REQUIRED 0)
  set(TW_PRIVILEGED_TESTS_REQUIRED 0)
endif()

# Registers one CTest test that runs the test program with the arguments;
# ARG_TIMEOUT comes from the caller.
function(_tw_register_gtest test program args labels)
  add_test(NAME ${test} COMMAND ${program} ${args})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "TW_PYTHON=${TW_PYTHON};TW_FIXTURES_DIR=${PROJECT_SOURCE_DIR}/tests/fixtures;TW_LOCALES_REQUIRED=${TW_LOCALES_REQUIRED};TW_PRIVILEGED_TESTS_REQUIRED=${TW_PRIVILEGED_TESTS_REQUIRED};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp")
  if(labels)
    set_tests_properties(${test} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt of its
# own, unless a folder above it (below the current one) has one too: that
# folder then decides about its children.
function(tw_add_subfolders)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  set(taken "")
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    set(covered FALSE)
    foreach(parent IN LISTS taken)
      string(FIND "${dir}/" "${parent}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(NOT covered)
      add_subdirectory(${dir})
      list(APPEND taken ${dir})
    endif()
  endforeach()
endfunction()

# tw_add_locale_tests(<name> CASES <patterns>... [DRIVERS] [XVFB] [ENVIRONMENT <vars>...])
# Runs cases of the test program <name> once more under a comma-decimal
# locale and under Turkish, whose dotted and dotless i change upper and lower
# case: <name>_de_DE and <name>_tr_TR, labelled `locale`. CASES are GoogleTest
# filter patterns joined with ":" (a pattern starting with "-" begins those
# left out). The program takes the locale of its environment at start
# (tests/support/TestLocale.cpp), as the program's process does once Qt has
# started, numbers included. DRIVERS keeps the character classes classic
# (LC_CTYPE=C.UTF-8), as the program does after its start: the ODBC driver
# manager and the drivers compare their keywords with them, and under tr_TR
# "Driver" is not "DRIVER". XVFB runs the cases under a real X server, one at
# a time. ENVIRONMENT is added to the tests' environment. A locale the system
# lacks skips the run, and fails it in the CI build; scripts/setup.sh makes
# both. The system's messages
# (strerror) stay in English, as the tests compare them.
function(tw_add_locale_tests name)
  cmake_parse_arguments(ARG "DRIVERS;XVFB" "" "CASES;ENVIRONMENT" ${ARGN})
  target_link_libraries(${name} PRIVATE tw_test_locale)
  list(JOIN ARG_CASES ":" cases)
  foreach(locale IN ITEMS de_DE tr_TR)
    set(test ${name}_${locale})
    set(command $<TARGET_FILE:${name}> --gtest_brief=1 --gtest_filter=${cases})
    set(labels locale)
    if(ARG_XVFB)
      set(command xvfb-run -a -s "-nolisten tcp -screen 0 1280x1024x24" ${command})
      list(APPEND labels slow)
    endif()
    add_test(NAME ${test} COMMAND ${command})
    set(ctype ${locale}.UTF-8)
    if(ARG_DRIVERS)
      set(ctype C.UTF-8)
    endif()
    set(locale_env LC_ALL= LANG=${locale}.UTF-8 LC_CTYPE=${ctype} LC_NUMERIC=${locale}.UTF-8
        LC_TIME=${locale}.UTF-8 LC_MONETARY=${locale}.UTF-8 LC_COLLATE=${locale}.UTF-8 LC_MESSAGES=C.UTF-8)
    list(APPEND locale_env TW_TEST_LOCALE=${locale}.UTF-8 TW_LOCALES_REQUIRED=${TW_LOCALES_REQUIRED}
         TW_PRIVILEGED_TESTS_REQUIRED=${TW_PRIVILEGED_TESTS_REQUIRED} TW_PYTHON=${TW_PYTHON}
         TW_FIXTURES_DIR=${PROJECT_SOURCE_DIR}/tests/fixtures
         LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp ${ARG_ENVIRONMENT})
    set_tests_properties(${test} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 LABELS "${labels}"
      ENVIRONMENT "${locale_env}")
    if(ARG_XVFB)
      # xvfb-run -a picks a display number that two runs at once may both take.
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK xvfb)
    endif()
  endforeach()
endfunction()
