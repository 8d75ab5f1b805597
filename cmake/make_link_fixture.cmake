# cmake -DROOT=<folder> -P make_link_fixture.cmake
# Makes ROOT/outside (two files, an empty folder) and ROOT/tree with symbolic links into it:
# tree/sub/folder_link -> outside and tree/file_link -> outside/keep. A Windows
# test under Wine removes the tree; Wine cannot make such links itself.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}/outside/inner" "${ROOT}/outside/empty" "${ROOT}/tree/sub")
file(WRITE "${ROOT}/outside/keep" "kept")
file(WRITE "${ROOT}/outside/inner/keep" "kept")
file(CREATE_LINK "${ROOT}/outside" "${ROOT}/tree/sub/folder_link" SYMBOLIC)
file(CREATE_LINK "${ROOT}/outside/keep" "${ROOT}/tree/file_link" SYMBOLIC)
