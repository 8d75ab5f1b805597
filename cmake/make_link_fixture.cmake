# cmake -DROOT=<folder> [-DWINEPREFIX=<prefix>] -P make_link_fixture.cmake
# Makes ROOT/outside (two files, an empty folder) and ROOT/tree with symbolic links into it:
# tree/sub/folder_link -> outside and tree/file_link -> outside/keep. A Windows
# test under Wine removes the tree, another copies ROOT/copy_home (below);
# Wine cannot make such links itself.
#
# ROOT/drive_tree holds links to the same paths below ROOT/drive (drive_tree/keep
# and drive_tree/inner lead to ROOT/drive<ROOT>/drive_tree/keep and .../inner).
# With WINEPREFIX, that prefix's drive Q: is ROOT/drive: the links then lead to
# their own paths on another drive, which the path on a volume alone does not
# tell from the entries themselves.
#
# ROOT/Home/tree holds links to the same names in ROOT/home/tree, a folder
# whose path differs from the tree's in letter case alone (Linux tells the two
# apart): keep (read-only), empty and inner (holding keep) lead there.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(REMOVE_RECURSE "${ROOT}")
file(MAKE_DIRECTORY "${ROOT}/outside/inner" "${ROOT}/outside/empty" "${ROOT}/tree/sub")
file(WRITE "${ROOT}/outside/keep" "kept")
file(WRITE "${ROOT}/outside/inner/keep" "kept")
file(CREATE_LINK "${ROOT}/outside" "${ROOT}/tree/sub/folder_link" SYMBOLIC)
file(CREATE_LINK "${ROOT}/outside/keep" "${ROOT}/tree/file_link" SYMBOLIC)

set(twin "${ROOT}/drive${ROOT}/drive_tree")
file(MAKE_DIRECTORY "${twin}/inner" "${twin}/empty" "${ROOT}/drive_tree")
file(WRITE "${twin}/keep" "kept")
file(WRITE "${twin}/inner/keep" "kept")
file(CREATE_LINK "${twin}/keep" "${ROOT}/drive_tree/keep" SYMBOLIC)
file(CREATE_LINK "${twin}/inner" "${ROOT}/drive_tree/inner" SYMBOLIC)
set(lower "${ROOT}/home/tree")
file(MAKE_DIRECTORY "${lower}/inner" "${lower}/empty" "${ROOT}/Home/tree")
file(WRITE "${lower}/keep" "kept")
file(WRITE "${lower}/inner/keep" "kept")
file(CHMOD "${lower}/keep" PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
foreach(name keep empty inner)
  file(CREATE_LINK "${lower}/${name}" "${ROOT}/Home/tree/${name}" SYMBOLIC)
endforeach()

if(WINEPREFIX)
  file(MAKE_DIRECTORY "${WINEPREFIX}/dosdevices")
  file(CREATE_LINK "${ROOT}/drive" "${WINEPREFIX}/dosdevices/q:" SYMBOLIC)
endif()

# ROOT/copy_home, a sandbox home for the copy of kept files to meet: a file of
# its own, a link to the outside folder, one to a file there, and one back to
# itself.
file(MAKE_DIRECTORY "${ROOT}/copy_home/sub")
file(WRITE "${ROOT}/copy_home/own" "own")
file(CREATE_LINK "${ROOT}/outside" "${ROOT}/copy_home/sub/folder_link" SYMBOLIC)
file(CREATE_LINK "${ROOT}/outside/keep" "${ROOT}/copy_home/file_link" SYMBOLIC)
file(CREATE_LINK "${ROOT}/copy_home" "${ROOT}/copy_home/sub/loop" SYMBOLIC)

# ROOT/dangling_home, to copy, and ROOT/dangling_tree, to remove: a file of
# its own, a file whose name holds a backslash (Wine lists it, but the name
# opens no entry) and a link whose target is missing (Wine does not even list
# it).
foreach(tree dangling_home dangling_tree)
  file(MAKE_DIRECTORY "${ROOT}/${tree}")
  file(WRITE "${ROOT}/${tree}/own" "own")
  file(WRITE "${ROOT}/${tree}/back\\slash" "back")
  file(REMOVE_RECURSE "${ROOT}/${tree}/back")  # made on the way, as if for back/slash
  file(CREATE_LINK "${ROOT}/nowhere" "${ROOT}/${tree}/dangling" SYMBOLIC)
endforeach()
