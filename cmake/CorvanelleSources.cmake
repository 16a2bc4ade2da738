# Sources of a library or test program, gathered from the folders its CMakeLists.txt names.
#
#   corvanelle_folder_sources(<out> <base>
#     FOLDERS <folder>...            compiled everywhere
#     LINUX_FOLDERS <folder>...      compiled only when the target system is Linux
#     TOP_FILES <file>...)           files at the top of <base> that the caller builds itself
#                                    (an executable's main.cpp); allowed there, not returned
#
# A .cpp or .h anywhere below <base> that sits in no named folder stops the configure with a
# message naming it, so a file moved into a new folder can never drop out of the build unseen.
# A folder's "detail/" subfolder belongs to it (headers private to that folder).
function(corvanelle_folder_sources out base)
  cmake_parse_arguments(arg "" "" "FOLDERS;LINUX_FOLDERS;TOP_FILES" ${ARGN})
  set(known ${arg_FOLDERS} ${arg_LINUX_FOLDERS})
  file(GLOB_RECURSE every CONFIGURE_DEPENDS RELATIVE ${base} ${base}/*.cpp ${base}/*.h)
  set(found "")
  foreach(file ${every})
    if(file IN_LIST arg_TOP_FILES)
      continue()
    endif()
    get_filename_component(folder ${file} DIRECTORY)
    string(REGEX REPLACE "/detail$" "" owner "${folder}")
    if(NOT owner IN_LIST known)
      if(folder STREQUAL "")
        set(where "the top of ${base}")
      else()
        set(where "folder \"${folder}\"")
      endif()
      message(FATAL_ERROR
        "${base}/${file} lies in ${where}, which ${base}/CMakeLists.txt does not list: "
        "add the folder to its FOLDERS (or LINUX_FOLDERS), or move the file into a listed folder.")
    endif()
    if(owner IN_LIST arg_LINUX_FOLDERS AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
      continue()
    endif()
    list(APPEND found ${base}/${file})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
