# Writes the page's index.html with the face's size from the C++ tables (tables.json), so that the
# canvas has its right shape from the first paint, before the script has read the tables.
#   cmake -DTABLES=tables.json -DIN=index.html -DOUT=build/web/index.html -P LayOutPage.cmake
file(READ "${TABLES}" tables)
string(JSON FACE_WIDTH GET "${tables}" face width)
string(JSON FACE_HEIGHT GET "${tables}" face height)
configure_file("${IN}" "${OUT}" @ONLY)
