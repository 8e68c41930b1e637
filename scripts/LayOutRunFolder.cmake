# Lays out the run folder.
# PRODUCED: files the build makes. The folder's .build-record holds, for each, the SHA-256 of
# what the build last wrote there; a file that still has it (or is missing) gets the build's new
# one, a file with other bytes was changed since (a ROM saved from the debugger over rom.bin) and
# stays, with one line saying so. A file the record does not know yet is refreshed once and
# recorded from then on.
# SEEDS: source=name pairs, copied only when the run folder has no such file yet, because the
# user or the machine may have changed it since.
# BLANKS: name=size pairs, files of that many zero bytes made only when missing (a blank
# cartridge). The lists come separated by "|".
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" PRODUCED "${PRODUCED}")
string(REPLACE "|" ";" SEEDS "${SEEDS}")
string(REPLACE "|" ";" BLANKS "${BLANKS}")
file(MAKE_DIRECTORY "${RUN_DIR}")

# The record: one line "NAME HASH" per produced file.
set(record_file "${RUN_DIR}/.build-record")
set(recorded_names "")
if(EXISTS "${record_file}")
  file(STRINGS "${record_file}" record_lines)
  foreach(line IN LISTS record_lines)
    if(line MATCHES "^([^ ]+) ([0-9a-f]+)$")
      set("recorded_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
      list(APPEND recorded_names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

set(new_record "")
set(produced_names "")
foreach(file IN LISTS PRODUCED)
  get_filename_component(name "${file}" NAME)
  list(APPEND produced_names "${name}")
  set(target "${RUN_DIR}/${name}")
  file(SHA256 "${file}" built)
  set(written "${built}")
  if(EXISTS "${target}")
    file(SHA256 "${target}" present)
    if(present STREQUAL built)
      # Already the build's.
    elseif(NOT DEFINED "recorded_${name}" OR present STREQUAL "${recorded_${name}}")
      file(COPY_FILE "${file}" "${target}")
    else()
      # Changed by someone since the build wrote it: kept, and the record keeps what the build
      # wrote, so that the file stays the person's until they remove it.
      message(NOTICE "Kept ${target}: it was changed since the build wrote it "
        "(remove it to get the build's)")
      set(written "${recorded_${name}}")
    endif()
  else()
    file(COPY_FILE "${file}" "${target}")
  endif()
  string(APPEND new_record "${name} ${written}\n")
endforeach()
# What another configuration produces (one without the skin) is kept in the record.
foreach(name IN LISTS recorded_names)
  if(NOT name IN_LIST produced_names)
    string(APPEND new_record "${name} ${recorded_${name}}\n")
  endif()
endforeach()
# Written only when it says something new, so that an unchanged build leaves the folder alone.
set(old_record "")
if(EXISTS "${record_file}")
  file(READ "${record_file}" old_record)
endif()
if(NOT new_record STREQUAL old_record)
  file(WRITE "${record_file}" "${new_record}")
endif()

foreach(pair IN LISTS SEEDS)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 source)
  list(GET parts 1 name)
  if(NOT EXISTS "${RUN_DIR}/${name}")
    file(COPY_FILE "${source}" "${RUN_DIR}/${name}")
  endif()
endforeach()
foreach(pair IN LISTS BLANKS)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 size)
  if(NOT EXISTS "${RUN_DIR}/${name}")
    file(WRITE "${RUN_DIR}/${name}" "")
    execute_process(COMMAND truncate -s ${size} "${RUN_DIR}/${name}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
