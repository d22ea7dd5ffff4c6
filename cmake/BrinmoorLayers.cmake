# brinmoor_core_library(FOLDER SOURCES ... [USES folder ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One folder of the core as the static library brinmoor_<FOLDER>. It links the libraries of the
# folders it USES, and nothing else of the project; as every target sees the whole tree from the
# project root, a build step also refuses any `#include "folder/..."` outside FOLDER and USES.
function(brinmoor_core_library folder)
    cmake_parse_arguments(L "" "" "SOURCES;USES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    set(target brinmoor_${folder})
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set(uses)
    foreach(used IN LISTS L_USES)
        list(APPEND uses brinmoor_${used})
    endforeach()
    target_link_libraries(${target} PUBLIC ${uses} ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
    brinmoor_check_includes(${target} ${folder} ${L_USES})
endfunction()

# brinmoor_check_includes(TARGET FOLDER [USES ...]): fails the build of TARGET when one of its
# sources includes a project header from a folder other than FOLDER and USES.
function(brinmoor_check_includes target folder)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files)
    foreach(source IN LISTS sources)
        get_filename_component(file ${source} ABSOLUTE BASE_DIR ${source_dir})
        list(APPEND files ${file})
    endforeach()
    set(allowed ${folder} ${ARGN})
    # Lists travel as ","-joined words: a ";" would split the command's arguments.
    string(REPLACE ";" "," allowed_arg "${allowed}")
    string(REPLACE ";" "," files_arg "${files}")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=${target} -DALLOWED=${allowed_arg} -DFILES=${files_arg}
                -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
        COMMENT "Checking which folders ${target} includes"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()

# brinmoor_window_library(FOLDER SOURCES ... [USES folder ...])
# One layer of the window as the static library brinmoor_<FOLDER>, on Qt Widgets. Like a core
# library it links only the folders it USES (window layers below it, and folders of the core), and
# the same build step refuses an include from any other folder: a layer never reaches up.
function(brinmoor_window_library folder)
    cmake_parse_arguments(L "" "" "SOURCES;USES" ${ARGN})
    set(target brinmoor_${folder})
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set(uses)
    foreach(used IN LISTS L_USES)
        list(APPEND uses brinmoor_${used})
    endforeach()
    target_link_libraries(${target} PUBLIC ${uses} Qt5::Widgets)
    brinmoor_check_includes(${target} ${folder} ${L_USES})
endfunction()
