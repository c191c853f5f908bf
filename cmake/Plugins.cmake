# The plug-ins for the real hosts, from the same gateway sources the stand-in
# tests build: Octave MEX files (Velloric.mex, Ostrand.mex) in
# ${CORRELOGRAM_PLUGIN_DIR}, and, where CMake finds MATLAB, Velloric.mexa64 and
# Ostrand.mexa64 through matlab_add_mex.

set(CORRELOGRAM_PLUGIN_DIR ${PROJECT_BINARY_DIR}/plugins)

# Entry file, gateway file and engine library of each plug-in.
set(CORRELOGRAM_PLUGINS Velloric Ostrand VelloricPairs OstrandPairs)
set(Velloric_SOURCES scaled/VelloricEntry.cpp scaled/VelloricGateway.cpp)
set(Velloric_ENGINE correlogram_scaled)
set(Ostrand_SOURCES classic/OstrandEntry.cpp classic/OstrandGateway.cpp)
set(Ostrand_ENGINE correlogram_classic)
set(VelloricPairs_SOURCES scaled/VelloricPairsEntry.cpp scaled/VelloricPairsGateway.cpp
    ${CORRELOGRAM_PAIRS_HOST_LAYER_SOURCES})
set(VelloricPairs_ENGINE correlogram_pairs)
set(OstrandPairs_SOURCES classic/OstrandPairsEntry.cpp classic/OstrandPairsGateway.cpp
    ${CORRELOGRAM_PAIRS_HOST_LAYER_SOURCES})
set(OstrandPairs_ENGINE correlogram_pairs)

# ---- Octave -----------------------------------------------------------------
find_program(MKOCTFILE_EXECUTABLE mkoctfile)
if(MKOCTFILE_EXECUTABLE)
  # Compile and link flags as Octave's own MEX build uses them.
  function(correlogram_mkoctfile_flags variable out)
    execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p ${variable}
                    OUTPUT_VARIABLE value ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(value UNIX_COMMAND "${value}")
    set(${out} ${value} PARENT_SCOPE)
  endfunction()
  correlogram_mkoctfile_flags(INCFLAGS octave_include_flags)
  correlogram_mkoctfile_flags(LDFLAGS octave_ldflags)
  correlogram_mkoctfile_flags(OCT_LINK_DEPS octave_link_deps)
  correlogram_mkoctfile_flags(OCT_LINK_OPTS octave_link_options)

  set(octave_include_dirs)
  foreach(flag IN LISTS octave_include_flags)
    if(flag MATCHES "^-I(.+)")
      list(APPEND octave_include_dirs ${CMAKE_MATCH_1})
    endif()
  endforeach()
  # CMake adds -shared to a MODULE itself.
  list(REMOVE_ITEM octave_ldflags -shared)

  # The host layer compiled against Octave's mex.h (as system headers, so
  # their warnings are not ours).
  add_library(correlogram_host_octave STATIC ${CORRELOGRAM_HOST_LAYER_SOURCES})
  target_include_directories(correlogram_host_octave SYSTEM PUBLIC ${octave_include_dirs})
  target_include_directories(correlogram_host_octave PUBLIC ${PROJECT_SOURCE_DIR}/common)
  target_link_libraries(correlogram_host_octave PUBLIC correlogram_common)

  foreach(plugin IN LISTS CORRELOGRAM_PLUGINS)
    add_library(${plugin} MODULE ${${plugin}_SOURCES})
    # Ctrl-C reaches a long call through Octave's own signal check
    # (common/HostInterrupts.h).
    target_compile_definitions(${plugin} PRIVATE CORRELOGRAM_HOST_OCTAVE)
    target_link_libraries(${plugin} PRIVATE ${${plugin}_ENGINE} correlogram_host_octave
                          ${octave_link_deps})
    target_link_options(${plugin} PRIVATE ${octave_ldflags} ${octave_link_options}
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/MexExports.map)
    set_target_properties(${plugin} PROPERTIES
      PREFIX "" SUFFIX ".mex"
      LIBRARY_OUTPUT_DIRECTORY ${CORRELOGRAM_PLUGIN_DIR}
      LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/MexExports.map)
  endforeach()
else()
  message(STATUS "mkoctfile not found: the Octave plug-ins and their tests are skipped")
endif()

# ---- MATLAB (not available on the build machines; kept thin) ----------------
find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
if(Matlab_FOUND)
  foreach(plugin IN LISTS CORRELOGRAM_PLUGINS)
    matlab_add_mex(NAME ${plugin}_matlab OUTPUT_NAME ${plugin}
                   SRC ${${plugin}_SOURCES} ${CORRELOGRAM_HOST_LAYER_SOURCES}
                   LINK_TO ${${plugin}_ENGINE})
    target_include_directories(${plugin}_matlab PRIVATE ${PROJECT_SOURCE_DIR}/common)
    set_target_properties(${plugin}_matlab PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins-matlab)
  endforeach()
endif()
