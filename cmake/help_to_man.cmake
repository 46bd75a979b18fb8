# Writes a manual page from its template and the program's own --help text,
# so the page lists exactly the options and commands the program knows.
#   cmake -DPROGRAM=... -DTEMPLATE=... -DOUTPUT=... -DVERSION=... -P help_to_man.cmake
#
# The template's @KELO_OPTIONS@ (and @KELO_COMMANDS@) become one tagged
# paragraph per entry of the help text: an entry starts on a line indented by
# two spaces, its name running up to the first gap of two spaces, and lines
# indented deeper continue its description. @KELO_SYNOPSIS@ becomes the
# help text's "Usage:" line.

execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${PROGRAM}" --help
  OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc})")
endif()

function(roff_escape text out)
  string(REPLACE "@SEMICOLON@" ";" text "${text}")
  string(REPLACE "@OPEN@" "[" text "${text}")
  string(REPLACE "@CLOSE@" "]" text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  # A line that starts with a dot or a quote would be read as a request.
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Semicolons and brackets have meanings in CMake lists; they travel under
# other names until a line is written out.
string(REPLACE ";" "@SEMICOLON@" help "${help}")
string(REPLACE "[" "@OPEN@" help "${help}")
string(REPLACE "]" "@CLOSE@" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(entries "")
set(synopsis "")
set(description "")
set(in_entry FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^[Uu]sage: (.*)$")
    roff_escape("${CMAKE_MATCH_1}" escaped)
    set(synopsis ".B ${escaped}")
  elseif(line MATCHES "^  ([^ ].*)$")
    set(entry "${CMAKE_MATCH_1}")
    if(in_entry)
      string(APPEND entries "${description}\n")
    endif()
    set(description "")
    if(entry MATCHES "^(.*[^ ])  +([^ ].*)$")
      set(name "${CMAKE_MATCH_1}")
      set(description "${CMAKE_MATCH_2}")
    else()
      set(name "${entry}")
    endif()
    roff_escape("${name}" name)
    roff_escape("${description}" description)
    string(APPEND entries ".TP\n.B ${name}\n")
    set(in_entry TRUE)
  elseif(in_entry AND line MATCHES "^   +([^ ].*)$")
    roff_escape("${CMAKE_MATCH_1}" more)
    if(description STREQUAL "")
      set(description "${more}")
    else()
      string(APPEND description " ${more}")
    endif()
  endif()
endforeach()
if(in_entry)
  string(APPEND entries "${description}\n")
endif()
string(STRIP "${entries}" entries)

set(PROJECT_VERSION "${VERSION}")
set(KELO_OPTIONS "${entries}")
set(KELO_COMMANDS "${entries}")
set(KELO_SYNOPSIS "${synopsis}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
