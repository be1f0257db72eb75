# Windows build of the terminal libraries (a mingw-w64 toolchain from cmake/toolchains/).

# meridan_windows_dll(<target> <def file>): the DLL exports exactly the names of the module definition file,
# undecorated, and imports only system DLLs (libgcc, libstdc++ and winpthread linked in). The definition file
# is written in the 32-bit form, stdcall functions with their "@n"; the 64-bit build drops the "@n". The
# import library is made from the same file and keeps the "@n", so a 32-bit caller that declares another
# argument size fails to link instead of corrupting its stack.
function(meridan_windows_dll target def)
  file(READ ${def} text)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  endif()
  set(arch_def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(CONFIGURE OUTPUT ${arch_def} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})

  target_sources(${target} PRIVATE ${arch_def})
  # --disable-stdcall-fixup: a definition whose size differs from the code is a link error, not a guess.
  target_link_options(${target} PRIVATE -static -Wl,--kill-at -Wl,--disable-stdcall-fixup)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "" LINK_DEPENDS ${arch_def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --kill-at -d ${arch_def} -D $<TARGET_FILE_NAME:${target}>
            -l $<TARGET_LINKER_FILE:${target}>
    COMMENT "Import library of ${target} with the stdcall sizes"
    VERBATIM)
endfunction()
