# What a user receives: one toolbox folder with the plug-ins and their help
# texts side by side, and an archive for Octave's `pkg install`.
#
#   cmake --install <build> --prefix <dir>  -> <dir>/correlograms/ (addpath it)
#   cmake --build <build> --target octave_package
#                                           -> <build>/package/correlograms-<version>.tar.gz
#                                              (also built by default)
#
# The help texts are copied beside the plug-ins in the build tree as well, so
# `help Velloric` works with the build folder on the path. A help text must sit
# in the plug-in's own folder: elsewhere on the path it would shadow the
# plug-in or be missed.

set(CORRELOGRAM_VERSION 0.1.0)
set(CORRELOGRAM_TOOLBOX_FOLDER correlograms CACHE STRING
    "Folder under the install prefix that receives the plug-ins and help texts")

set(Velloric_HELP ${PROJECT_SOURCE_DIR}/scaled/Velloric.m)
set(Ostrand_HELP ${PROJECT_SOURCE_DIR}/classic/Ostrand.m)
set(VelloricPairs_HELP ${PROJECT_SOURCE_DIR}/scaled/VelloricPairs.m)
set(OstrandPairs_HELP ${PROJECT_SOURCE_DIR}/classic/OstrandPairs.m)

set(correlogram_octave_plugins)
set(correlogram_build_help_texts)
foreach(plugin Velloric Ostrand VelloricPairs OstrandPairs)
  install(FILES ${${plugin}_HELP} DESTINATION ${CORRELOGRAM_TOOLBOX_FOLDER})
  if(TARGET ${plugin})
    list(APPEND correlogram_octave_plugins ${plugin})
    set(copy ${CORRELOGRAM_PLUGIN_DIR}/${plugin}.m)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${${plugin}_HELP} ${copy}
      DEPENDS ${${plugin}_HELP}
      COMMENT "Help text beside the ${plugin} plug-in")
    list(APPEND correlogram_build_help_texts ${copy})
  endif()
  # Each host takes its own kind from the shared folder: Octave the .mex,
  # MATLAB the .mexa64 (built only where CMake finds MATLAB).
  if(TARGET ${plugin}_matlab)
    install(TARGETS ${plugin}_matlab LIBRARY DESTINATION ${CORRELOGRAM_TOOLBOX_FOLDER})
  endif()
endforeach()

if(correlogram_octave_plugins)
  install(TARGETS ${correlogram_octave_plugins} LIBRARY DESTINATION ${CORRELOGRAM_TOOLBOX_FOLDER})
  add_custom_target(correlogram_help_texts ALL DEPENDS ${correlogram_build_help_texts})

  # The package archive.
  execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p OCTAVE_VERSION
                  OUTPUT_VARIABLE correlogram_octave_version ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CORRELOGRAM_OCTAVE_PACKAGE
      ${PROJECT_BINARY_DIR}/package/correlograms-${CORRELOGRAM_VERSION}.tar.gz)
  set(inst_files)
  set(package_depends)
  foreach(plugin IN LISTS correlogram_octave_plugins)
    list(APPEND inst_files $<TARGET_FILE:${plugin}> ${${plugin}_HELP})
    list(APPEND package_depends ${plugin} ${${plugin}_HELP})
  endforeach()
  string(REPLACE ";" "|" inst_files "${inst_files}")
  set(packaging ${PROJECT_SOURCE_DIR}/packaging)
  add_custom_command(OUTPUT ${CORRELOGRAM_OCTAVE_PACKAGE}
    COMMAND ${CMAKE_COMMAND}
      -DSTAGE=${PROJECT_BINARY_DIR}/package/stage
      -DARCHIVE=${CORRELOGRAM_OCTAVE_PACKAGE}
      -DPACKAGE_SOURCE=${packaging}
      "-DINST_FILES=${inst_files}"
      -DVERSION=${CORRELOGRAM_VERSION}
      -DOCTAVE_VERSION=${correlogram_octave_version}
      "-DARCH=${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}"
      -P ${PROJECT_SOURCE_DIR}/cmake/OctavePackage.cmake
    DEPENDS ${package_depends} ${PROJECT_SOURCE_DIR}/cmake/OctavePackage.cmake
            ${packaging}/DESCRIPTION.in ${packaging}/INDEX ${packaging}/COPYING
    COMMENT "Octave package ${CORRELOGRAM_OCTAVE_PACKAGE}"
    VERBATIM)
  add_custom_target(octave_package ALL DEPENDS ${CORRELOGRAM_OCTAVE_PACKAGE})
endif()
