# Shared part of the mingw-w64 toolchains: Debian's cross compilers of the POSIX thread model, which have
# std::mutex and std::thread and still link every runtime statically. MERIDAN_MINGW_TRIPLE names the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${MERIDAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MERIDAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MERIDAN_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${MERIDAN_MINGW_TRIPLE}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${MERIDAN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
