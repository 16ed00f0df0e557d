# The scripted scanner and the owner window of the test support, built in
# so that the target needs no test build.
vl_fuzz_target(twain_transfer LIBS vl_acquire)
target_sources(fuzz_twain_transfer PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport/ScriptedTwainSource.cpp
                                           ${CMAKE_SOURCE_DIR}/platform/testsupport/OwnerWindow.cpp)
