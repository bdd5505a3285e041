# The check of test literals itself: it fails on each form of a logged signature and passes a
# fixed phrase, a named call and a code line, each tried alone in a tree of its own.
#   cmake -DKOV_WORK_DIR=<scratch folder> -P testsignatures_selftest.cmake
cmake_minimum_required(VERSION 3.16)
set(refused
  [[QVERIFY(log.contains(QtWarningMsg, "void Kov::Foo::bar(int) Cannot read"))]]
  [[const QString line = QStringLiteral("static QList<int> Foo::list() empty")]]
  [[QVERIFY(log.containsPart(QtWarningMsg, "bool {anonymous}::parse(const QString&)"))]]
  [[QVERIFY(log.containsPart(QtWarningMsg, "void (anonymous namespace)::f()"))]]
  [[QVERIFY(log.containsPart(QtCriticalMsg, "Kov::ContextManager::ContextManager(QObject*) failed"))]]
  [[QVERIFY(log.containsPart(QtCriticalMsg, "Foo::~Foo() left"))]])
set(allowed
  [[QVERIFY(log.containsPart(QtWarningMsg, "Cannot read the file"))]]
  [[QVERIFY(log.containsPart(QtWarningMsg, "ServiceFactory::registerService() was not called"))]]
  [[QCOMPARE(Kov::Foo::bar(1), 2)]])
set(index 0)
foreach(kind refused allowed)
  foreach(line ${${kind}})
    math(EXPR index "${index} + 1")
    set(tree ${KOV_WORK_DIR}/testsignatures-${index})
    file(REMOVE_RECURSE ${tree})
    file(WRITE ${tree}/tests/tst_sample.cpp "${line}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DKOV_SOURCE_DIR=${tree} -P ${CMAKE_CURRENT_LIST_DIR}/testsignatures.cmake
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE_RECURSE ${tree})
    if(kind STREQUAL "refused" AND result EQUAL 0)
      message(FATAL_ERROR "not refused: ${line}")
    elseif(kind STREQUAL "allowed" AND NOT result EQUAL 0)
      message(FATAL_ERROR "refused: ${line}")
    endif()
  endforeach()
endforeach()
message(STATUS "${index} samples: each signature refused, each phrase allowed")
