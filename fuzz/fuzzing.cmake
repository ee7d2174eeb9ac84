# Included at the end of project(velmora) by the fuzz preset. VELMORA_FUZZ
# builds the libFuzzer targets of fuzz/ and the CTest tests that run each for
# a bounded time; it needs clang, whose libFuzzer runtime Debian ships in
# libclang-rt-14-dev, and a build folder of its own (build-fuzz).
option(VELMORA_FUZZ "Build the libFuzzer targets of fuzz/ (clang only)" OFF)

if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang: cmake --preset fuzz")
  endif()
  set(velmora_fuzz_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  # Our own code gets coverage counters, so that the fuzzer finds its way
  # through it, and the same sanitizers as the asan build.
  add_compile_options(-fsanitize=fuzzer-no-link ${velmora_fuzz_sanitizers})
  add_link_options(-fsanitize=address,undefined)

  # The sources of `target` that include a qpdf header, directly or through
  # headers of ours.
  function(velmora_qpdf_sources target out)
    file(GLOB_RECURSE headers ${CMAKE_SOURCE_DIR}/src/*.h)
    set(seen "qpdf/")
    set(grew TRUE)
    while(grew)
      set(grew FALSE)
      foreach(header IN LISTS headers)
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR}/src ${header})
        if(name IN_LIST seen)
          continue()
        endif()
        file(STRINGS ${header} includes REGEX "^#include")
        foreach(marker IN LISTS seen)
          if(includes MATCHES "[<\"]${marker}")
            list(APPEND seen ${name})
            set(grew TRUE)
            break()
          endif()
        endforeach()
      endforeach()
    endwhile()
    get_target_property(sources ${target} SOURCES)
    set(found)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^#include")
      foreach(marker IN LISTS seen)
        if(includes MATCHES "[<\"]${marker}")
          list(APPEND found ${source})
          break()
        endif()
      endforeach()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
  endfunction()

  # clang (14, and 15 and 16 as well) cannot compile qpdf 11's headers as
  # C++20 against libstdc++ 12: it instantiates the constexpr destructor of
  # std::vector<JSON> while JSON is still incomplete (llvm-project issue
  # 59966). Those sources are compiled by g++ with the same sanitizers, whose
  # checks work with clang's runtime; they only lose coverage counters.
  function(velmora_compile_qpdf_sources_with_gcc target)
    find_program(VELMORA_GXX g++ REQUIRED)
    velmora_qpdf_sources(${target} sources)
    set(flags -std=c++20 -O1 -g -Wall -Wextra ${velmora_fuzz_sanitizers})
    foreach(prefix QPDF VIPS LIBZIP HTTPLIB)
      foreach(dir IN LISTS ${prefix}_INCLUDE_DIRS)
        list(APPEND flags -I${dir})
      endforeach()
      list(APPEND flags ${${prefix}_CFLAGS_OTHER})
    endforeach()
    list(APPEND flags -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_BINARY_DIR}/generated
         "-D$<JOIN:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,$<SEMICOLON>-D>")
    set(objects)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(pic)
      list(APPEND flags -fPIC)
    endif()
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
      set(object ${CMAKE_BINARY_DIR}/gcc-objects/${name}.o)
      get_filename_component(object_dir ${object} DIRECTORY)
      file(MAKE_DIRECTORY ${object_dir})
      add_custom_command(OUTPUT ${object}
        COMMAND ${VELMORA_GXX} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source} DEPFILE ${object}.d
        COMMENT "Building ${name} with g++ (qpdf headers)"
        VERBATIM COMMAND_EXPAND_LISTS)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES
                                  HEADER_FILE_ONLY ON)
      target_sources(${target} PRIVATE ${object})
      list(APPEND objects ${object})
    endforeach()
    # The rules above belong to this folder; a target of a module's folder
    # reaches them through a target of this one.
    add_custom_target(${target}_gcc_objects DEPENDS ${objects})
    add_dependencies(${target} ${target}_gcc_objects)
  endfunction()

  function(velmora_add_fuzz_targets)
    if(NOT TARGET velmora_fuzz_support)
      velmora_compile_qpdf_sources_with_gcc(velmora_core)
      velmora_compile_qpdf_sources_with_gcc(velmora_image_code)
      include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/targets.cmake)
    endif()
  endfunction()
  enable_testing()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmora_add_fuzz_targets)
endif()
