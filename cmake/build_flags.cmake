# Every target links ksm_build_flags: warnings as errors, the sanitizers when asked for, and on
# MinGW the static runtime.
add_library(ksm_build_flags INTERFACE)
target_compile_options(ksm_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wformat=2
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual -Wundef -Werror)
if(KSM_SANITIZE)
  target_compile_options(ksm_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(ksm_build_flags INTERFACE -fsanitize=address,undefined)
  # Unoptimised, the sanitized encoder makes the tests that convert whole sounds take minutes;
  # -O1 keeps every check and the stack traces, and runs them about four times as fast.
  target_compile_options(ksm_build_flags INTERFACE $<$<CONFIG:Debug>:-O1>)
endif()
if(MINGW)
  # libstdc++, libgcc and winpthreads are linked into each binary, so ksm.exe and mss32.dll need
  # nothing beyond the DLLs every Windows system has, and the two files are the whole program.
  target_link_options(ksm_build_flags INTERFACE -static -static-libgcc -static-libstdc++)
endif()
