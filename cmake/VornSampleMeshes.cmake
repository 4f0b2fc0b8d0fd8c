# Real scanned meshes for tests and benchmarks: the OFF files of Debian's
# libcgal-demo package (scripts/setup.sh installs it), unpacked from its data
# archive into the build tree when the project is configured.
#
#   vorn_sample_meshes(<target> <file>...)
#
# unpacks each data/meshes/<file> of the archive into VORN_SAMPLE_MESH_DIR
# (once per build tree) and gives <target> the compile definition
# VORN_SAMPLE_MESH_DIR="<dir>", which tests/support/off_mesh.h reads. When the
# archive or a file is missing it says so and defines nothing: the target then
# builds and runs without sample meshes.
set(VORN_SAMPLE_MESH_ARCHIVE "/usr/share/doc/libcgal-dev/data.tar.gz"
    CACHE FILEPATH "Archive holding data/meshes/*.off (Debian's libcgal-demo)")
set(VORN_SAMPLE_MESH_DIR "${PROJECT_BINARY_DIR}/sample_meshes")

function(vorn_sample_meshes target)
  set(missing "")
  foreach(name IN LISTS ARGN)
    if(NOT EXISTS "${VORN_SAMPLE_MESH_DIR}/${name}")
      list(APPEND missing "${name}")
    endif()
  endforeach()
  if(missing)
    if(NOT EXISTS "${VORN_SAMPLE_MESH_ARCHIVE}")
      message(STATUS "Sample meshes: no ${VORN_SAMPLE_MESH_ARCHIVE}; ${target} runs without them")
      return()
    endif()
    set(patterns "")
    foreach(name IN LISTS missing)
      list(APPEND patterns "data/meshes/${name}")
    endforeach()
    set(scratch "${PROJECT_BINARY_DIR}/sample_meshes.unpack")
    file(REMOVE_RECURSE "${scratch}")
    file(ARCHIVE_EXTRACT INPUT "${VORN_SAMPLE_MESH_ARCHIVE}" DESTINATION "${scratch}" PATTERNS ${patterns})
    file(MAKE_DIRECTORY "${VORN_SAMPLE_MESH_DIR}")
    foreach(name IN LISTS missing)
      if(NOT EXISTS "${scratch}/data/meshes/${name}")
        message(STATUS "Sample meshes: ${name} is not in ${VORN_SAMPLE_MESH_ARCHIVE}; ${target} runs without them")
        file(REMOVE_RECURSE "${scratch}")
        return()
      endif()
      file(RENAME "${scratch}/data/meshes/${name}" "${VORN_SAMPLE_MESH_DIR}/${name}")
    endforeach()
    file(REMOVE_RECURSE "${scratch}")
  endif()
  target_compile_definitions(${target} PRIVATE VORN_SAMPLE_MESH_DIR="${VORN_SAMPLE_MESH_DIR}")
endfunction()
