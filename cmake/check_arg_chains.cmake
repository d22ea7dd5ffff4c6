# cmake -DROOT=dir [-DSKIP=tests,bench] [-DALLOWED=list.txt] -P check_arg_chains.cmake
# cmake -DFILES=a.cpp,b.h -P check_arg_chains.cmake
#
# Fails on every chained QString::arg, `.arg(a).arg(b)`: the second call replaces a %N that the
# first one put in, so text a user typed ("class%2.zip") changes the message. The one-pass form
# `.arg(a, b)` with QString arguments, or concatenation, is what to write instead.
#
# The sources are read as C++ rather than line by line: comments and string literals are set aside
# first, then parentheses are matched, so a chain split over lines by clang-format, nested calls and
# a ")" or ".arg(" inside a literal are all seen for what they are.
#
# ROOT: every .cpp and .h under it, leaving out the top-level folders in SKIP and any build tree
# (a folder with a CMakeCache.txt). ALLOWED: lines "path count" of chains still tolerated in a file
# (relative to ROOT); a file with more chains fails, and so does one with fewer, so the list only
# shrinks.
cmake_minimum_required(VERSION 3.16)

include(${CMAKE_CURRENT_LIST_DIR}/checked_files.cmake)
brinmoor_checked_files(files "*.cpp;*.h" "\\.(cpp|h)$")

# Markers that never occur in source text: the open of a span being reduced (of a comment), and
# its close.
string(ASCII 1 O)
string(ASCII 3 OC)
string(ASCII 2 C)

# Comments, raw strings (empty delimiter), string and character literals, leftmost first.
set(literal "//[^\n]*|/\\*([^*]|\\*+[^*/])*\\*+/|R\"\\(([^)]|\\)+[^)\"])*\\)+\"|\"([^\"\\\\\n]|\\\\.)*\"|'([^'\\\\\n]|\\\\.)*'")

# Reduces every span OPEN...C (no marker inside) to REPLACEMENT, keeping its line breaks before it
# so that what follows stays on its line.
macro(reduce_spans var open replacement)
    while(TRUE)
        string(REGEX REPLACE "${open}([^${O}${OC}${C}\n]*)\n" "\n${open}" reduced "${${var}}")
        if(reduced STREQUAL "${${var}}")
            break()
        endif()
        set(${var} "${reduced}")
    endwhile()
    string(REGEX REPLACE "${open}[^${O}${OC}${C}]*${C}" "${replacement}" ${var} "${${var}}")
endmacro()

# A link of a chain: an .arg call whose argument list is reduced, followed by another .arg call.
# Each link is recorded at the line of its first call, which is then spelt ".ARG" so that the link
# is counted once; a chain of three calls is two links.
set(chain "\\.[ \t\r\n]*arg[ \t\r\n]*@[ \t\r\n]*\\.[ \t\r\n]*(arg|ARG)[ \t\r\n]*@")
macro(take_chains var lines_var)
    set(rest "${${var}}")
    set(done "")
    while(rest MATCHES "${chain}")
        set(found "${CMAKE_MATCH_0}")
        # The leftmost match is the first occurrence of its text.
        string(FIND "${rest}" "${found}" at)
        string(SUBSTRING "${rest}" 0 ${at} before)
        string(APPEND done "${before}")
        string(REGEX MATCHALL "\n" breaks "${done}")
        list(LENGTH breaks count)
        math(EXPR line "${count} + 1")
        list(APPEND ${lines_var} ${line})
        # Only the first call is consumed: the second may start the next link.
        string(REGEX MATCH "^[.][ \t\r\n]*arg[ \t\r\n]*@" head "${found}")
        string(REGEX REPLACE "arg" "ARG" seen "${head}")
        string(APPEND done "${seen}")
        string(LENGTH "${head}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${rest}" ${at} -1 rest)
    endwhile()
    set(${var} "${done}${rest}")
endmacro()

# chains_in(FILE OUT): the line numbers where a chain's first call is.
function(chains_in file out)
    file(READ "${file}" text)
    if(text MATCHES "R\"[^(\"\n]+\\(")
        message(FATAL_ERROR "${file}: a raw string with a delimiter, which this check cannot read")
    endif()
    # Digit separators (1'000) are not character literals.
    while(text MATCHES "[0-9]'[0-9A-Fa-f]")
        string(REGEX REPLACE "([0-9])'([0-9A-Fa-f])" "\\1\\2" text "${text}")
    endwhile()
    string(REGEX REPLACE "${literal}" "${O}\\0${C}" text "${text}")
    # A comment is white space (it may sit between two calls), a literal is a value.
    string(REGEX REPLACE "${O}(/[/*])" "${OC}\\1" text "${text}")
    reduce_spans(text "${OC}" " ")
    reduce_spans(text "${O}" "S")
    # Innermost parentheses first, one level a round, until every balanced group is one "@"; a
    # chain is taken in the round its last argument list is reduced, before an enclosing call
    # swallows it.
    set(lines)
    while(TRUE)
        string(REGEX REPLACE "\\(([^()]*)\\)" "${O}\\1${C}" marked "${text}")
        if(marked STREQUAL "${text}")
            break()
        endif()
        reduce_spans(marked "${O}" "@")
        take_chains(marked lines)
        set(text "${marked}")
    endwhile()
    list(SORT lines COMPARE NATURAL)
    set(${out} ${lines} PARENT_SCOPE)
endfunction()

set(tolerated)
if(DEFINED ALLOWED)
    file(STRINGS "${ALLOWED}" entries REGEX "^[^#]")
    foreach(entry IN LISTS entries)
        if(NOT entry MATCHES "^([^ ]+) +([0-9]+)$")
            message(FATAL_ERROR "${ALLOWED}: not \"path count\": ${entry}")
        endif()
        list(APPEND tolerated "${CMAKE_MATCH_1}")
        set(tolerated_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endforeach()
endif()

# Each finding on a line of its own, as a compiler would write it.
set(failed FALSE)
set(checked 0)
foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    chains_in("${file}" lines)
    list(LENGTH lines count)
    set(shown "${file}")
    if(DEFINED ROOT)
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
    endif()
    set(allowed 0)
    if(shown IN_LIST tolerated)
        set(allowed ${tolerated_${shown}})
        list(REMOVE_ITEM tolerated "${shown}")
        if(count LESS allowed)
            message(NOTICE "${shown}: ${count} chained .arg where ${allowed} are tolerated: lower the count in ${ALLOWED}")
            set(failed TRUE)
        endif()
    endif()
    if(count GREATER allowed)
        foreach(line IN LISTS lines)
            message(NOTICE "${shown}:${line}: chained .arg")
        endforeach()
        if(allowed GREATER 0)
            message(NOTICE "${shown}: ${count} chained .arg where ${allowed} are tolerated")
        endif()
        set(failed TRUE)
    endif()
endforeach()
foreach(gone IN LISTS tolerated)
    message(NOTICE "${gone}: listed in ${ALLOWED} but not among the files checked")
    set(failed TRUE)
endforeach()

if(failed)
    message(FATAL_ERROR "Chained QString::arg: the second call replaces a %N that the first put in. Use one "
                        ".arg(a, b) with QString arguments, or concatenate.")
endif()
message(STATUS "No chained QString::arg in ${checked} files")
