# brinmoor_core_library(FOLDER SOURCES ... [USES folder ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One folder of the core as the static library brinmoor_<FOLDER>. It links the libraries of the
# folders it USES, and nothing else of the project; as every target sees the whole tree from the
# project root, a build step also refuses any `#include "folder/..."` or `<folder/...>` outside
# FOLDER and USES, and any Qt Widgets header.
function(brinmoor_core_library folder)
    brinmoor_folder_library(${folder} ${ARGN})
endfunction()

# What a core library and a window layer share; WIDGETS links Qt Widgets and lets the sources
# include it.
function(brinmoor_folder_library folder)
    cmake_parse_arguments(L "WIDGETS" "" "SOURCES;USES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    set(target brinmoor_${folder})
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set(uses)
    foreach(used IN LISTS L_USES)
        list(APPEND uses brinmoor_${used})
    endforeach()
    target_link_libraries(${target} PUBLIC ${uses} ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
    set(widgets)
    if(L_WIDGETS)
        target_link_libraries(${target} PUBLIC Qt5::Widgets)
        set(widgets WIDGETS)
    endif()
    brinmoor_check_includes(${target} ${folder} ${L_USES} ${widgets})
endfunction()

# The Qt Widgets headers that Qt Gui and Qt Core do not also have (<QWidget>, <QApplication>,
# <QDialog>, qwidget.h ...), read from this Qt installation's QtWidgets folder, one a line. The
# file is rewritten only when the set changes, so the checks rerun only then.
function(brinmoor_qt_module_folder target module out)
    get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(folder IN LISTS folders)
        if(folder MATCHES "/${module}$" AND IS_DIRECTORY "${folder}")
            set(${out} "${folder}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "${target} names no ${module} include folder (it names: ${folders})")
endfunction()
brinmoor_qt_module_folder(Qt5::Widgets QtWidgets widgets_folder)
brinmoor_qt_module_folder(Qt5::Gui QtGui gui_folder)
brinmoor_qt_module_folder(Qt5::Core QtCore core_folder)
file(GLOB widgets_headers LIST_DIRECTORIES false RELATIVE "${widgets_folder}" "${widgets_folder}/*")
file(GLOB gui_headers LIST_DIRECTORIES false RELATIVE "${gui_folder}" "${gui_folder}/*")
file(GLOB core_headers LIST_DIRECTORIES false RELATIVE "${core_folder}" "${core_folder}/*")
if(gui_headers OR core_headers)
    list(REMOVE_ITEM widgets_headers ${gui_headers} ${core_headers})
endif()
if(NOT "QWidget" IN_LIST widgets_headers OR NOT "QApplication" IN_LIST widgets_headers)
    message(FATAL_ERROR "no Qt Widgets headers in ${widgets_folder}")
endif()
list(SORT widgets_headers)
string(REPLACE ";" "\n" widgets_text "${widgets_headers}")
set(BRINMOOR_WIDGETS_HEADERS ${PROJECT_BINARY_DIR}/qt_widgets_headers.txt)
set(old_text)
if(EXISTS ${BRINMOOR_WIDGETS_HEADERS})
    file(READ ${BRINMOOR_WIDGETS_HEADERS} old_text)
endif()
if(NOT old_text STREQUAL "${widgets_text}\n")
    file(WRITE ${BRINMOOR_WIDGETS_HEADERS} "${widgets_text}\n")
endif()

# brinmoor_check_includes(TARGET FOLDER [USES ...] [WIDGETS]): fails the build of TARGET when one
# of its sources includes a project header from a folder other than FOLDER and USES ("folder/..."
# or <folder/...>), or, without WIDGETS, a Qt Widgets header.
function(brinmoor_check_includes target folder)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files)
    foreach(source IN LISTS sources)
        get_filename_component(file ${source} ABSOLUTE BASE_DIR ${source_dir})
        list(APPEND files ${file})
    endforeach()
    set(uses ${ARGN})
    set(widgets_arg -DWIDGETS_HEADERS=${BRINMOOR_WIDGETS_HEADERS})
    if("WIDGETS" IN_LIST uses)
        list(REMOVE_ITEM uses WIDGETS)
        set(widgets_arg)
    endif()
    set(allowed ${folder} ${uses})
    # Lists travel as ","-joined words: a ";" would split the command's arguments.
    string(REPLACE ";" "," allowed_arg "${allowed}")
    string(REPLACE ";" "," files_arg "${files}")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=${target} -DALLOWED=${allowed_arg} -DFILES=${files_arg}
                -DROOT=${PROJECT_SOURCE_DIR} ${widgets_arg} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake ${BRINMOOR_WIDGETS_HEADERS}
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
    brinmoor_folder_library(${folder} ${ARGN} WIDGETS)
endfunction()
