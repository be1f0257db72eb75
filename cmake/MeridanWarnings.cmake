# Warnings for our own targets: meridan_warnings(<target>).
function(meridan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
