# Fails on a connection or transition named by a SIGNAL()/SLOT() string: such a name is checked
# only at run time, and a typo or a changed signature fails silently. Use the functor forms.
#   cmake -DKOV_SOURCE_DIR=<source folder> -P typedconnections.cmake
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/findlines.cmake)
file(GLOB_RECURSE files RELATIVE ${KOV_SOURCE_DIR}
  ${KOV_SOURCE_DIR}/src/*.h ${KOV_SOURCE_DIR}/src/*.cpp
  ${KOV_SOURCE_DIR}/platform/*.h ${KOV_SOURCE_DIR}/platform/*.cpp
  ${KOV_SOURCE_DIR}/siblings/*.h ${KOV_SOURCE_DIR}/siblings/*.cpp
  ${KOV_SOURCE_DIR}/demohost/*.h ${KOV_SOURCE_DIR}/demohost/*.cpp)
kov_find_lines(found "(^|[^A-Za-z0-9_])(SIGNAL|SLOT)[ ]*\\(" ${files})

# The state machines' signal transitions, whose sources still take the signal by its name; each
# line is allowed as it stands, so a new string use anywhere fails.
set(allowed
  "src/speech/nuance/nlu/nlutransitions.cpp: : QSignalTransition(NluServiceManager::instance(), SIGNAL(stateChanged()))"
  "src/speech/nuance/nlu/nlutransitions.cpp: : QSignalTransition(NluServiceManager::instance(), SIGNAL(activityFlagsChanged()))"
  "src/speech/nuance/nlu/nlutransitions.cpp: : QSignalTransition(NluServiceManager::instance(), SIGNAL(recognitionStateChanged(NluState)))"
  "src/speech/nuance/nlu/recognizernlu.cpp: const char* finishedSignal = SIGNAL(finished(RecognizerResult::ResultType, RecognizerResult))"
  "src/speech/nuance/nlu/recognizernlu.cpp: aborting->addTransition(q, SIGNAL(aborted()), ready)"
  "src/speech/prompter/prompterstrategy.cpp: : QSignalTransition(backend, SIGNAL(stateChanged()))"
  "src/speech/prompter/prompterstrategy.cpp: : QSignalTransition(prompter, SIGNAL(strategyStateChanged()))"
  "src/speech/prompter.cpp: : QSignalTransition(machine, SIGNAL(started()))")
if(found)
  list(REMOVE_ITEM found ${allowed})
endif()
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "signals or slots named by SIGNAL()/SLOT() strings (connect by functor):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files checked: every connection is typed")
