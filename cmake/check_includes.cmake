# cmake -DLIBRARY=name -DALLOWED=a,b -DFILES=x.cpp,y.h -DROOT=dir [-DWIDGETS_HEADERS=file]
#       -P check_includes.cmake
cmake_minimum_required(VERSION 3.16)
# Fails when a file includes a project header from a folder not in ALLOWED: "folder/..." in
# quotes, or <folder/...> in angle brackets when ROOT/folder/... is a file of the project (so
# <sys/stat.h> and <libxml/parser.h> are left alone).
#
# With WIDGETS_HEADERS (the Qt Widgets headers that Qt Gui and Qt Core do not have, one a line),
# it also fails on any of those, on <QtWidgets> and on <QtWidgets/...>: the library may not use
# Qt Widgets. <QGuiApplication>, <QPainter> or <QImage> stay allowed.
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" files "${FILES}")
set(widgets)
if(WIDGETS_HEADERS)
    file(STRINGS "${WIDGETS_HEADERS}" widgets)
endif()
set(wrong_folder)
set(wrong_widgets)
foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
            continue()
        endif()
        set(bracket "${CMAKE_MATCH_1}")
        set(header "${CMAKE_MATCH_2}")
        string(STRIP "${line}" shown)
        if(widgets AND (header STREQUAL "QtWidgets" OR header MATCHES "^QtWidgets/" OR header IN_LIST widgets))
            list(APPEND wrong_widgets "${file}: ${shown}")
        elseif(header MATCHES "^([^/]+)/")
            set(folder "${CMAKE_MATCH_1}")
            if(bracket STREQUAL "\"" OR EXISTS "${ROOT}/${header}")
                if(NOT folder IN_LIST allowed)
                    list(APPEND wrong_folder "${file}: ${shown}")
                endif()
            endif()
        endif()
    endforeach()
endforeach()
# The findings as plain lines (a FATAL_ERROR text would be re-wrapped), then the failure.
if(wrong_folder)
    string(REPLACE ";" "\n  " wrong_folder "${wrong_folder}")
    string(REPLACE ";" ", " allowed "${allowed}")
    message(NOTICE "${LIBRARY} may include only from ${allowed}:\n  ${wrong_folder}")
endif()
if(wrong_widgets)
    string(REPLACE ";" "\n  " wrong_widgets "${wrong_widgets}")
    message(NOTICE "${LIBRARY} may not use Qt Widgets (only the window's libraries, app/ and pages/, do):\n"
                   "  ${wrong_widgets}")
endif()
if(wrong_folder OR wrong_widgets)
    message(FATAL_ERROR "${LIBRARY} includes what its layer may not (see docs/ARCHITECTURE.md)")
endif()
