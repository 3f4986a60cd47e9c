# The include check stops a file that reaches behind the platform layer and lets a clean one by.
#   cmake -DCHECK=<CheckIncludes.cmake> -DWORK=<empty dir> -P CheckIncludesTest.cmake
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/clean/Uses.cpp" "#include \"core/Action.h\"\n#include \"platform/x11/HotKeys.h\"\n#include <QString>\n")
foreach(header "xcb/xcb.h" "vips/vips8" "QtDBus/QDBusConnection" "QDBusMessage" "libavformat/avformat.h")
  string(MAKE_C_IDENTIFIER "${header}" name)
  file(WRITE "${WORK}/${name}/sub/Uses.h" "#pragma once\n  #  include <${header}>\n")
endforeach()

# core may not reach the platform layer at all.
file(WRITE "${WORK}/src/core/Uses.cpp" "#include \"platform/files/FileSystem.h\"\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -DFOLDER=${WORK}/src/core -P "${CHECK}" RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "core including the platform layer passed the check")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -DFOLDER=${WORK}/clean -P "${CHECK}" RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a file with no forbidden include was refused: ${error}")
endif()
foreach(header "xcb/xcb.h" "vips/vips8" "QtDBus/QDBusConnection" "QDBusMessage" "libavformat/avformat.h")
  string(MAKE_C_IDENTIFIER "${header}" name)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DFOLDER=${WORK}/${name} -P "${CHECK}" RESULT_VARIABLE result
                  ERROR_VARIABLE error)
  if(result EQUAL 0)
    message(FATAL_ERROR "<${header}> outside the platform layer passed the check")
  endif()
  string(FIND "${error}" "<${header}>" named)
  if(named EQUAL -1)
    message(FATAL_ERROR "the check did not name <${header}>: ${error}")
  endif()
endforeach()
