# The libraries libsphercoef builds on: FFTW 3 through its pkg-config module
# (target PkgConfig::FFTW3), FFTW's threads library, which that module does
# not list (target sphercoef::fftw3_threads; the C++ interface makes FFTW's
# planner thread-safe with it), and the system's thread library
# (Threads::Threads).  Included by the project's build and by the installed
# CMake package.  Sets SPHERCOEF_DEPENDENCIES_FOUND and, when something is
# missing, SPHERCOEF_DEPENDENCIES_MESSAGE.
set(SPHERCOEF_DEPENDENCIES_FOUND FALSE)

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  set(SPHERCOEF_DEPENDENCIES_MESSAGE
    "sphercoef: pkg-config is needed to find FFTW 3 (Debian package pkg-config)")
  return()
endif()
pkg_check_modules(FFTW3 QUIET IMPORTED_TARGET fftw3)
if(NOT FFTW3_FOUND)
  set(SPHERCOEF_DEPENDENCIES_MESSAGE
    "sphercoef: FFTW 3 (pkg-config module fftw3) was not found (Debian package libfftw3-dev)")
  return()
endif()
find_library(SPHERCOEF_FFTW3_THREADS_LIBRARY fftw3_threads HINTS ${FFTW3_LIBDIR} ${FFTW3_LIBRARY_DIRS})
if(NOT SPHERCOEF_FFTW3_THREADS_LIBRARY)
  set(SPHERCOEF_DEPENDENCIES_MESSAGE
    "sphercoef: FFTW's threads library libfftw3_threads was not found (Debian package libfftw3-dev)")
  return()
endif()
find_package(Threads QUIET)
if(NOT Threads_FOUND)
  set(SPHERCOEF_DEPENDENCIES_MESSAGE "sphercoef: no thread library was found")
  return()
endif()

if(NOT TARGET sphercoef::fftw3_threads)
  add_library(sphercoef::fftw3_threads UNKNOWN IMPORTED)
  set_target_properties(sphercoef::fftw3_threads PROPERTIES
    IMPORTED_LOCATION "${SPHERCOEF_FFTW3_THREADS_LIBRARY}"
    INTERFACE_LINK_LIBRARIES "PkgConfig::FFTW3;Threads::Threads")
endif()
set(SPHERCOEF_DEPENDENCIES_FOUND TRUE)
