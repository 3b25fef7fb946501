# Cross-compiling the programs for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64). The POSIX-threads variant of the compiler is used
# when it is there, so that std::thread and friends work; the programs are
# linked statically (QUARN_LINK), one .exe each with no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUARN_MINGW_PREFIX x86_64-w64-mingw32)
find_program(QUARN_MINGW_CXX NAMES ${QUARN_MINGW_PREFIX}-g++-posix ${QUARN_MINGW_PREFIX}-g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${QUARN_MINGW_CXX})
# C only for GoogleTest's own checks in a build with the suite.
find_program(QUARN_MINGW_CC NAMES ${QUARN_MINGW_PREFIX}-gcc-posix ${QUARN_MINGW_PREFIX}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${QUARN_MINGW_CC})
find_program(CMAKE_RC_COMPILER NAMES ${QUARN_MINGW_PREFIX}-windres REQUIRED)
# Every program, the development tools too, is one .exe with no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_FIND_ROOT_PATH /usr/${QUARN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
