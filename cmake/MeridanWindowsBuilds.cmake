# The Windows DLLs of the terminal libraries, cross-built from these sources with mingw-w64 as part of the
# normal build: one build folder per architecture below ${CMAKE_BINARY_DIR}/windows/, configured from the
# toolchain files in cmake/toolchains/. Each is a build of this same project in its Windows form (only the
# libraries and the programs that test them under Wine), rebuilt whenever the normal build runs; ccache
# serves it as it serves the normal build.
include(ExternalProject)

set(MERIDAN_WINDOWS_ARCHITECTURES i686 x86_64)
foreach(arch IN LISTS MERIDAN_WINDOWS_ARCHITECTURES)
  set(MERIDAN_WINDOWS_${arch}_DIR ${CMAKE_BINARY_DIR}/windows/${arch})
  ExternalProject_Add(windows_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${MERIDAN_WINDOWS_${arch}_DIR}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DMERIDAN_TESTS=OFF
      -DMERIDAN_BENCH=OFF
      -DMERIDAN_USE_CCACHE=${MERIDAN_USE_CCACHE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endforeach()
add_custom_target(windows_dlls DEPENDS windows_i686 windows_x86_64)
