# Writes the page's index.html with the face's size from the C++ tables (tables.json), so that the
# canvas has its right shape from the first paint, before the script has read the tables, and the
# assembler's examples (the programs of EXAMPLES, their lib/ files apart) as the options of its
# list, each with the lib/ files as data-lib.
#   cmake -DTABLES=tables.json -DIN=index.html -DOUT=build/web/index.html -DEXAMPLES=examples
#         -P LayOutPage.cmake
file(READ "${TABLES}" tables)
string(JSON FACE_WIDTH GET "${tables}" face width)
string(JSON FACE_HEIGHT GET "${tables}" face height)
file(GLOB programs RELATIVE "${EXAMPLES}" "${EXAMPLES}/*.s")
file(GLOB lib RELATIVE "${EXAMPLES}" "${EXAMPLES}/lib/*.s")
list(SORT programs)
list(JOIN lib "," LIB_FILES)
set(EXAMPLE_OPTIONS "")
foreach(p IN LISTS programs)
  string(APPEND EXAMPLE_OPTIONS "\n        <option value=\"${p}\">${p}</option>")
endforeach()
configure_file("${IN}" "${OUT}" @ONLY)
