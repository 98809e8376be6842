# Cross-building the Windows programs on Linux with mingw-w64: the -posix compilers (std::thread
# and the rest of the C++ threading library over winpthreads) and a static runtime, so that each
# .exe runs with nothing beside it, under Wine as on a Windows machine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUILLSET_WITH_QT=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLSET_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLSET_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLSET_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLSET_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLSET_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs through Wine.
find_program(QUILLSET_WINE NAMES wine wine64)
if(QUILLSET_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLSET_WINE})
endif()
