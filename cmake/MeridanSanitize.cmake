# Address and undefined-behaviour sanitizers for the whole build (MERIDAN_SANITIZE=ON).
if(MERIDAN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# A fuzzing build instruments every library too, so libFuzzer sees coverage inside the code under test
# and not only in the small target files (MERIDAN_FUZZ=ON, clang).
if(MERIDAN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
