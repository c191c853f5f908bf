# Assembles the archive that Octave's `pkg install` accepts, holding the
# prebuilt plug-ins and their help texts. Run in script mode:
#   cmake -DSTAGE=<dir> -DARCHIVE=<file.tar.gz> -DPACKAGE_SOURCE=<frontends/mex/package/>
#         -DINST_FILES=<file|file|...> -DVERSION=<x.y.z> -DOCTAVE_VERSION=<x.y.z>
#         -DARCH=<text> -P OctavePackage.cmake
# The archive holds one folder, correlograms-<version>/, with DESCRIPTION,
# INDEX, COPYING and inst/.

foreach(required STAGE ARCHIVE PACKAGE_SOURCE INST_FILES VERSION OCTAVE_VERSION ARCH)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "OctavePackage.cmake needs -D${required}=...")
  endif()
endforeach()

set(name correlograms-${VERSION})
set(root ${STAGE}/${name})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${root}/inst)

# pkg copies everything in inst/ into one folder, so each plug-in stays next
# to its help text there.
string(REPLACE "|" ";" inst_files "${INST_FILES}")
foreach(file IN LISTS inst_files)
  file(COPY ${file} DESTINATION ${root}/inst)
endforeach()

# Fixed by SOURCE_DATE_EPOCH when that is set, for reproducible archives.
string(TIMESTAMP CORRELOGRAM_PACKAGE_DATE "%Y-%m-%d" UTC)
set(CORRELOGRAM_VERSION ${VERSION})
set(CORRELOGRAM_OCTAVE_VERSION ${OCTAVE_VERSION})
set(CORRELOGRAM_PACKAGE_ARCH ${ARCH})
configure_file(${PACKAGE_SOURCE}/DESCRIPTION.in ${root}/DESCRIPTION @ONLY)
file(COPY ${PACKAGE_SOURCE}/INDEX ${PACKAGE_SOURCE}/COPYING DESTINATION ${root})

get_filename_component(archive_dir ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${archive_dir})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${ARCHIVE} ${name}
                WORKING_DIRECTORY ${STAGE}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${ARCHIVE}")
endif()
