# Installation: the shared library, its headers (the exported ones and the
# platform layer's), and a CMake package so that a user's project can
#   find_package(VornMesh) and link VornMesh::vornmesh.
include(CMakePackageConfigHelpers)

install(TARGETS vornmesh EXPORT VornMeshTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ ${PROJECT_SOURCE_DIR}/host/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vornmesh
  FILES_MATCHING PATTERN "*.h")
install(EXPORT VornMeshTargets NAMESPACE VornMesh::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VornMesh)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VornMeshConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VornMeshConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VornMesh)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VornMeshConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VornMeshConfig.cmake
              ${PROJECT_BINARY_DIR}/VornMeshConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VornMesh)
