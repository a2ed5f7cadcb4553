# cmake -DROOT=<source dir> -P CheckNoStdRegex.cmake
#
# Fails when the program (src/) or what the benches share with it (testkit/)
# uses the standard library's regular expressions. Their matcher recurses
# once per character: a long text from a user, a file or a server (a value
# pasted into a box, a line of a script) exhausts the stack and kills the
# program. Such text is read with a scan that keeps no stack per character.
file(GLOB_RECURSE sources ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/testkit/*.h ${ROOT}/testkit/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "#[ \t]*include[ \t]*<regex>|std::(w|s|c|ws|wc)?regex|std::regex_")
  if(lines)
    file(RELATIVE_PATH name ${ROOT} ${source})
    list(APPEND found "  ${name}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "std::regex recurses once per character of the text it reads; "
                      "read text from users, files and servers with a scan instead:\n${found}")
endif()
