# Fails when the speech service's state loses its owners: its public class relays no calls
# through private slots (the vendor's answers go to the job that handles them), and no job class
# of the service reaches another through the service's private object, whose one task is to hold
# and wire them.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P servicejobs.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
set(folder src/speech/nuance/nlu)
set(jobs activity connection requests results vocabularies)
set(files)
foreach(job ${jobs})
  foreach(file ${folder}/nluservice${job}.cpp ${folder}/private/nluservice${job}_p.h)
    if(NOT EXISTS ${KOV_SOURCE_DIR}/${file})
      message(FATAL_ERROR "missing ${file}: the speech service's jobs moved; update this check")
    endif()
    list(APPEND files ${file})
  endforeach()
endforeach()

set(problems)
kov_find_lines(found "NluServiceManagerPrivate|nluservicemanager_p\\.h|(^|[^A-Za-z_>])d->" ${files})
foreach(line ${found})
  list(APPEND problems "a job reaches the service's private object: ${line}")
endforeach()
kov_find_lines(found "private +(Q_SLOTS|slots)|_q_" ${folder}/nluservicemanager.h)
foreach(line ${found})
  list(APPEND problems "the service declares a private slot: ${line}")
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "speech service jobs:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files of the speech service's jobs keep to their own state")
