# Writes the page's service worker with a hash of the files it keeps (its PageFiles) in its
# cache's name, so that every build that changes one brings a new worker and a new cache.
#   cmake -DDIR=build/web -DIN=web/sw.js -P StampWorker.cmake
file(READ "${IN}" worker)
string(REGEX MATCH "const PageFiles = \\[[^]]*\\]" list "${worker}")
string(REGEX MATCHALL "'[^']+'" names "${list}")
if(NOT names)
  message(FATAL_ERROR "${IN} lists no PageFiles")
endif()
set(all "")
foreach(quoted IN LISTS names)
  string(REPLACE "'" "" f "${quoted}")
  file(SHA256 "${DIR}/${f}" one)
  string(APPEND all "${f}:${one}\n")
endforeach()
string(SHA256 hash "${all}")
string(SUBSTRING "${hash}" 0 16 BUILD_HASH)
configure_file("${IN}" "${DIR}/sw.js" @ONLY)
