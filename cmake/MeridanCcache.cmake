# Compiler cache: a fresh clone built on a machine that built the same sources before reuses its objects.
# Paths are made relative to the source root and the build folder is left out of the hash, so a clone in
# another folder hits the same entries (debug information then names the first clone's folder).
find_program(MERIDAN_CCACHE ccache)
option(MERIDAN_USE_CCACHE "Use ccache as the compiler launcher when it is installed" ON)
if(MERIDAN_CCACHE AND MERIDAN_USE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,time_macros ${MERIDAN_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
