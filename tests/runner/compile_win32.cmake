# Compiles the Win32 files to object files with the MinGW-w64 cross compiler, so they at least
# build. Run as: cmake -DSOURCE_DIR=<repo> -DOUTPUT_DIR=<dir> -P compile_win32.cmake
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
