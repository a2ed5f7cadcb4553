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

# tw_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS ...])
# One test program, registered with CTest as one test: the whole binary runs
# in one process, so fixtures built once per program are shared by its cases.
function(tw_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${TW_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tw_testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TW_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TW_PYTHON="${TW_PYTHON}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "TW_PYTHON=${TW_PYTHON};TW_FIXTURES_DIR=${PROJECT_SOURCE_DIR}/tests/fixtures;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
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
