# vl_resource_module(<target> SCRIPT <script> OUTPUT_NAME <file name>
#                    [OUTPUT_DIRECTORY <folder>])
# A shared object that carries only resources: vlrc compiles the script into
# a resource directory at build time and the object embeds it (.incbin) as
# its exported resource directory. vlrc's depfile names every file the
# script reads (includes, bitmaps, cursors, data files), so editing any of
# them rebuilds the object.
function(vl_resource_module target)
  cmake_parse_arguments(ARG "" "SCRIPT;OUTPUT_NAME;OUTPUT_DIRECTORY" "" ${ARGN})
  if(NOT ARG_SCRIPT OR NOT ARG_OUTPUT_NAME)
    message(FATAL_ERROR "vl_resource_module needs SCRIPT and OUTPUT_NAME")
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  set(directory ${work}/resources.bin)
  set(assembly ${work}/resources.S)
  set(depfile ${work}/resources.d)
  file(MAKE_DIRECTORY ${work})
  add_custom_command(
    OUTPUT ${directory} ${assembly}
    COMMAND vlrc ${ARG_SCRIPT} -o ${directory} -s ${assembly} -d ${depfile}
    DEPENDS vlrc ${ARG_SCRIPT}
    DEPFILE ${depfile}
    COMMENT "Compiling resources ${ARG_SCRIPT}"
    VERBATIM)
  add_library(${target} MODULE ${assembly})
  set_source_files_properties(${assembly} PROPERTIES GENERATED TRUE OBJECT_DEPENDS ${directory})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME} LINKER_LANGUAGE C)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()
