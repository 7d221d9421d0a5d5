# Every target links ksm_build_flags: warnings as errors, and the sanitizers when asked for.
add_library(ksm_build_flags INTERFACE)
target_compile_options(ksm_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wformat=2
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual -Wundef -Werror)
if(KSM_SANITIZE)
  target_compile_options(ksm_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(ksm_build_flags INTERFACE -fsanitize=address,undefined)
endif()
