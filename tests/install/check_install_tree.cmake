# Installs the build into a fresh prefix and checks that every file a desktop expects is there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install_tree.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
    bin/brinmoor-grading
    bin/brinmoor-grade
    libexec/brinmoor-grading/brinmoor-pdf-text
    libexec/brinmoor-grading/brinmoor-grade-engine.so
    share/applications/uk.ac.brinmoor.grading.desktop
    share/metainfo/uk.ac.brinmoor.grading.metainfo.xml
    share/icons/hicolor/16x16/apps/uk.ac.brinmoor.grading.png
    share/icons/hicolor/32x32/apps/uk.ac.brinmoor.grading.png
    share/icons/hicolor/48x48/apps/uk.ac.brinmoor.grading.png
    share/icons/hicolor/64x64/apps/uk.ac.brinmoor.grading.png
    share/icons/hicolor/128x128/apps/uk.ac.brinmoor.grading.png
    share/icons/hicolor/256x256/apps/uk.ac.brinmoor.grading.png
    share/man/man1/brinmoor-grade.1.gz
    share/man/man1/brinmoor-grading.1.gz
    share/brinmoor-grading/logo.png
    share/doc/brinmoor-grading/copyright
    share/doc/brinmoor-grading/changelog.gz)
set(missing)
foreach(path IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${path}")
        list(APPEND missing "${path}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "not installed: ${missing}")
endif()

# Nothing else: a stray file in the tree would ship in the package too.
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(REMOVE_ITEM installed ${expected})
if(installed)
    message(FATAL_ERROR "installed but not expected: [${installed}]")
endif()

# Icons are square at their folder's size.
foreach(size 16 32 48 64 128 256)
    file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/uk.ac.brinmoor.grading.png" header
         LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 8 width_hex)
    string(SUBSTRING "${header}" 40 8 height_hex)
    math(EXPR width "0x${width_hex}")
    math(EXPR height "0x${height_hex}")
    if(NOT width EQUAL size OR NOT height EQUAL size)
        message(FATAL_ERROR "the ${size}-pixel icon is ${width}x${height}")
    endif()
endforeach()
message(STATUS "install tree complete: ${PREFIX}")
