# Compiler flags of the fuzz build (QBX_FUZZ=ON), included before any source
# folder: every library is compiled with coverage instrumentation for
# libFuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer, so that
# the engine code the targets drive is what the fuzzer sees and checks. The
# targets themselves link the libFuzzer driver (fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QBX_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14 "
                      "-DCMAKE_C_COMPILER=clang-14); found ${CMAKE_CXX_COMPILER_ID}")
endif()
if(QBX_SANITIZE)
  message(FATAL_ERROR "QBX_FUZZ brings its own sanitizers; configure it without QBX_SANITIZE")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
# The corpus replay runs under CTest in the fuzz build directory.
enable_testing()
