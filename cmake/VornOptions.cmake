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
  # ThreadSanitizer sees a hand-off between threads only where the code that
  # makes it is instrumented or annotated: OpenMP therefore runs on LLVM's
  # runtime, whose ThreadSanitizer tool reports fork, join and barriers, and
  # oneTBB must be a build made with
  # ThreadSanitizer (scripts/tsan_onetbb.sh; scripts/setup.sh --tsan finds it).
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VORN_TSAN needs clang with LLVM's OpenMP runtime (CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  find_package(OpenMP REQUIRED COMPONENTS CXX)
  if(NOT OpenMP_omp_LIBRARY)
    message(FATAL_ERROR "VORN_TSAN needs LLVM's OpenMP runtime (libomp-14-dev), found: ${OpenMP_CXX_LIB_NAMES}")
  endif()
  # The runtime looks for its tool by bare name, which a binary whose run path
  # does not hold the runtime's folder never finds; every binary of the build
  # therefore carries the tool itself, and the runtime takes it from there.
  get_filename_component(_vorn_omp_dir "${OpenMP_omp_LIBRARY}" DIRECTORY)
  find_library(VORN_OPENMP_TSAN_TOOL archer HINTS "${_vorn_omp_dir}" NO_DEFAULT_PATH REQUIRED)
  add_link_options("LINKER:--push-state,--no-as-needed" "${VORN_OPENMP_TSAN_TOOL}" "LINKER:--pop-state"
                   "LINKER:-rpath,${_vorn_omp_dir}")
  find_package(TBB REQUIRED)
  get_target_property(_vorn_tbb TBB::tbb LOCATION)
  file(STRINGS "${_vorn_tbb}" _vorn_tbb_tsan REGEX "__tsan_func_entry" LIMIT_COUNT 1)
  if(NOT _vorn_tbb_tsan)
    message(FATAL_ERROR "VORN_TSAN needs a oneTBB built with ThreadSanitizer, not ${_vorn_tbb}: "
                        "scripts/setup.sh --tsan builds one and passes its TBB_DIR")
  endif()
  # Every test runs with the reviewed suppressions (each lies wholly inside a
  # runtime library; the file says why). Options the caller sets come after
  # these and win.
  set(VORN_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
      "TSAN_OPTIONS=string_prepend:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan/suppressions.txt second_deadlock_stack=1:")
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
