# Every target sees the headers of its own folder and of the targets it
# links, and nothing else: correlogram_layer(<target> <folder>) gives <target>
# an include root of its own that holds only <folder> (a link into the
# source tree), and makes that root public. An include that runs against the
# layers, an engine reaching into runner/ say, then fails to build because
# the header cannot be found from the target that wrote it.
function(correlogram_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
