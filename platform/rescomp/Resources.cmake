# The resource compiler and quintaro_add_resources(<target> <source.res>),
# which compiles a resource source into the module <target> builds, so that
# the resources live inside the executable or library that owns them.

set(QUINTARO_RESCOMP_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUINTARO_PLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

# The compiler as a library (the tests call it directly) and as a program.
add_library(rescomp_lib STATIC
  ${QUINTARO_RESCOMP_DIR}/parse.cpp
  ${QUINTARO_RESCOMP_DIR}/generate.cpp
  ${QUINTARO_PLATFORM_DIR}/res/resformat.cpp)
target_include_directories(rescomp_lib PUBLIC
  ${QUINTARO_RESCOMP_DIR} ${QUINTARO_PLATFORM_DIR}/res ${QUINTARO_PLATFORM_DIR}/include)
add_executable(rescomp ${QUINTARO_RESCOMP_DIR}/rescomp.cpp)
target_link_libraries(rescomp PRIVATE rescomp_lib)

# The headers whose names sources may use, in the order C code sees them: the
# window manager's and the graphics' first (their definitions win), then the
# controls' constants and the keys.
set(QUINTARO_RES_HEADERS "")
foreach(h pl_win.h pl_gpi.h pl_ctl_consts.h pl_keys.h)
  list(APPEND QUINTARO_RES_HEADERS ${QUINTARO_PLATFORM_DIR}/include/${h})
endforeach()

function(quintaro_add_resources target source)
  # A static library would drop the unreferenced registration at link time.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "quintaro_add_resources: ${target} is a static library; "
                        "add the resources to the executable or shared library that owns them")
  endif()
  get_filename_component(src ${source} ABSOLUTE)
  get_filename_component(name ${source} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_res.cpp)
  set(defs "")
  foreach(h ${QUINTARO_RES_HEADERS})
    list(APPEND defs --defs ${h})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND rescomp ${defs} -o ${out} ${src}
    DEPENDS rescomp ${src} ${QUINTARO_RES_HEADERS}
    COMMENT "Compiling resources ${name}.res for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
