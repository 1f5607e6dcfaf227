# Configures the project into WORK as two builds that leave parts out, and
# reads what configuring says: every line names what is left out and why,
# and nothing reports a package or a module "not found".
#   sanitizer    a sanitizer build: no MPI, no Python module, by design
#   without_mpi  a machine without MPI: no compiler wrapper on any path, no
#                MPI module for pkg-config (only FFTW's)
#   cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DPKG_CONFIG=... -P configure_messages.cmake

# configure(NAME EXPECTED lines... ARGUMENTS args... [ENVIRONMENT var=value...]):
# configures into WORK/NAME with ARGUMENTS in ENVIRONMENT and checks that the
# output holds each EXPECTED line (a regular expression) and no "not found".
function(configure name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXPECTED;ARGUMENTS;ENVIRONMENT")
  set(build ${WORK}/${name})
  file(REMOVE_RECURSE ${build})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${arg_ENVIRONMENT} ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      ${arg_ARGUMENTS}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: configuring failed:\n${output}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${output}")
  foreach(line IN LISTS lines)
    string(TOLOWER "${line}" lower)
    if(lower MATCHES "not found|could not find")
      message(FATAL_ERROR "${name}: configuring says \"${line}\":\n${output}")
    endif()
  endforeach()
  foreach(expected IN LISTS arg_EXPECTED)
    if(NOT output MATCHES "${expected}")
      message(FATAL_ERROR "${name}: configuring does not say \"${expected}\":\n${output}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${build})
endfunction()

configure(sanitizer
  EXPECTED
    "-- sphercoef: the distributed transforms over MPI are not built: a sanitizer build leaves MPI out"
    "-- sphercoef: the figure script is not tested: it needs the Python module, which a sanitizer build does not make"
  ARGUMENTS -DSPHERCOEF_SANITIZE=ON)

# pkg-config sees FFTW's module alone; no program is looked for on the PATH
# or in the system's folders (the tools the build needs are named).
set(modules ${WORK}/pkgconfig)
file(REMOVE_RECURSE ${modules})
execute_process(COMMAND ${PKG_CONFIG} --variable=pcfiledir fftw3
  OUTPUT_VARIABLE fftw_modules OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${fftw_modules}/fftw3.pc DESTINATION ${modules})
configure(without_mpi
  EXPECTED
    "-- sphercoef: the distributed transforms over MPI are not built: no MPI compiler wrapper \\(mpicxx\\) was found"
  ARGUMENTS -DSPHERCOEF_BUILD_TESTS=OFF -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG}
    -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
  ENVIRONMENT PKG_CONFIG_LIBDIR=${modules} PKG_CONFIG_PATH=)
file(REMOVE_RECURSE ${modules})
