# Address and undefined-behaviour sanitizers for the whole build (MERIDAN_SANITIZE=ON).
if(MERIDAN_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(-fsanitize=address,undefined)
endif()
