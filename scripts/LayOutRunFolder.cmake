# Lays out the run folder. PRODUCED: files the build makes, copied whenever they changed.
# SEEDS: source=name pairs, copied only when the run folder has no such file yet, because the
# user or the machine may have changed it since.
# Both lists come separated by "|".
string(REPLACE "|" ";" PRODUCED "${PRODUCED}")
string(REPLACE "|" ";" SEEDS "${SEEDS}")
file(MAKE_DIRECTORY "${RUN_DIR}")
foreach(file IN LISTS PRODUCED)
  get_filename_component(name "${file}" NAME)
  file(COPY_FILE "${file}" "${RUN_DIR}/${name}" ONLY_IF_DIFFERENT)
endforeach()
foreach(pair IN LISTS SEEDS)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 source)
  list(GET parts 1 name)
  if(NOT EXISTS "${RUN_DIR}/${name}")
    file(COPY_FILE "${source}" "${RUN_DIR}/${name}")
  endif()
endforeach()
