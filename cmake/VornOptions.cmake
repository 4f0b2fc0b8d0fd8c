# Compiler flags shared by every target of the project.
include(GNUInstallDirs)

function(vorn_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

if(VORN_SANITIZE)
  set(_vorn_san -fsanitize=address,undefined,float-cast-overflow
                -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_vorn_san})
  add_link_options(${_vorn_san})
endif()
if(VORN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VORN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORN_FUZZ needs clang (CXX=clang++-14)")
  endif()
  set(_vorn_fuzz -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                 -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_vorn_fuzz})
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
