# Sources of the shared library, by subsystem folder. Listed by hand so that a
# stray file never slips into the build.
set(VORN_LIBRARY_SOURCES
  mesh/library_info.cpp
)
list(TRANSFORM VORN_LIBRARY_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
