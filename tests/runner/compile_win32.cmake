# Compiles the Win32 files to object files with the MinGW-w64 cross compiler, so they at least
# build, and the resource scripts with its windres; the runner's resources are then read back to
# check the icon, the manifest and the version. Run as:
#   cmake -DSOURCE_DIR=<repo> -DOUTPUT_DIR=<dir> -P compile_win32.cmake
find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  message(FATAL_ERROR "x86_64-w64-mingw32-g++ not found; scripts/setup installs g++-mingw-w64-x86-64-posix")
endif()
file(GLOB sources "${SOURCE_DIR}/src/core/platform/*_win.cpp" "${SOURCE_DIR}/src/runner/*_win.cpp")
if(NOT sources)
  message(FATAL_ERROR "no *_win.cpp files found under ${SOURCE_DIR}/src")
endif()
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME_WE)
  execute_process(
    COMMAND "${MINGW_CXX}" -std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00
            "-I${SOURCE_DIR}/src" -c "${source}" -o "${OUTPUT_DIR}/${name}.obj"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source} does not compile for Windows")
  endif()
  message(STATUS "compiled ${source}")
endforeach()

find_program(MINGW_WINDRES NAMES x86_64-w64-mingw32-windres)
if(NOT MINGW_WINDRES)
  message(FATAL_ERROR "x86_64-w64-mingw32-windres not found; it comes with g++-mingw-w64-x86-64-posix, which scripts/setup installs")
endif()
file(GLOB scripts "${SOURCE_DIR}/src/runner/*.rc")
if(NOT scripts)
  message(FATAL_ERROR "no resource script found under ${SOURCE_DIR}/src/runner")
endif()
foreach(script IN LISTS scripts)
  get_filename_component(name "${script}" NAME_WE)
  # The scripts name their files relative to src/, as the build's include path has it.
  execute_process(
    COMMAND "${MINGW_WINDRES}" "-I${SOURCE_DIR}/src" -O coff -i "${script}" -o "${OUTPUT_DIR}/${name}_rc.obj"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${script} does not compile for Windows")
  endif()
  message(STATUS "compiled ${script}")
endforeach()

execute_process(
  COMMAND "${MINGW_WINDRES}" -J coff -O rc -i "${OUTPUT_DIR}/tovrin_rc.obj" -o "${OUTPUT_DIR}/tovrin_readback.rc"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the runner's resources cannot be read back")
endif()
file(READ "${OUTPUT_DIR}/tovrin_readback.rc" readback)
foreach(expected
    "101 14 /* RT_GROUP_ICON */"
    "1 24 /* RT_MANIFEST */"
    "level=\"\"asInvoker\"\""
    "PerMonitorV2"
    "FILEVERSION 1, 2, 3, 24"
    "BLOCK \"040904E4\""
    "VALUE \"FileVersion\", \"1.2.3+24\""
    "VALUE \"ProductVersion\", \"1.2.3+24\""
    "VALUE \"OriginalFilename\", \"tovrin.exe\"")
  string(FIND "${readback}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the runner's resources lack: ${expected}")
  endif()
endforeach()
message(STATUS "the runner's resources hold the icon, the manifest and the version")
