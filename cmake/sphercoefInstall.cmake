# The install tree:
#   lib/            libsphercoef (static, or shared with a soname)
#   include/sphercoef/  the kit's C headers, the umbrella sphercoef.h, the C++ headers
#   bin/            the sphercoef command, when the project builds it
#   lib/cmake/sphercoef/  the CMake package (target sphercoef::sphercoef)
#   lib/pkgconfig/  sphercoef.pc
# The headers are also staged under the build tree's include/sphercoef/, so
# that the project's own examples include them as users do.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SPHERCOEF_STAGED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
get_target_property(SPHERCOEF_ALL_PUBLIC_HEADERS sphercoef PUBLIC_HEADER)
foreach(header IN LISTS SPHERCOEF_ALL_PUBLIC_HEADERS)
  get_filename_component(name ${header} NAME)
  configure_file(${header} ${SPHERCOEF_STAGED_INCLUDE_DIR}/sphercoef/${name} COPYONLY)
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

# pkg-config file.  Its paths are relative to where it is installed, so the
# tree may be installed under any prefix (cmake --install --prefix) or moved.
# FFTW is part of the interface (callers make the plans the kit executes), so
# fftw3 is required in any case.  A program that links the static library
# also needs what the library itself links: FFTW's threads library, the C++
# runtime and libm.  They go to Libs for a static build, to Libs.private
# (read by pkg-config --static) for a shared one.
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

set(runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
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
