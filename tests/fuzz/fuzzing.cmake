# What the fuzz projects share: clang++ only, the tree's root, and how a fuzzer is built.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "libFuzzer needs clang++: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

cmake_path(SET ORV_ROOT NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../..")

# orv_add_fuzzer(NAME SOURCE...): a libFuzzer target under AddressSanitizer and
# UndefinedBehaviorSanitizer that stops at the first finding.
function(orv_add_fuzzer name)
  set(sanitizers -fsanitize=fuzzer,address,undefined)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${ORV_ROOT})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Werror -g ${sanitizers}
                         -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE ${sanitizers})
endfunction()

# orv_add_seed_writer(NAME SOURCE...): a plain program that writes a seed corpus.
function(orv_add_seed_writer name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${ORV_ROOT})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Werror)
endfunction()
