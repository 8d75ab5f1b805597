# cmake -DROOT=<folder> [-DWINEPREFIX=<prefix>] -P make_link_fixture.cmake
# Makes ROOT/outside (two files, an empty folder) and ROOT/tree with symbolic links into it:
# tree/sub/folder_link -> outside and tree/file_link -> outside/keep. A Windows
# test under Wine removes the tree; Wine cannot make such links itself.
#
# With WINEPREFIX, that prefix's drive Q: is ROOT/drive, and ROOT/drive_tree
# holds links to the same paths on Q: (drive_tree/keep and drive_tree/inner lead
# to Q:<ROOT>/drive_tree/keep and .../inner): the path on its volume alone does
# not tell such a link from the entry itself.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}/outside/inner" "${ROOT}/outside/empty" "${ROOT}/tree/sub")
file(WRITE "${ROOT}/outside/keep" "kept")
file(WRITE "${ROOT}/outside/inner/keep" "kept")
file(CREATE_LINK "${ROOT}/outside" "${ROOT}/tree/sub/folder_link" SYMBOLIC)
file(CREATE_LINK "${ROOT}/outside/keep" "${ROOT}/tree/file_link" SYMBOLIC)

if(WINEPREFIX)
  set(twin "${ROOT}/drive${ROOT}/drive_tree")
  file(MAKE_DIRECTORY "${twin}/inner" "${twin}/empty" "${ROOT}/drive_tree")
  file(WRITE "${twin}/keep" "kept")
  file(WRITE "${twin}/inner/keep" "kept")
  file(CREATE_LINK "${twin}/keep" "${ROOT}/drive_tree/keep" SYMBOLIC)
  file(CREATE_LINK "${twin}/inner" "${ROOT}/drive_tree/inner" SYMBOLIC)
  file(MAKE_DIRECTORY "${WINEPREFIX}/dosdevices")
  file(CREATE_LINK "${ROOT}/drive" "${WINEPREFIX}/dosdevices/q:" SYMBOLIC)
endif()
