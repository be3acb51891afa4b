# Unity builds: the .cpp files of a library are compiled a few at a time as
# one translation unit, so that the headers they share (Qt, Boost) are parsed
# once per batch instead of once per file.
#
# nv_unity_by_folder(TARGET BASE_DIR [BATCH n] [GENERATED regex]) puts every
# .cpp of TARGET below BASE_DIR into batches of at most n files (default 16)
# of one folder: the files of a folder, in name order, fill "<folder>_0",
# "<folder>_1", ... A new file therefore shares a batch only with files of
# its own folder. Generated sources whose path matches GENERATED (each in a
# namespace of its own, like qmlcachegen's) are batched the same way, 16 at a
# time; every other source is compiled on its own.
#
# The rule for every .cpp in such a target: a name at file scope (in an
# anonymous namespace, `static`, or a `using namespace`) must not collide with
# one of another file of the same folder. Give file-local helpers names that
# say what they serve (e.g. `orderRowValues`, not `values`), or put them in a
# namespace named after the file. A file that cannot follow the rule gets
#   set_source_files_properties(file.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# in its target's CMakeLists.txt. Builds with -DNV_UNITY_BUILD=OFF compile
# every file on its own (e.g. to check a single file's includes).
option(NV_UNITY_BUILD "Compile the libraries' sources in batches (unity build)" ON)

function(nv_unity_by_folder target base_dir)
  cmake_parse_arguments(ARG "" "BATCH;GENERATED" "" ${ARGN})
  if(NOT NV_UNITY_BUILD)
    return()
  endif()
  if(NOT ARG_BATCH)
    set(ARG_BATCH 16)
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(SORT sources)
  set(folders "")
  foreach(src IN LISTS sources)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(size ${ARG_BATCH})
    if(ARG_GENERATED AND abs MATCHES "${ARG_GENERATED}")
      set(key "generated")
      set(size 16)
    elseif(abs MATCHES "^${base_dir}/")
      file(RELATIVE_PATH rel "${base_dir}" "${abs}")
      get_filename_component(folder "${rel}" DIRECTORY)
      string(MAKE_C_IDENTIFIER "f_${folder}" key)
    else()
      continue()
    endif()
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties("${src}" PROPERTIES UNITY_GROUP "${key}_${batch}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
