# cmake -DROOT=dir -P check_cmake_comments.cmake
# cmake -DFILES=a.cmake,b/CMakeLists.txt -P check_cmake_comments.cmake
#
# Fails on a CMake comment that a C++ formatter has been run over, which glues the text to the
# "#", puts a space before each colon and runs sentences together (tests/fixtures/cmake_comments
# holds such lines). ROOT: every CMakeLists.txt and .cmake file under it, leaving out build trees
# (a top-level folder with a CMakeCache.txt) and .git.
cmake_minimum_required(VERSION 3.16)

include(${CMAKE_CURRENT_LIST_DIR}/checked_files.cmake)
brinmoor_checked_files(files "CMakeLists.txt;*.cmake" "^(CMakeLists\\.txt|.*\\.cmake)$")

set(failed FALSE)
foreach(file IN LISTS files)
    set(shown "${file}")
    if(DEFINED ROOT)
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
    endif()
    # Whole-line comments only: a "#" later on a line may sit inside a string.
    file(STRINGS "${file}" comments REGEX "^[ \t]*#")
    foreach(comment IN LISTS comments)
        string(STRIP "${comment}" comment)
        set(why)
        if(comment MATCHES "^#[^ \t#!]")
            set(why "no space after the #")
        elseif(comment MATCHES "[A-Za-z] : ")
            set(why "a space before a colon")
        elseif(comment MATCHES "[a-z)][.][A-Z][a-z]")
            set(why "two sentences run together")
        endif()
        if(why)
            message(NOTICE "${shown}: ${why}: ${comment}")
            set(failed TRUE)
        endif()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "CMake comments mangled by a formatter; write them as plain \"# text\" lines.")
endif()
list(LENGTH files count)
message(STATUS "CMake comments of ${count} files read")
