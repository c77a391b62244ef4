# Runs cmake/check_layers.cmake on small trees written here, each with the
# outcome it must have: passed, or failed with a message naming the file, the
# line and both layers.
#
#   cmake -DCHECK_SCRIPT=.../check_layers.cmake -DWORK_DIR=DIR -P layer_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(layers "core,input,output,select,translate,driver")
set(failures 0)

# check_tree(NAME EXPECTED FILE CONTENT [FILE CONTENT ...]): EXPECTED is "ok"
# or a regular expression the failing check's output must match.
function(check_tree name expected)
  set(tree "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${tree}")
  # Each argument on its own, not through a list: contents hold semicolons.
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE 2 ${last} 2)
    math(EXPR next "${index} + 1")
    file(WRITE "${tree}/${ARGV${index}}" "${ARGV${next}}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLAYERS=${layers}
                          -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # The message is wrapped at word boundaries: match it on one line.
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  if(expected STREQUAL "ok")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: the check failed on a tree that keeps the order: ${out}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${name}: the check passed; expected a failure matching '${expected}'")
    math(EXPR failures "${failures} + 1")
  elseif(NOT out MATCHES "${expected}")
    message(SEND_ERROR "${name}: the check failed without '${expected}' in: ${out}")
    math(EXPR failures "${failures} + 1")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

check_tree(same_and_lower ok
  input/reader.cpp "#include \"reader.h\"\n#include \"../core/settings.h\"\n#include \"core/codons.h\"\n"
  driver/main.cpp "#include \"../translate/a.h\"\n#include <input/b.h>\n#include <vector>\n")
check_tree(mentions_are_not_includes ok
  core/settings.h "// see #include \"../driver/x.h\"\nconst char* s = \"#include \\\"../driver/x.h\\\"\";\n")
check_tree(upward_relative "core/settings.h:3: layer 'core' includes a header of 'driver', a layer above it"
  core/settings.h "#pragma once\n\n#include \"../driver/options.h\"\n")
check_tree(upward_from_root "select/scan.cpp:2: layer 'select' includes a header of 'translate', a layer above it"
  select/scan.cpp "#include \"scan.h\"\n#include \"translate/frame_buffers.h\"\n")
check_tree(upward_spaced_angle "output/sink.h:1: layer 'output' includes a header of 'select'"
  output/sink.h "  #  include <../select/weights.h>\n")
# Semicolons, brackets and backslashes must not shift the line numbers.
check_tree(line_numbers "input/read.cpp:5: layer 'input' includes a header of 'output'"
  input/read.cpp "int a[2]; // [\n#define X(a) \\\n  a;\n\n#include \"../output/record_format.h\"\n")
check_tree(every_fault_named "translate/a.cpp:1: .*translate/b.h:2: .*2 include.s. break the layer order"
  translate/a.cpp "#include \"../driver/chunk.h\"\n"
  translate/b.h "\n#include \"../driver/chunk.h\"\n")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layer check case(s) failed")
endif()
