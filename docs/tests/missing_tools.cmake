# Configures the project into BUILD as a machine without Doxygen would (and
# without the Python module), then builds the target `docs`: configuring
# must succeed, the build must fail and say what to install.
#   cmake -DSOURCE=... -DBUILD=... -DGENERATOR=... -DC_COMPILER=...
#         -DCXX_COMPILER=... -P missing_tools.cmake
file(REMOVE_RECURSE ${BUILD})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON
    -DSPHERCOEF_BUILD_TESTS=OFF -DSPHERCOEF_BUILD_PYTHON=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring without Doxygen failed:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target docs
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "the docs target succeeded without Doxygen:\n${output}")
endif()
foreach(expected
    "the docs cannot be built without doxygen; the Python module"
    "install doxygen \\(and python3-sphinx\\), then configure again")
  if(NOT output MATCHES "${expected}")
    message(FATAL_ERROR "the docs target's failure does not say \"${expected}\":\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${BUILD})
