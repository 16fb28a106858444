# Warnings and sanitizers as interface targets that every target links.

add_library(fragtally_options INTERFACE)

target_compile_options(fragtally_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused
  -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough)

if(FRAGTALLY_WERROR)
  target_compile_options(fragtally_options INTERFACE -Werror)
endif()

if(FRAGTALLY_SANITIZE)
  target_compile_options(fragtally_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(fragtally_options INTERFACE -fsanitize=address,undefined)
endif()

option(FRAGTALLY_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(FRAGTALLY_FUZZ)
  target_compile_options(fragtally_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
