# cmake -DPAGE=page.1 -DPROGRAM=exe [-DLINT=ON] -P check_man_page.cmake
# cmake -DPAGE=page.1 -DHELP_FILE=help.txt -P check_man_page.cmake
#
# Fails when the program's --help (or HELP_FILE) names an option ("--name") that the manual page
# does not list as one of its `.Option` lines, or when the page lists one that --help no longer
# names; so an option added to the program and not to its page is caught, and adding it is the one
# line `.Option \-\-name VALUE "what it does"` under OPTIONS. With LINT, the page must also read
# cleanly: lexgrog finds its NAME, and man --warnings (groff's warnings, as lintian runs it) says
# nothing.
cmake_minimum_required(VERSION 3.16)

if(DEFINED HELP_FILE)
    file(READ "${HELP_FILE}" help)
else()
    execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
    endif()
endif()
string(REGEX MATCHALL "--[a-z][a-z0-9-]*" in_help "${help}")
list(REMOVE_DUPLICATES in_help)

file(STRINGS "${PAGE}" option_lines REGEX "^\\.Option ")
set(in_page)
foreach(line IN LISTS option_lines)
    string(REGEX REPLACE "^\\.Option +\"?([^ \"]+).*" "\\1" name "${line}")
    string(REPLACE "\\-" "-" name "${name}")
    list(APPEND in_page "${name}")
endforeach()

set(missing ${in_help})
list(REMOVE_ITEM missing ${in_page})
set(gone ${in_page})
list(REMOVE_ITEM gone ${in_help})
get_filename_component(page_name "${PAGE}" NAME)
set(problems)
if(missing)
    list(JOIN missing ", " shown)
    string(APPEND problems "\n  --help names options ${page_name} does not list: ${shown}"
           "\n  (one line each under OPTIONS: .Option \\-\\-name VALUE \"what it does\")")
endif()
if(gone)
    list(JOIN gone ", " shown)
    string(APPEND problems "\n  ${page_name} lists options --help does not name: ${shown}")
endif()

if(LINT)
    execute_process(COMMAND lexgrog "${PAGE}" OUTPUT_VARIABLE names RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(APPEND problems "\n  lexgrog finds no NAME section in ${page_name}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80
                            man --warnings -E UTF-8 -l -Tutf8 -Z "${PAGE}"
                    OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
        string(APPEND problems "\n  man --warnings on ${page_name}:\n${warnings}")
    endif()
endif()

if(problems)
    message(FATAL_ERROR "The manual page ${PAGE} does not match its program:${problems}")
endif()
