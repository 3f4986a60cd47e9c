# The format check names the files clang-format would change, in the project's style wherever
# they lie, and passes files that are formatted.
#   cmake -DSCRIPT=<scripts/check-format> -DWORK=<empty dir> -P CheckFormatTest.cmake
file(REMOVE_RECURSE "${WORK}")
# A style of its own beside the files must not take the project's place.
file(WRITE "${WORK}/.clang-format" "BasedOnStyle: LLVM\n")
file(WRITE "${WORK}/Formatted.cpp" "int twice(int x)\n{\n    return 2 * x;\n}\n")
file(WRITE "${WORK}/Other.h" "#pragma once\n\nnamespace kestrove {\n\nint twice(int x);\n\n} // namespace kestrove\n")
file(WRITE "${WORK}/Llvm.cpp" "int twice(int x) { return 2 * x; }\n")
file(WRITE "${WORK}/Spaces.cpp" "int  twice( int x )\n{\n    return 2*x;\n}\n")

execute_process(COMMAND bash "${SCRIPT}" Formatted.cpp Other.h WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "formatted files were refused (${result}): ${out}${error}")
endif()

execute_process(COMMAND bash "${SCRIPT}" Formatted.cpp Spaces.cpp Other.h Llvm.cpp WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE error)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "files clang-format would change passed (${result}): ${out}${error}")
endif()
if(NOT out STREQUAL "Llvm.cpp\nSpaces.cpp\n")
  message(FATAL_ERROR "the check named other files than the two it would change: ${out}")
endif()
# Nothing was changed.
file(READ "${WORK}/Spaces.cpp" spaces)
if(NOT spaces STREQUAL "int  twice( int x )\n{\n    return 2*x;\n}\n")
  message(FATAL_ERROR "the check changed a file: ${spaces}")
endif()
