# The install tree:
#   lib/            libsphercoef (static, or shared with a soname), and
#                   libsphercoef_mpi where the distributed transforms are built
#   include/sphercoef/  the kit's C headers, the umbrella sphercoef.h, the C++
#                   headers, the MPI ones
#   bin/            the sphercoef command, when the project builds it
#   lib/cmake/sphercoef/  the CMake package (target sphercoef::sphercoef)
#   lib/pkgconfig/  sphercoef.pc, and sphercoef_mpi.pc
# The headers of the C++ interface, the C handles and MPI are in the source
# tree's include/sphercoef/; the kit's, beside their units in src/, are
# staged under the build tree's include/sphercoef/, so that every layer
# includes them all as users do (<sphercoef/...>).
# SPHERCOEF_ALL_PUBLIC_HEADERS: every public header of the build, the
# distributed transforms' (C++ and C) among them where they are built.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SPHERCOEF_STAGED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
get_target_property(SPHERCOEF_ALL_PUBLIC_HEADERS sphercoef PUBLIC_HEADER)
if(TARGET sphercoef_mpi)
  get_target_property(mpi_headers sphercoef_mpi PUBLIC_HEADER)
  list(APPEND SPHERCOEF_ALL_PUBLIC_HEADERS ${mpi_headers} ${PROJECT_SOURCE_DIR}/include/sphercoef/sphercoef_mpi_plan.h)
endif()
foreach(header IN LISTS SPHERCOEF_ALL_PUBLIC_HEADERS)
  if(NOT header MATCHES "^${PROJECT_SOURCE_DIR}/include/")
    get_filename_component(name ${header} NAME)
    configure_file(${header} ${SPHERCOEF_STAGED_INCLUDE_DIR}/sphercoef/${name} COPYONLY)
  endif()
endforeach()
target_include_directories(sphercoef PUBLIC
  $<BUILD_INTERFACE:${SPHERCOEF_STAGED_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS sphercoef EXPORT sphercoefTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sphercoef)
if(TARGET sphercoef_command)
  install(TARGETS sphercoef_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package.
set(SPHERCOEF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/sphercoef)
install(EXPORT sphercoefTargets NAMESPACE sphercoef:: DESTINATION ${SPHERCOEF_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/sphercoefConfig.cmake.in
  ${PROJECT_BINARY_DIR}/sphercoefConfig.cmake INSTALL_DESTINATION ${SPHERCOEF_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sphercoefConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/sphercoefConfig.cmake
  ${PROJECT_BINARY_DIR}/sphercoefConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/sphercoefDependencies.cmake
  DESTINATION ${SPHERCOEF_CMAKE_DIR})

# A program that links the static library also needs what the library itself
# links: FFTW's threads library, the C++ runtime and libm.  The C++ runtime:
# what the C++ compiler links beyond the C compiler.
set(runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
# The installed static target carries the C++ runtime in its link interface,
# for the consumers that link with a C or Fortran compiler alone (a C-only
# CMake project); in the build tree CMake links with the C++ compiler.
if(NOT BUILD_SHARED_LIBS)
  target_link_libraries(sphercoef PRIVATE $<INSTALL_INTERFACE:${runtime}>)
endif()

# pkg-config files.  Their paths are relative to where they are installed,
# so the tree may be installed under any prefix (cmake --install --prefix) or
# moved.  FFTW is part of the interface (callers make the plans the kit
# executes), so fftw3 is required in any case.  The libraries that the
# static library links go to Libs for a static build, to Libs.private (read
# by pkg-config --static) for a shared one.
set(SPHERCOEF_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(SPHERCOEF_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(SPHERCOEF_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(SPHERCOEF_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH up /root/${SPHERCOEF_PC_DIR} /root)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(SPHERCOEF_PC_PREFIX "\${pcfiledir}/${up}")
  set(SPHERCOEF_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(SPHERCOEF_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()

set(SPHERCOEF_PC_DEPENDENCY_LIBS -lfftw3_threads ${CMAKE_THREAD_LIBS_INIT})
foreach(lib IN LISTS runtime ITEMS m)
  if(lib MATCHES "^(-|/)")
    list(APPEND SPHERCOEF_PC_DEPENDENCY_LIBS ${lib})
  else()
    list(APPEND SPHERCOEF_PC_DEPENDENCY_LIBS -l${lib})
  endif()
endforeach()
list(REMOVE_DUPLICATES SPHERCOEF_PC_DEPENDENCY_LIBS)
list(JOIN SPHERCOEF_PC_DEPENDENCY_LIBS " " SPHERCOEF_PC_DEPENDENCY_LIBS)
if(BUILD_SHARED_LIBS)
  set(SPHERCOEF_PC_LIBS "")
  set(SPHERCOEF_PC_LIBS_PRIVATE "${SPHERCOEF_PC_DEPENDENCY_LIBS}")
else()
  set(SPHERCOEF_PC_LIBS "${SPHERCOEF_PC_DEPENDENCY_LIBS}")
  set(SPHERCOEF_PC_LIBS_PRIVATE "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/sphercoef.pc.in ${PROJECT_BINARY_DIR}/sphercoef.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sphercoef.pc DESTINATION ${SPHERCOEF_PC_DIR})

# sphercoef_mpi.pc: the distributed transforms over sphercoef and MPI's C
# library, with the flags CMake found for MPI's C compiler (MPI is part of
# the interface: callers pass their communicators).  Libsphercoef_mpi needs
# no MPI C++ library, so mpicc, or any C compiler with these flags, links it.
if(TARGET sphercoef_mpi)
  set(mpi_cflags ${MPI_C_COMPILE_OPTIONS})
  foreach(definition IN LISTS MPI_C_COMPILE_DEFINITIONS)
    list(APPEND mpi_cflags -D${definition})
  endforeach()
  foreach(dir IN LISTS MPI_C_INCLUDE_DIRS)
    list(APPEND mpi_cflags -I${dir})
  endforeach()
  list(JOIN mpi_cflags " " SPHERCOEF_MPI_PC_CFLAGS)
  list(JOIN MPI_C_LINK_FLAGS " " mpi_link_flags)
  list(JOIN MPI_C_LIBRARIES " " mpi_libraries)
  string(STRIP "${mpi_link_flags} ${mpi_libraries}" SPHERCOEF_MPI_PC_LIBS)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/sphercoef_mpi.pc.in ${PROJECT_BINARY_DIR}/sphercoef_mpi.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/sphercoef_mpi.pc DESTINATION ${SPHERCOEF_PC_DIR})
endif()
