# What a user meets, run in Octave: the help texts, the demo, the toolbox
# folder that `cmake --install` writes, and the archive for `pkg install`.
find_program(OCTAVE_CLI_EXECUTABLE octave-cli)
if(TARGET Velloric AND TARGET Ostrand AND OCTAVE_CLI_EXECUTABLE)
  set(octave ${OCTAVE_CLI_EXECUTABLE} --no-gui --norc --quiet)
  set(here ${CMAKE_CURRENT_SOURCE_DIR})

  add_test(NAME octave_help_texts
    COMMAND ${octave} --eval
      "addpath('${here}'); addpath('${CORRELOGRAM_PLUGIN_DIR}'); help_test('${CORRELOGRAM_PLUGIN_DIR}')")

  add_test(NAME octave_demo
    COMMAND ${octave} --eval
      "addpath('${here}'); addpath('${PROJECT_SOURCE_DIR}/frontends/mex/demo'); addpath('${CORRELOGRAM_PLUGIN_DIR}'); demo_test('${CMAKE_CURRENT_BINARY_DIR}/demo_test.png')")

  add_test(NAME octave_installed_toolbox
    COMMAND bash ${here}/install_test.sh ${PROJECT_BINARY_DIR} ${here} ${CORRELOGRAM_TOOLBOX_FOLDER})

  # HOME points at a scratch folder too, so nothing can reach the user's own
  # Octave packages even if a package list were left at its default.
  set(package_home ${CMAKE_CURRENT_BINARY_DIR}/package-test-home)
  file(MAKE_DIRECTORY ${package_home})
  add_test(NAME octave_package_install
    COMMAND ${octave} --eval
      "addpath('${here}'); package_test('${CORRELOGRAM_OCTAVE_PACKAGE}')")
  set_tests_properties(octave_package_install PROPERTIES ENVIRONMENT "HOME=${package_home}")

  # One BLAS thread each: the machine is shared.
  set_tests_properties(octave_help_texts octave_demo octave_installed_toolbox octave_package_install
    PROPERTIES TIMEOUT 300)
  set_property(TEST octave_help_texts octave_demo octave_installed_toolbox octave_package_install
    APPEND PROPERTY ENVIRONMENT "OPENBLAS_NUM_THREADS=1;OMP_NUM_THREADS=1")
endif()
