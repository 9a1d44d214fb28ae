# qm_embed(TARGET NAME [GZIP] FILES...): compiles the files into TARGET as byte arrays,
# reachable through qm::find_embedded("NAME", "file name"). With GZIP each file is stored gzip-compressed.
if(NOT TARGET qm_embed_tool)
  add_executable(qm_embed_tool ${CMAKE_CURRENT_LIST_DIR}/../tools/embed.cpp)
  target_link_libraries(qm_embed_tool PRIVATE ZLIB::ZLIB)
endif()

function(qm_embed target name)
  cmake_parse_arguments(E "GZIP" "BASE" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp)
  set(args)
  foreach(f IN LISTS E_UNPARSED_ARGUMENTS)
    if(E_BASE)
      file(RELATIVE_PATH rel ${E_BASE} ${f})
    else()
      get_filename_component(rel ${f} NAME)
    endif()
    list(APPEND args "${rel}=${f}")
  endforeach()
  set(flag "")
  if(E_GZIP)
    set(flag "--gzip")
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND qm_embed_tool ${flag} ${out} ${name} ${args}
    DEPENDS qm_embed_tool ${E_UNPARSED_ARGUMENTS}
    COMMENT "Embedding ${name}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
